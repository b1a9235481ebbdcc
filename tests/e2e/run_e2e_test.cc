// The run from start to exit code, with the real binary: usage text,
// banner, report file modes, every failure of the run and its exit code,
// locking, the integrity check and the reset.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "exit_code_cases.h"
#include "reset_check.h"
#include "run/long_words.h"
#include "run/usage_text.h"

namespace quorix {
namespace {

TEST(RunE2E, UsageTextTouchesNoHostFile) {
  HostFixture f;
  f.env["ZUMEK"] = f.dir.path() + "/nowhere";
  const std::string usage = usageText() + "\n\n" + longWordsHelp();
  std::vector<std::vector<std::string>> calls = {{"-?"},     {"/?"}, {"-h"},         {"-help"},
                                                 {"report"}, {""},   {"-net", "-h"}, {"report", "-net"}};
  for (const auto& args : calls) {
    ProcessResult r = f.run(args);
    EXPECT_EQ(r.exitCode, 0) << args[0];
    EXPECT_EQ(r.out, usage) << args[0];
    EXPECT_EQ(r.err, "");
  }
  // A help word with other text behind it is another word the prefix rule
  // took for one: the usage text, the word named, and 64.
  for (const char* word : {"-html=y.html", "-hx", "/?x", "-HELPX"}) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{word}, {"-ld", word}}) {
      ProcessResult r = f.run(args);
      EXPECT_EQ(r.exitCode, 64) << word;
      EXPECT_EQ(r.out, usage) << word;
      EXPECT_EQ(r.err, "quorix: " + std::string(word) + " was read as -" + (word[1] == '?' ? "?" : "h") +
                           ": the usage text only, nothing done\n");
    }
  }
  EXPECT_FALSE(fileExists(f.work + "/nodestat.lst"));
  // The 23 lines of the usage text, byte for byte, and the words of two
  // dashes behind them.
  EXPECT_EQ(usage.substr(usage.find("--help ")),
            "--help                  show this text\n"
            "--version               show the program's name and version\n"
            "--csv=<file>            also write the report as a CSV table (- standard output)\n"
            "--json=<file>           also write the report as a JSON document (- standard output)\n"
            "--html=<file>           also write the report as a web page (- standard output)\n"
            "--history[=json]        print the traffic history instead of a report\n"
            "--no-history            keep no traffic history this run (and draw no trends)\n");
  EXPECT_EQ(usageText() + "\n",
            "usage: quorix [option ...]\n\noptions:\n"
            "-edit <!>               modify/reset stats interactively\n"
            "-l<d|w|m|y>             stats for last day | week | month | year\n"
            "-t<d|w|m|y>             stats for this day* | week | month | year\n"
            "-pkt<areatag>           write report as pkt to <areatag>\n"
            "-ol<string>             text for originline (max. 50 char)\n"
            "-net                    write report in netmail\n"
            "-attrib[cidhk]          set attributes on created netmail\n"
            "                        (crash, immediate, direct, hold, kill/sent)\n"
            "-link<name>|<z:n/n[.p]> include only <name> or <z:n/n[.p]> in report\n"
            "-orig<nr>|<z:n/[n.p]>   origin aka <nr> from korvane or literal address (main*)\n"
            "-dest<z:n/[n.p]>        destination address for netmail and pkt(main*)\n"
            "-subj<string>           subject for generated net- and echomail\n"
            "-split<kb>              split created msg at <kb> (16*)\n"
            "-reset                  reset all stats and date according to selection\n"
            "-f[+]<filename>         output[append] report to <filename> (nodestat.lst*)\n"
            "-@<configfile>          read options from <configfile>\n"
            "-long                   create list in long format\n"
            "-e[only]                include [only] empty stats\n"
            "-all                    list all values\n"
            "    <!> currently not available\n");
}

