// The report's data files (--csv, --json, --html) written by the real
// binary for the sample host under a fixed clock: golden files for each
// layout, names in code page 437, the files a data file may not replace,
// and runs that must write none.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "e2e_fixture.h"

namespace quorix {
namespace {

class DataFilesE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveFaketime()) GTEST_SKIP() << kNoFaketime;
  }
  HostFixture f;
  std::vector<std::string> dataWords() { return {"--csv=nodes.csv", "--json=nodes.json", "--html=nodes.html"}; }
};

// A golden file as the program writes it. The pages' golden files hold
// the style sheet and script that every page shares once, in
// html-style.html and html-script.html, and name them by a line of their
// own ("@html-style@", "@html-script@") where they stand.
std::string expandedGolden(const std::string& name) {
  std::string text = golden(name);
  for (const char* shared : {"html-style", "html-script"}) {
    const std::string marker = std::string("@") + shared + "@\n";
    const size_t at = text.find(marker);
    if (at != std::string::npos) text.replace(at, marker.size(), golden(std::string(shared) + ".html"));
  }
  return text;
}

// Compares a written file with its golden file; a differing file is kept
// in the build tree for review.
void expectGolden(const std::string& written, const std::string& name) {
  const std::string expected = expandedGolden(name);
  EXPECT_EQ(written, expected) << name;
  if (written != expected) {
    std::filesystem::create_directories("golden-actual");
    writeText("golden-actual/" + name, written);
  }
}

TEST_F(DataFilesE2E, EveryLayoutMatchesItsGoldenFilesAndLeavesTheTextReportAsItWas) {
  struct Case {
    std::vector<std::string> args;
    const char* stem;
    const char* textGolden;
  };
  for (const Case& c : {Case{{}, "data-default", "default.lst"}, Case{{"-long", "-lw"}, "data-long", "long.lst"},
                        Case{{"-all", "-long"}, "data-all", "all.lst"}, Case{{"-eonly"}, "data-eonly", "eonly.lst"}}) {
    std::vector<std::string> args = c.args;
    for (const std::string& word : dataWords()) args.push_back(word);
    // Each page of a host without a history yet (the run before recorded
    // one, and a page beside a history draws its trends).
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(f.host + "/quorix.db" + suffix);
    ProcessResult r = f.run(args);
    EXPECT_EQ(r.exitCode, 0) << c.stem << r.err;
    EXPECT_EQ(r.err, "") << c.stem;
    EXPECT_EQ(f.report(), golden(c.textGolden)) << c.stem;
    for (const char* extension : {".csv", ".json", ".html"}) {
      expectGolden(f.report(std::string("nodes") + extension), std::string(c.stem) + extension);
    }
    // Nothing but the report and the three files: no temporary file left.
    EXPECT_EQ(listDirectory(f.work).size(), 4u) << c.stem;
  }
}

TEST_F(DataFilesE2E, NamesAreCodePage437AndQuotedWhereTheFormatAsks) {
  f.hostData.nodes[0].name = "J\x81rgen \"Big\" M\x94ller, Sysop <&>\x01";
  f.writeHost();
  ASSERT_EQ(f.run({"-linkJ*", "--csv=n.csv", "--json=n.json", "--html=n.html"}).exitCode, 0);
  EXPECT_NE(f.report("n.csv").find(",\"J\xC3\xBCrgen \"\"Big\"\" M\xC3\xB6ller, Sysop <&>\xE2\x98\xBA\","),
            std::string::npos);
  EXPECT_NE(f.report("n.json").find("\"name\":\"J\xC3\xBCrgen \\\"Big\\\" M\xC3\xB6ller, Sysop <&>\xE2\x98\xBA\""),
            std::string::npos);
  const std::string html = f.report("n.html");
  const std::string escaped = "J\xC3\xBCrgen &quot;Big&quot; M\xC3\xB6ller, Sysop &lt;&amp;&gt;\xE2\x98\xBA";
  EXPECT_NE(html.find("<td class=\"c-nm\" title=\"" + escaped + " (2:240/5.0)\">" + escaped + "</td>"),
            std::string::npos);
  // In the page's data: a JSON string in which no < > & can end the element.
  EXPECT_NE(
      html.find("\n[\"J\xC3\xBCrgen \\\"Big\\\" M\xC3\xB6ller, Sysop \\u003c\\u0026\\u003e\xE2\x98\xBA\",2,240,5,0,"),
      std::string::npos);
}

// Names made to end the page's data element, to open a comment in it or to
// add markup: as text in the table and as JSON text in the data, the page's
// elements those it was written with.
TEST_F(DataFilesE2E, NoNameEndsThePagesDataOrAddsMarkup) {
  const char* const names[] = {"</script><script>alert(1)</script>", "<!--", "]}</SCRIPT >", "\\\"\\",
                               "<img src=x onerror=alert(2)>"};
  for (size_t i = 0; i < 5; ++i) f.hostData.nodes[i].name = names[i];
  f.writeHost();
  ASSERT_EQ(f.run({"-all", "--html=n.html"}).exitCode, 0);
  const std::string html = f.report("n.html");
  auto count = [&html](const std::string& what) {
    size_t n = 0;
    for (size_t at = html.find(what); at != std::string::npos; at = html.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("</script>"), 2u);  // the data's and the script's
  EXPECT_EQ(count("<script"), 2u);
  EXPECT_EQ(count("<!--"), 0u);
  EXPECT_EQ(count("<img"), 0u);
  EXPECT_EQ(count("</SCRIPT"), 0u);
  EXPECT_NE(html.find("\n[\"\\u003c/script\\u003e\\u003cscript\\u003ealert(1)\\u003c/script\\u003e\",2,240,5,0,"),
            std::string::npos);
  EXPECT_NE(html.find(",\n[\"\\\\\\\"\\\\\",2,2400,12345,0,"), std::string::npos);
  EXPECT_NE(html.find("<td class=\"c-nm\" title=\"&lt;!-- (2:240/5.1)\">&lt;!--</td>"), std::string::npos);
}

TEST_F(DataFilesE2E, NoNameIsASpreadsheetFormulaInTheCsv) {
  // A spreadsheet takes a cell that begins with = + - or @ as a formula
  // (=HYPERLINK, =cmd|...): a name from the node file must stay text there.
  const char* const names[] = {"=HYPERLINK(\"http://x\",\"y\")", "+1+1", "-2+3", "@SUM(1)", "\t=1+1", "\r=1+1"};
  ASSERT_GE(f.hostData.nodes.size(), 6u);
  for (size_t i = 0; i < 6; ++i) f.hostData.nodes[i].name = names[i];
  f.writeHost();
  ASSERT_EQ(f.run({"-all", "--csv=n.csv"}).exitCode, 0);
  const std::string csv = f.report("n.csv");
  size_t rows = 0;
  for (size_t at = csv.find("\r\n"); at != std::string::npos && at + 2 < csv.size(); at = csv.find("\r\n", at + 2)) {
    // The sixth cell of each row: the name, quoted or not.
    size_t cell = at + 2;
    for (int comma = 0; comma < 5; ++comma) cell = csv.find(',', cell) + 1;
    if (csv[cell] == '"') ++cell;
    EXPECT_EQ(std::string("=+-@\t\r", 6).find(csv[cell]), std::string::npos) << csv.substr(at + 2, 60);
    ++rows;
  }
  EXPECT_EQ(rows, f.hostData.nodes.size());
}

// "-" sends a data file to standard output, byte for byte the file it would
// write, and the console lines that would stand there go to the error
// stream: a pipe into jq or a web server's script reads the data alone.
TEST_F(DataFilesE2E, StandardOutputTakesTheDataAndTheConsoleLinesMove) {
  for (const char* kind : {"csv", "json", "html"}) {
    ASSERT_EQ(f.run({"-all", std::string("--") + kind + "=file." + kind}).exitCode, 0);
    const std::string file = f.report(std::string("file.") + kind);
    const std::string consoleLines = f.run({"-all"}).out;
    ProcessResult r = f.run({"-all", std::string("--") + kind + "=-"});
    EXPECT_EQ(r.exitCode, 0) << kind;
    EXPECT_EQ(r.out, file) << kind;
    EXPECT_EQ(r.err, consoleLines) << kind;
    EXPECT_EQ(f.report(), golden("all.lst")) << kind;
  }
  // Refused before anything is written: two data files there, the report
  // there beside one; a reset writes none, so the word cancels it.
  std::filesystem::remove(f.work + "/nodestat.lst");
  ProcessResult r = f.run({"--csv=-", "--json=-"});
  EXPECT_EQ(r.exitCode, 64);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "quorix: nothing done: --csv=- --json=-: only one data file can go to standard output\n");
  EXPECT_FALSE(fileExists(f.work + "/nodestat.lst"));
  r = f.run({"--json=-", "-f/dev/stdout"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("/dev/stdout: is standard output, which takes the data file\n"), std::string::npos) << r.err;
  const std::string nodes = f.nodeFile();
  r = f.run({"-reset", "--json=-"});
  EXPECT_EQ(r.exitCode, 10);
  EXPECT_EQ(r.err, "quorix: not applied: --json=- (a reset writes no data file, to standard output neither)\n");
  EXPECT_EQ(f.nodeFile(), nodes);
  // A report that fails part way sends no half document.
  writeText(f.host + "/zumek.nd", nodes);
  r = f.run({"--json=-", "-f/dev/full"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.out, "");
}

// The real reader of the pipe: jq takes the document as it comes.
TEST_F(DataFilesE2E, JqReadsTheDocumentFromThePipe) {
  if (std::system("jq --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "jq is not installed";
  const std::string script = "cd '" + f.work + "' && ZUMEK='" + f.host + "' '" + QUORIX_BINARY +
                             "' -all --json=- 2> console.txt | jq -r '.nodes | length' > count.txt";
  ASSERT_EQ(std::system(script.c_str()), 0);
  EXPECT_EQ(f.report("count.txt"), std::to_string(f.hostData.nodes.size()) + "\n");
  EXPECT_NE(f.report("console.txt").find("done!"), std::string::npos);
}

// Standard output redirected onto a file that no data file may be: the
// node file (`>> zumek.nd`), the option file, another data file of the run
// (replaced by its rename, it would take the document with it). The data
// is refused there as it is by name; the file keeps its bytes.
TEST_F(DataFilesE2E, StandardOutputOntoAProtectedFileTakesNoData) {
  writeText(f.work + "/n.opt", "-ld\n");
  writeText(f.work + "/x.csv", "kept\n");
  struct Case {
    std::string words;
    std::string target;
    std::string errLine;
    int exitCode;
  };
  for (const Case& c : {
           // A host file behind standard output ends the run before it
           // writes a line at all (no console line may land there either).
           Case{"--json=-", f.host + "/zumek.nd",
                "quorix: standard output is " + f.host + "/zumek.nd, a host file: nothing done\n", 2},
           Case{"--csv=- -@n.opt", f.work + "/n.opt", "standard output: is the option file, not a data file\n", 255},
           Case{"--csv=x.csv --json=-", f.work + "/x.csv", "standard output: is named for two data files\n", 255},
       }) {
    f.writeHost();
    const std::string before = readText(c.target);
    const std::string script = "cd '" + f.work + "' && ZUMEK='" + f.host + "' '" + QUORIX_BINARY + "' " + c.words +
                               " >> '" + c.target + "' 2> console.txt";
    const int status = std::system(script.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.words;
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << c.words;
    EXPECT_EQ(readText(c.target), before) << c.words;
    EXPECT_NE(f.report("console.txt").find(c.errLine), std::string::npos) << c.words << "\n" << f.report("console.txt");
  }
}

// A standard output closed when the run starts (cron may leave it so)
// takes no data: the document is not lost in silence with exit code 0.
TEST_F(DataFilesE2E, ClosedStandardOutputTakesNoData) {
  // Without the fixed clock: libfaketime opens a file of its own before
  // quorix starts, which takes the closed descriptor.
  ProcessOptions o = f.options(false);
  o.closedDescriptors = {1};
  ProcessResult r = f.run({"--json=-"}, o);
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_NE(r.err.find("standard output: Bad file descriptor\n"), std::string::npos) << r.err;
}

TEST_F(DataFilesE2E, RefusedOrFailedFilesGive255AfterAFullTextReport) {
  writeText(f.work + "/opt", "--json=opt.json\n");
  std::filesystem::create_directories(f.work + "/sub");
  struct Case {
    std::vector<std::string> args;
    std::string errLine;
  };
  const std::string nd = joinPath(f.host, "zumek.nd");
  const std::string cf = joinPath(f.host, "zumek.cf");
  const std::string ser = joinPath(f.host, "quorix.ser");
  const std::vector<uint8_t> config = sample::configBytes(f.hostData);
  for (const Case& c : {
           Case{{"--csv=" + nd}, nd + ": is a host file, not a data file\n"},
           Case{{"--json=" + cf}, cf + ": is a host file, not a data file\n"},
           Case{{"--html=" + ser}, ser + ": is a host file, not a data file\n"},
           Case{{"--csv=nodestat.lst"}, "nodestat.lst: is the report file, not a data file\n"},
           Case{{"-@opt", "--csv=opt"}, "opt: is the option file, not a data file\n"},
           Case{{"--csv=x", "--json=./x"}, "./x: is named for two data files\n"},
           Case{{"--html"}, "--html=: no file name given\n"},
           Case{{"--json=/dev/null"}, "/dev/null: not a regular file\n"},
           Case{{"--csv=sub"}, "sub: Is a directory\n"},
           Case{{"--csv=missing/x.csv"}, "missing/x.csv: No such file or directory\n"},
       }) {
    const std::string nodeFile = f.nodeFile();
    ProcessResult r = f.run(c.args);
    EXPECT_EQ(r.exitCode, 255) << c.errLine;
    EXPECT_EQ(r.err, c.errLine);
    EXPECT_EQ(f.report(), golden("default.lst")) << c.errLine;
    EXPECT_EQ(f.nodeFile(), nodeFile);
    EXPECT_EQ(readText(cf), std::string(config.begin(), config.end()));
    EXPECT_FALSE(std::filesystem::exists(ser)) << c.errLine;
    for (const std::string& name : listDirectory(f.work)) {
      EXPECT_TRUE(name == "nodestat.lst" || name == "opt" || name == "opt.json" || name == "x" || name == "sub")
          << name;
    }
  }
  // The other files of the run are written all the same.
  EXPECT_EQ(f.run({"--csv=ok.csv", "--json=" + nd}).exitCode, 255);
  EXPECT_NE(f.report("ok.csv").find("2:240/5.0"), std::string::npos);
}

TEST_F(DataFilesE2E, OptionFileLinesNameFilesAndWinAndAResetWritesNone) {
  writeText(f.work + "/nightly.opt", "; the web page\n--html=page.html\n--csv=file.csv\n");
  ASSERT_EQ(f.run({"--csv=cmd.csv", "-@nightly.opt"}).exitCode, 0);
  EXPECT_TRUE(std::filesystem::exists(f.work + "/page.html"));
  EXPECT_TRUE(std::filesystem::exists(f.work + "/file.csv"));
  EXPECT_FALSE(std::filesystem::exists(f.work + "/cmd.csv"));
  // An existing file is replaced whole.
  writeText(f.work + "/old.json", std::string(100000, 'x'));
  ASSERT_EQ(f.run({"--json=old.json"}).exitCode, 0);
  EXPECT_EQ(f.report("old.json"), golden("data-default.json"));

  const std::string before = f.nodeFile();
  ProcessResult r = f.run({"-reset", "-link2:240/5", "--json=reset.json", "-@nightly.opt"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(f.nodeFile(), before);
  EXPECT_FALSE(std::filesystem::exists(f.work + "/reset.json"));
  EXPECT_EQ(f.report("page.html").find(">Joe Sysop</td>") != std::string::npos, true);  // the earlier page stays
}

// Here file names have case: names that differ only in it are two files,
// for the data files as for the report file beside them.
TEST_F(DataFilesE2E, NamesDifferingInCaseAreTwoFiles) {
  ProcessResult r = f.run({"--csv=Nodes.csv", "--json=nodes.csv", "--html=NODESTAT.LST"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(f.report("Nodes.csv"), golden("data-default.csv"));
  EXPECT_EQ(f.report("nodes.csv"), golden("data-default.json"));
  EXPECT_EQ(f.report("NODESTAT.LST").rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_EQ(f.report(), golden("default.lst"));
}

// An option file's word ends at its first blank and its lines are read in
// pieces of 248 characters: a data file word whose line goes on, or is
// longer than a piece, would name another file than its line says. It is
// refused, and the file it would name is left as it was.
TEST_F(DataFilesE2E, OptionFileDataWordsWhoseLineGoesOnAreRefused) {
  const std::string blank =
      ": the name ends at a blank and the line goes on; a data file's name holds no blank and "
      "stands alone on its line\n";
  const std::string longLine =
      ": the line is longer than 248 characters, so the name may be cut; a data file needs "
      "a shorter line\n";
  const std::string longName(250, 'n');
  const std::string fitting(241, 'f');  // "--json=" and the name fill a piece, the line end spills over
  struct Case {
    std::string line;
    std::string errLine;  // none: the file is written
    std::string written;
    std::string comment = "";  // the line of a comment word that the piece's end joins to the word
  };
  for (const Case& c : {
           Case{"--html=traffic page.html\n", "--html=traffic" + blank, ""},
           // A comment behind the name, as other lines carry one.
           Case{"  --json=ok.json\t; the page\n", "", "ok.json"},
           Case{"--json=ok.json ;\n", "", "ok.json"},
           Case{"--csv=traffic;x y\n", "--csv=traffic;x" + blank, ""},
           Case{"--html=" + longName + "\n", "--html=" + longName.substr(0, 241) + longLine, ""},
           Case{"--csv=traffic" + std::string(240, ' ') + "x\n", "--csv=traffic" + blank, ""},
           Case{std::string(248, 'x') + "--csv=traffic\n", "--csv=traffic" + longLine, "",
                "quorix: web.opt, line 1: not applied: " + std::string(248, 'x') +
                    "--csv=traffic (it stands on a comment line)\n"},
           Case{"--json=ok.json \t \r\n", "", "ok.json"},
           Case{"--json=" + fitting + "\n", "", fitting},
           Case{"--json=" + fitting, "", fitting},
       }) {
    writeText(f.work + "/traffic", "the old file\n");
    writeText(f.work + "/web.opt", c.line);
    ProcessResult r = f.run({"--csv=cmd.csv", "-@web.opt"});
    EXPECT_EQ(r.exitCode, c.errLine.empty() ? 0 : 255) << c.line;
    // The option file's --csv word is the one that counts, refused or not.
    const std::string overridden =
        c.errLine.rfind("--csv", 0) == 0
            ? "quorix: not applied: --csv=cmd.csv (overridden by " + c.errLine.substr(0, c.errLine.find(':')) + ")\n"
            : "";
    EXPECT_EQ(r.err, overridden + c.comment + c.errLine);
    EXPECT_EQ(f.report(), golden("default.lst")) << c.line;
    EXPECT_EQ(f.report("traffic"), "the old file\n") << c.line;
    if (!c.written.empty()) {
      EXPECT_EQ(f.report(c.written), golden("data-default.json")) << c.line;
      std::filesystem::remove(f.work + "/" + c.written);
    }
    // No file under a cut name, nothing left half-written.
    for (const std::string& name : listDirectory(f.work)) {
      EXPECT_TRUE(name == "nodestat.lst" || name == "web.opt" || name == "traffic" || name == "cmd.csv") << name;
    }
  }
  // On the command line a word is whole: a name with a blank is a name.
  ASSERT_EQ(f.run({"--csv=traffic page.csv"}).exitCode, 0);
  EXPECT_EQ(f.report("traffic page.csv"), golden("data-default.csv"));
}

// A rename replaces the name itself: a name that is a symbolic link (as
// /dev/stdout is), a socket or another special file is refused without
// being opened, and the console's own log is never replaced by a data file.
TEST_F(DataFilesE2E, LinksSpecialFilesAndTheConsolesLogAreRefusedAndKeptWhole) {
  std::filesystem::create_directories(f.work + "/web");
  writeText(f.work + "/web/page.html", "the old page\n");
  std::filesystem::create_symlink("web/page.html", f.work + "/link.html");
  std::filesystem::create_symlink("nowhere/x.csv", f.work + "/dangling.csv");
  // A socket cannot be opened at all, so only its name tells what it is.
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = f.work + "/sock.json";
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  struct Case {
    std::string word;
    std::string errLine;
  };
  for (const Case& c : {Case{"--html=link.html", "link.html: is a symbolic link, not a data file\n"},
                        Case{"--csv=dangling.csv", "dangling.csv: is a symbolic link, not a data file\n"},
                        Case{"--json=sock.json", "sock.json: not a regular file\n"}}) {
    ProcessResult r = f.run({c.word});
    EXPECT_EQ(r.exitCode, 255) << c.word;
    EXPECT_EQ(r.err, c.errLine);
    EXPECT_EQ(f.report(), golden("default.lst")) << c.word;
  }
  ::close(sock);
  EXPECT_TRUE(std::filesystem::is_symlink(f.work + "/link.html"));
  EXPECT_TRUE(std::filesystem::is_symlink(f.work + "/dangling.csv"));
  EXPECT_TRUE(std::filesystem::is_socket(f.work + "/sock.json"));
  EXPECT_EQ(f.report("web/page.html"), "the old page\n");

  // A cron job's log, taking standard output or the error stream, under
  // its own name or a hard link to it.
  std::filesystem::create_directories(f.work + "/logs");
  for (const char* line : {"exec \"$0\" --csv=cron.log >> cron.log 2>&1", "exec \"$0\" --json=cron.log 2>> cron.log",
                           "exec \"$0\" --csv=logs/hard.csv >> cron.log"}) {
    std::filesystem::remove(f.work + "/logs/hard.csv");
    writeText(f.work + "/cron.log", "yesterday's line\n");
    std::filesystem::create_hard_link(f.work + "/cron.log", f.work + "/logs/hard.csv");
    ProcessResult r = runProcess("/bin/sh", {"-c", line, QUORIX_BINARY}, f.options());
    EXPECT_EQ(r.exitCode, 255) << line;
    const std::string log = f.report("cron.log");
    EXPECT_EQ(log.rfind("yesterday's line\n", 0), 0u) << line << "\n" << log;
    EXPECT_NE((log + r.err).find(": is a standard stream's file, not a data file\n"), std::string::npos) << line;
  }
}

// The widest nodes there are - the highest address, every counter at its
// top, a full name of the bytes each format widens most - come out whole
// in every period (the sanitizer build watches their lines' buffers).
TEST_F(DataFilesE2E, TheWidestNodesComeOutWhole) {
  const std::string quotes(kNameWidth, '"');
  const std::string blocks(kNameWidth, '\xDB');  // U+2588, three bytes of UTF-8
  f.hostData.nodes.resize(2);
  for (size_t i = 0; i < 2; ++i) {
    sample::Node& node = f.hostData.nodes[i];
    node.address = {65535, 65535, 65535, static_cast<uint16_t>(65535 - i)};
    node.name = i == 0 ? quotes : blocks;
    for (sample::Traffic* t : {&node.in, &node.out}) {
      t->messages.fill(4294967295u);
      t->bytes.fill(4294967295u);
      t->since = 4294967295u;
    }
  }
  f.writeHost();
  ASSERT_EQ(f.run({"-all", "--csv=n.csv", "--json=n.json", "--html=n.html"}).exitCode, 0);
  std::string utf8Blocks;
  for (size_t i = 0; i < kNameWidth; ++i) utf8Blocks += "\xE2\x96\x88";
  std::string figures;
  for (int i = 0; i < 32; ++i) figures += ",4294967295";
  const std::string since = ",2106-02-07T06:28:15+00:00";
  EXPECT_NE(f.report("n.csv").find("\r\n65535:65535/65535.65535,65535,65535,65535,65535,\"" +
                                   std::string(2 * kNameWidth, '"') + "\"" + figures + since + since + "\r\n"),
            std::string::npos);
  EXPECT_NE(f.report("n.csv").find(",65534," + utf8Blocks + figures + since + since + "\r\n"), std::string::npos);
  std::string escapedQuotes;
  for (size_t i = 0; i < kNameWidth; ++i) escapedQuotes += "\\\"";
  const std::string json = f.report("n.json");
  EXPECT_NE(json.find("\"name\":\"" + escapedQuotes + "\","), std::string::npos);
  EXPECT_NE(json.find("\"name\":\"" + utf8Blocks + "\","), std::string::npos);
  EXPECT_NE(json.find("\"last_year\":{\"msgs_in\":4294967295,\"msgs_out\":4294967295,\"bytes_in\":4294967295,"
                      "\"bytes_out\":4294967295}}}"),
            std::string::npos);
  std::string htmlQuotes;
  for (size_t i = 0; i < kNameWidth; ++i) htmlQuotes += "&quot;";
  const std::string html = f.report("n.html");
  const std::string cells =
      "<td class=\"c-mi\">4294967295</td><td class=\"c-mo\">4294967295</td>"
      "<td class=\"c-bi\" title=\"4294967295 bytes\">4096.000</td>"
      "<td class=\"c-bo\" title=\"4294967295 bytes\">4096.000</td></tr>\n";
  EXPECT_NE(html.find("<tr><td class=\"c-nm\" title=\"" + htmlQuotes + " (65535:65535/65535.65535)\">" + htmlQuotes +
                      "</td><td class=\"c-ad\">65535:65535/65535.65535</td><td class=\"c-si\">07 Feb 06, 06:28:15</td>"
                      "<td class=\"c-pe\">last year</td>" +
                      cells),
            std::string::npos);
  EXPECT_NE(html.find(">" + utf8Blocks + "</td>"), std::string::npos);
  std::string dataFigures;
  for (int i = 0; i < 32; ++i) dataFigures += ",4294967295";
  EXPECT_NE(html.find("\n[\"" + escapedQuotes + "\",65535,65535,65535,65535,4294967295,\"07 Feb 06, 06:28:15\"" +
                      dataFigures + "]"),
            std::string::npos);
  EXPECT_NE(html.find(",\n[\"" + utf8Blocks + "\",65535,65535,65535,65534,"), std::string::npos);
}

// An ISO time names the counter's own second, also where the zone's offset
// then had seconds (Liberia until 1972: -0:44:30); elsewhere each stamp has
// the offset of its own date.
TEST_F(DataFilesE2E, IsoTimesNameTheStampsSecondInEveryZone) {
  struct Case {
    const char* zone;
    uint32_t since;
    const char* iso;
  };
  for (const Case& c : {Case{"Africa/Monrovia", 0, "1969-12-31T23:16:00-00:44"},
                        Case{"Africa/Monrovia", 100000000, "1973-03-03T09:46:40+00:00"},
                        Case{"Asia/Kathmandu", 0, "1970-01-01T05:30:00+05:30"},
                        Case{"Asia/Kathmandu", 4294967295u, "2106-02-07T12:13:15+05:45"},
                        Case{"America/New_York", 1710054000, "2024-03-10T03:00:00-04:00"},
                        Case{"America/New_York", 1710053999, "2024-03-10T01:59:59-05:00"}}) {
    if (!std::filesystem::exists(std::string("/usr/share/zoneinfo/") + c.zone)) {
      GTEST_SKIP() << "the time zone data is not installed (apt-get install tzdata)";
    }
    f.hostData.nodes[0].in.since = c.since;
    f.writeHost();
    ProcessOptions o = f.options();
    o.env["TZ"] = c.zone;
    ASSERT_EQ(f.run({"-link2:240/5", "--json=t.json"}, o).exitCode, 0);
    EXPECT_NE(f.report("t.json").find(std::string("\"in_since\":\"") + c.iso + "\""), std::string::npos)
        << c.zone << " " << c.since << "\n"
        << f.report("t.json");
  }
  // A rule's offset beyond RFC 3339's 23:59 is no offset a reader takes:
  // such stamps are given in UTC.
  for (const Case& c :
       {Case{"XXX-24:59", 0, "1970-01-01T00:00:00Z"}, Case{"XXX+24:59", 100000000, "1973-03-03T09:46:40Z"},
        Case{"XXX+24:59:59", 0, "1970-01-01T00:00:00Z"}, Case{"XXX+99999", 0, "1970-01-01T00:00:00Z"},
        Case{"XXX-23:59", 0, "1970-01-01T23:59:00+23:59"}}) {
    f.hostData.nodes[0].in.since = c.since;
    f.writeHost();
    ProcessOptions o = f.options();
    o.env["TZ"] = c.zone;
    ASSERT_EQ(f.run({"-link2:240/5", "--json=t.json", "--csv=t.csv"}, o).exitCode, 0);
    EXPECT_NE(f.report("t.json").find(std::string("\"in_since\":\"") + c.iso + "\""), std::string::npos)
        << c.zone << "\n"
        << f.report("t.json");
    EXPECT_NE(f.report("t.csv").find(c.iso), std::string::npos) << c.zone;
  }
}

// Runs at once that write the same data file (a slow nightly job and the
// next one): each replaces it whole in its turn. The run that publishes
// renames its temporary file over the name while it still holds that
// file's lock, and gives the lock up a moment later; a run that looked at
// the name in that moment took the file for one a running program holds
// and refused it ("is held by a running program, not a data file", exit
// 255: about one run in ten of 30 at once). A held lock is looked at again
// before it counts.
TEST_F(DataFilesE2E, RunsAtOnceEachReplaceTheSameDataFile) {
  const std::vector<ProcessResult> results = runAtOnce(30, [this](int i) {
    return f.run({"-f" + std::to_string(i) + ".lst", "--no-history", "--json=" + f.work + "/same.json"}, false);
  });
  for (const ProcessResult& r : results) {
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
  EXPECT_TRUE(fileExists(f.work + "/same.json"));
}

}  // namespace
}  // namespace quorix