// --help and --version, anywhere on the command line, in a directory
// without host files and without ZUMEK: neither opens a host file. Only the
// exact words count; in an option file they do nothing.
TEST(RunE2E, HelpAndVersionWordsTouchNoHostFile) {
  TempDir empty;
  ProcessOptions options;
  options.directory = empty.path();
  const std::string usage = usageText() + "\n\n" + longWordsHelp();
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"--help"}, usage},
      {{"-ld", "-net", "--help"}, usage},
      {{"--version", "--help"}, usage},
      {{"-h", "--version"}, usage},      // a help word of the option table
      {{"report", "--version"}, usage},  // a first word that is no option
      {{"--version"}, kProgramIdentification + "\n"},
      {{"-ld", "-@nightly.opt", "--version"}, kProgramIdentification + "\n"},
      {{"-ld", "daily.lst", "--version"}, kProgramIdentification + "\n"},  // also behind the end of the options
  };
  for (const Case& c : cases) {
    ProcessResult r = runProcess(QUORIX_BINARY, c.args, options);
    EXPECT_EQ(r.exitCode, 0) << c.args.back();
    EXPECT_EQ(r.out, c.out) << c.args.back();
    EXPECT_EQ(r.err, "") << c.args.back();
  }
  // Near misses of two dashes are refused before a host file is looked
  // for; one of a dash starts a run, which names it and finds no host files.
  const std::string refused =
      "quorix: nothing done: a word of two dashes that quorix does not know (--help lists them)\n";
  for (const auto& [word, err] : std::vector<std::pair<std::string, std::string>>{
           {"--HELP", "quorix: unknown option --HELP (the words of two dashes are lower case: --help)\n" + refused},
           {"--helpme", "quorix: unknown option --helpme\n" + refused},
           {"--versio", "quorix: unknown option --versio\n" + refused},
           {"-version",
            "quorix: unknown option -version\nzumek.cf: No such file or directory\nquorix: ZUMEK is not set: the "
            "host files are looked for in the current directory\n"}}) {
    ProcessResult r = runProcess(QUORIX_BINARY, {word}, options);
    EXPECT_EQ(r.exitCode, word == "-version" ? 2 : 64) << word;
    EXPECT_EQ(r.out, "") << word;
    EXPECT_EQ(r.err, err) << word;
  }
  EXPECT_TRUE(listDirectory(empty.path()).empty());

  HostFixture f;
  f.run({"-ld"});
  const std::string lastDay = f.report();
  writeText(f.work + "/words.opt", "--help\n--version\n-ld\n");
  ProcessResult r = f.run({"-@words.opt"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, f.consoleStart() + "\ndone!\n");
  EXPECT_EQ(f.report(), lastDay);
}

TEST(RunE2E, BannerAndReportFileModes) {
  if (!haveFaketime()) GTEST_SKIP() << kNoFaketime;  // golden files and packet names of a fixed time
  HostFixture f;
  ProcessResult r = f.run({});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, f.consoleStart() + "\ndone!\n");
  EXPECT_EQ(r.err, "");

  std::string first = f.report();
  r = f.run({"-edit"});  // also -e: "e" is a prefix of "edit"
  EXPECT_EQ(r.out, kSeparatorLine + "\ncreating nodestat.lst\nreading " + f.host + "/zumek.nd\n");
  EXPECT_EQ(f.report(), golden("empty-today.lst"));
  f.run({});
  r = f.run({"-f+"});
  EXPECT_EQ(r.out, f.consoleStart("appending nodestat.lst\n") + "\ndone!\n");
  EXPECT_EQ(f.report(), first + first);

  r = f.run({"-f+week.lst"});
  EXPECT_EQ(r.out, f.consoleStart("appending week.lst\n") + "\ndone!\n");
  r = f.run({"-f"});
  EXPECT_EQ(r.out, f.consoleStart() + "\ndone!\n");
  EXPECT_EQ(f.report(), first);
  r = f.run({"-fother.lst"});
  EXPECT_EQ(r.out, f.consoleStart("creating other.lst\n") + "\ndone!\n");
}

TEST(RunE2E, FailuresAndTheirExitCodes) {
  if (!haveFaketime()) GTEST_SKIP() << kNoFaketime;  // golden files and packet names of a fixed time
  HostFixture f;
  runExitCodeCases(f, '/');

  ProcessResult r = f.run({"-link2:x", "-dest240/5", "-orig50"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, kBanner +
                       "creating nodestat.lst\ninvalid link address specified. ignored.\n"
                       "invalid destination address. ignored\ninvalid origin address. ignored.\nreading " +
                       f.host + "/zumek.nd\n\ndone!\n");
  EXPECT_EQ(f.report(), golden("default.lst"));

  // A -link value too long for its field is not cut into another name: the
  // report says so and takes every node, as for an invalid address.
  const std::string longName = "*" + std::string(36, 'x');
  r = f.run({"-link" + longName});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, kBanner + "creating nodestat.lst\nreading " + f.host + "/zumek.nd\n\ndone!\n");
  EXPECT_EQ(r.err, "quorix: -link too long: " + longName + "\n");
  EXPECT_EQ(f.report(), golden("default.lst"));

  r = f.run({"-@" + f.dir.path() + "/no.opt"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, f.dir.path() + "/no.opt: No such file or directory\n");
}

// What a run was asked for but cannot do is told: the words a blank cut
// off the options, a reset that selects no node, a cut configuration.
TEST(RunE2E, NothingIsDroppedWithoutAWord) {
  HostFixture f;
  const std::string nodeBefore = f.nodeFile();
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"-pkt", "TRAFFIC", "-net"},
       "quorix: not applied: TRAFFIC -net (a value stands right behind its option: -pktTRAFFIC)\n"},
      {{"-lw", "weekly", "-net"},
       "quorix: not applied: weekly -net (a value stands right behind its option: -pktTRAFFIC)\n"},
      {{"-lw", "-e", "-pkt"}, ""},  // every word applied: nothing to tell
      // A data-file word applies wherever it stands: it is not named.
      {{"-lw", "weekly", "--csv=n.csv"},
       "quorix: not applied: weekly (a value stands right behind its option: -pktTRAFFIC)\n"},
      // A number out of range ends the scan as well: the words behind it.
      {{"-split99999999999", "-net", "-pktTRAFFIC", "--csv=n.csv"},
       "quorix: not applied: -net -pktTRAFFIC (the scan ended at -split99999999999, a number out of range)\n"
       "quorix: number out of range: -split99999999999\n"},
      {{"-lw", "-split99999999999"}, "quorix: number out of range: -split99999999999\n"},
      {{"-lw", "-split99999999999", "--csv=n.csv"}, "quorix: number out of range: -split99999999999\n"},
      // Typed values that no reader takes, and words no option knows.
      {{"-lw", "-split16k", "-lastweek", "-attribz"},
       "quorix: not applied: -split16k (a number with text behind it)\nquorix: unknown option -lastweek\n"
       "quorix: not applied: -attribz (attribute letters are c, i, d, h and k)\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(f.host + "/outbound");
    std::filesystem::create_directories(f.host + "/outbound");
    ProcessResult r = f.run(c.args);
    EXPECT_EQ(r.exitCode, 0) << c.args[1];
    EXPECT_EQ(r.err, c.err) << c.args[1];
    EXPECT_EQ(r.out.rfind(kBanner, 0), 0u);  // the report run itself goes on as before
    EXPECT_TRUE(listDirectory(f.host + "/outbound").empty());
  }
  EXPECT_TRUE(listDirectory(f.host + "/netmail").empty());
  EXPECT_TRUE(std::filesystem::exists(f.work + "/n.csv"));  // the data-file word did apply

  // A reset whose -link names no node of the file resets nothing: exit 10.
  for (const std::string link : {"-link2:240/99", "-linkNo_Such_Node", "-link2:9*"}) {
    ProcessResult r = f.run({"-reset", link});
    EXPECT_EQ(r.exitCode, 10) << link;
    EXPECT_EQ(r.out, kBanner + "reading " + f.host + "/zumek.nd\n") << link;
    EXPECT_EQ(r.err, "no node selected: nothing reset\n") << link;
  }
  EXPECT_EQ(f.nodeFile(), nodeBefore);
  ProcessResult r = f.run({"-reset", "-link2:240/5"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(f.nodeFile(), nodeBefore);

  // A configuration cut to 100 bytes: one warning naming it and its size,
  // then the run as before (its directories read as none).
  std::string config = readText(f.host + "/zumek.cf");
  writeText(f.host + "/zumek.cf", config.substr(0, 100));
  r = f.run({"-net"});
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_EQ(r.err, f.host +
                       "/zumek.cf: 100 bytes, shorter than the 12289 of a configuration; the rest read as zero\n"
                       "no netmail directory\n");
  writeText(f.host + "/zumek.cf", config + "longer is fine");
  r = f.run({});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
}

// The sample host's writer, pointed at a real host by mistake, leaves its
// counters and configuration alone; its own sample it writes again.
TEST(RunE2E, SampleHostWriterLeavesAnotherHostAlone) {
  HostFixture f;
  ASSERT_EQ(f.run({"-reset", "-link2:240/5"}).exitCode, 0);  // the host's counters are its own now
  const std::string config = readText(f.host + "/zumek.cf");
  const std::string nodes = f.nodeFile();
  for (const std::vector<std::string>& args : {std::vector<std::string>{f.host}, {"--relative", f.host}}) {
    ProcessResult r = runProcess(QUORIX_SAMPLE_HOST_BINARY, args, f.options(false));
    EXPECT_EQ(r.exitCode, 1) << args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(": a host file is there already; the sample host is not written over it\n"), std::string::npos)
        << r.err;
    EXPECT_TRUE(readText(f.host + "/zumek.cf") == config) << "the host's configuration was written over";
    EXPECT_TRUE(f.nodeFile() == nodes) << "the host's counters were written over";
  }
  // An empty name is no directory (it would be the current one).
  EXPECT_EQ(runProcess(QUORIX_SAMPLE_HOST_BINARY, {""}, f.options(false)).exitCode, 2);
  const std::string fresh = f.dir.path() + "/fresh";
  for (int pass = 0; pass < 2; ++pass) {
    ProcessResult r = runProcess(QUORIX_SAMPLE_HOST_BINARY, {fresh}, f.options(false));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "sample host written to " + fresh + "\n");
  }
}

// A report or option file name longer than its 79 characters is refused,
// never cut: what is left of it names another file, here the daily report
// and another option file, which the run must neither empty nor read.
TEST(RunE2E, FileNamesTooLongAreNotCut) {
  HostFixture f;
  const std::string dir(79 - std::string("/nodestat.lst").size(), 'd');
  std::filesystem::create_directories(f.work + "/" + dir);
  const std::string daily = f.work + "/" + dir + "/nodestat.lst";
  writeText(daily, "the daily report\n");
  const std::string cut = dir + "/nodestat.lst";  // 79 characters
  for (const std::string option : {"-f", "-f+"}) {
    ProcessResult r = f.run({"-lw", "-net", option + cut + ".weekly"});
    EXPECT_EQ(r.exitCode, 255) << option;
    // The error line names the value as given.
    EXPECT_EQ(r.err, "quorix: -f too long: " + option.substr(2) + cut + ".weekly\n") << option;
    EXPECT_EQ(readText(daily), "the daily report\n") << option;
    EXPECT_EQ(listDirectory(f.host + "/netmail"), std::vector<std::string>{}) << option;
  }
  // The option file's -f is cut as well; a later, shorter one is taken.
  writeText(f.work + "/long.opt", "-f" + cut + ".weekly\n");
  ProcessResult r = f.run({"-@long.opt"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(readText(daily), "the daily report\n");
  r = f.run({"-f" + cut + ".weekly", "-fweekly.lst"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "quorix: -f too long: " + cut + ".weekly\n");
  EXPECT_TRUE(fileExists(f.work + "/weekly.lst"));
  // 79 characters are taken as they stand.
  r = f.run({"-f" + cut});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(readText(daily), "the daily report\n");

  const std::string options = dir + "/nightly.opt1";  // 79 characters
  writeText(f.work + "/" + options, "-fwrong.lst\n");
  r = f.run({"-@" + options + ".old"});
  EXPECT_EQ(r.exitCode, 0);  // as for an option file that cannot be opened
  EXPECT_EQ(r.err, "quorix: -@ too long: " + options + ".old\n");
  EXPECT_FALSE(fileExists(f.work + "/wrong.lst"));
}

// The screen is cleared only on a terminal whose TERM takes it; the
// separator follows the locale's charset, on a terminal and in a log alike.
TEST(RunE2E, ConsoleFitsTheTerminalAndTheLocale) {
  if (::access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "script(1) is not installed";
  HostFixture f;
  std::string line;
  for (int i = 0; i < 76; ++i) line += "\u2500";
  struct Case {
    const char* term;  // empty: unset
    bool cleared;
  };
  for (const Case c : {Case{"xterm", true}, Case{"dumb", false}, Case{"", false}}) {
    ProcessOptions options;
    options.directory = f.work;
    options.env = {{"ZUMEK", f.host}, {"LANG", "C.UTF-8"}};
    if (*c.term) options.env["TERM"] = c.term;
    ProcessResult r = runProcess("/usr/bin/script", {"-qec", std::string(QUORIX_BINARY), "/dev/null"}, options);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.rfind((c.cleared ? "\x1b[2J\x1b[H" : "") + line + "\r\n", 0), 0u) << c.term << r.out;
    EXPECT_EQ(r.out.find('\xC4'), std::string::npos);
  }
  // Into a log: U+2500 under a UTF-8 locale, the bytes of code page 437
  // under another; never a clearing sequence.
  for (const auto& [locale, separator] :
       {std::pair{"C.UTF-8", line}, std::pair{"en_US.ISO-8859-1", kSeparatorLine}, std::pair{"C", kSeparatorLine}}) {
    ProcessOptions options = f.options(false);
    options.env["LANG"] = locale;
    options.env["TERM"] = "xterm";
    const std::string banner =
        separator + "\n" + std::string(12, ' ') + kProgramIdentification + "\n" + separator + "\n";
    EXPECT_EQ(f.run({}, options).out, banner + f.consoleStart().substr(kBanner.size()) + "\ndone!\n") << locale;
  }
}

TEST(RunE2E, LockedNodeFileIsLeftAlone) {
  HostFixture f;
  const std::string before = f.nodeFile();
  int fd = ::open((f.host + "/zumek.nd").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_SETLK, &lock), 0);
  ProcessResult r = f.run({"-reset"});
  ::close(fd);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, f.host + "/zumek.nd: Resource temporarily unavailable\n");
  EXPECT_EQ(f.nodeFile(), before);
}

TEST(RunE2E, IntegrityCheckOfTheProgramFile) {
  HostFixture f;
  std::string sealed = f.dir.path() + "/quorix-copy";
  std::filesystem::copy_file(QUORIX_BINARY, sealed);
  ProcessOptions options;
  options.directory = f.work;
  EXPECT_EQ(runProcess(sealed, {"-h"}, options).exitCode, 0);

  // One byte changed in the program's own texts (changed code could crash
  // before any check runs), in the seal, and a byte added at the end.
  std::string bytes = readText(sealed);
  size_t text = bytes.find("modify/reset stats interactively");
  ASSERT_NE(text, std::string::npos);
  for (size_t at : {text, bytes.size() - 1, bytes.size()}) {
    std::string altered = bytes;
    if (at == bytes.size()) {
      altered += '\0';
    } else {
      altered[at] = static_cast<char>(altered[at] ^ 0x20);
    }
    std::string path = f.dir.path() + "/quorix-altered";
    writeText(path, altered);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    ProcessResult r = runProcess(path, {"-h"}, options);
    EXPECT_EQ(r.exitCode, 1) << at;
    EXPECT_EQ(r.err, "quorix: program file is corrupted\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST(RunE2E, ResetClearsEveryRecordAndKeepsTheFragment) {
  HostFixture f;
  std::string before = f.nodeFile() + std::string(100, 'F');
  writeText(f.host + "/zumek.nd", before);
  ProcessResult r = f.run({"-reset", "-ld", "-e", "-all"});
  EXPECT_EQ(r.exitCode, 0);
  const size_t nodes = f.nodeFile().size() / 512;
  EXPECT_EQ(r.out, kBanner + "reading " + f.host + "/zumek.nd\n\ndone!\nnodes reset: " + std::to_string(nodes) + "\n");
  // The count is of the nodes selected; under -edit it stands alone.
  r = f.run({"-reset", "-edit", "-link2:240/5"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.substr(r.out.rfind("zumek.nd\n")), "zumek.nd\nnodes reset: 1\n");
  EXPECT_FALSE(fileExists(f.work + "/nodestat.lst"));
  std::string after = f.nodeFile();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after, resetNodeFileLike(before, after));
  // The stamps are the (frozen) time of the reset, 1797949536 = 0x6b2a8860.
  if (haveFaketime()) {
    EXPECT_EQ(after.substr(189, 4), std::string("\x60\x88\x2a\x6b", 4));
  }
}

}  // namespace
}  // namespace quorix
