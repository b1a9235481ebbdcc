// The run's console and error lines: for each call of the reporter, the
// stream each line goes to, its bytes as they are, and the exit code the
// call settles.
#include "run/run_reporter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/identification.h"
#include "report/separator_line.h"
#include "run/long_words.h"
#include "run/usage_text.h"

namespace quorix {
namespace {

// What a call wrote, in order: the stream and the bytes.
struct Written {
  std::string stream;  // "out", "cp437" (standard output, code page 437), "err", "clear"
  std::string bytes;
  // Whole vectors are compared with this, so the number and order of writes count too: one line
  // written in two pieces does not equal the same line written at once.
  bool operator==(const Written&) const = default;
};

// GoogleTest finds this overload by its argument's type and uses it in failure messages, which
// then read like err:"text" instead of a dump of the object's bytes.
void PrintTo(const Written& w, std::ostream* os) { *os << w.stream << ":\"" << w.bytes << "\""; }

// Puts the calls of all streams into one list, which keeps their order across streams; a list for
// each stream would lose whether an error line came before or after an output line. The text is
// copied because a string_view may point into a temporary string that is gone by the time the test
// compares.
class RecordingConsole final : public Console {
 public:
  std::vector<Written> written;
  void out(std::string_view text) override { written.push_back({"out", std::string(text)}); }
  void err(std::string_view text) override { written.push_back({"err", std::string(text)}); }
  void outCp437(std::string_view text) override { written.push_back({"cp437", std::string(text)}); }
  // Clearing has no bytes, yet it gets an entry of its own, so a case can tell where the screen
  // was cleared and that it was not cleared elsewhere.
  void clearScreen() override { written.push_back({"clear", ""}); }
};

using Call = std::function<std::optional<ExitCode>(RunReporter&)>;

// A call that settles no exit code.
template <typename F>
Call told(F f) {
  // The callable is captured by value, since the returned function is kept in the case table and
  // runs long after the argument of told is gone. The empty optional is what such a case expects
  // as its code.
  return [f](RunReporter& r) -> std::optional<ExitCode> {
    f(r);
    return std::nullopt;
  };
}

// An account of the given entries: word, reason, detail, field, file, line.
struct Given {
  const char* word;
  InputReason reason;
  const char* detail = "";
  const char* field = "";
  const char* file = "";
  size_t line = 0;
};
InputAccount account(std::initializer_list<Given> given) {
  InputAccount result;
  // The entry takes file and line right behind the word, while Given keeps them last so that they
  // can be left out; the order here must follow the entry's, as word, file, detail and field are
  // all texts and a swap would still compile.
  for (const Given& g : given) result.add({g.word, g.file, g.line, g.reason, g.detail, g.field});
  return result;
}

// Runs a table of calls, each against a reporter of its own. A case passes when the complete list
// of writes and the exit code both match, so an extra line fails it as surely as a missing one.
TEST(RunReporter, EachCallWritesItsLineOnItsStreamAndSettlesItsExitCode) {
  // The failure shared by many cases. The lambdas that use it capture it by reference, so it must
  // be declared before the table and live until the loop is done.
  const Status noFile = Status::systemError("/fido/zumek.nd", ENOENT);
  // The system's message is asked from strerror and not spelled out, because its wording depends
  // on the platform.
  const std::string noFileLine = "/fido/zumek.nd: " + std::string(std::strerror(ENOENT)) + "\n";
  const std::string separator = separatorLine();
  // Carries both a status and the path of the file that was not written. The two are told apart:
  // the path makes the "unable to write" line on standard output, while the status is an error
  // line that not every call prints.
  PostingResult unwritten;
  unwritten.status = Status::systemError("/fido/netmail/2.msg", ENOSPC);
  unwritten.unwritten = "/fido/netmail/2.msg";
  struct Case {
    const char* name;
    Call call;
    std::vector<Written> expected;
    // Empty for a call that lets the run go on; an empty optional equals only another empty one,
    // so a code returned by mistake is noticed.
    std::optional<ExitCode> code;
  };
  const Case cases[] = {
      {"program file unreadable",
       [&](RunReporter& r) { return r.programFileUnreadable(noFile); },
       {{"err", "quorix: cannot read program file: " + noFile.text() + "\n"}},
       ExitCode::ProgramCorrupted},
      {"program file corrupted",
       [](RunReporter& r) { return r.programFileCorrupted(); },
       {{"err", "quorix: program file is corrupted\n"}},
       ExitCode::ProgramCorrupted},
      {"usage",
       [](RunReporter& r) { return r.usage(); },
       {{"clear", ""}, {"out", usageText() + "\n"}, {"out", "\n" + longWordsHelp()}},
       ExitCode::Normal},
      {"help word misread",
       [](RunReporter& r) { return r.helpWordMisread("-html=y.html", "-h"); },
       {{"err", "quorix: -html=y.html was read as -h: the usage text only, nothing done\n"}},
       ExitCode::WordsRefused},
      {"unknown words of two dashes",
       [](RunReporter& r) { return r.unknownLongWords(); },
       {{"err", "quorix: nothing done: a word of two dashes that quorix does not know (--help lists them)\n"}},
       ExitCode::WordsRefused},
      {"two data files to standard output",
       [](RunReporter& r) { return r.standardOutputTwice("--csv=- --json=-"); },
       {{"err", "quorix: nothing done: --csv=- --json=-: only one data file can go to standard output\n"}},
       ExitCode::WordsRefused},
      {"standard output diverted: its lines on the error stream, no clearing",
       [](RunReporter& r) {
         // The diversion has to come before the first line, since it acts on the calls that follow
         // it. After it the banner clears no screen, and the separator goes out through err with
         // the bytes separatorLine gives, where it otherwise takes the code page 437 call.
         r.divertOutput();
         r.banner(false);
         r.reportOpened("nodestat.lst", false);
         return r.done(false);
       },
       {{"err", separatorLine()},
        {"err", "\n"},
        {"err", "            " + std::string(kIdentification) + "\n"},
        {"err", separatorLine()},
        {"err", "\n"},
        {"err", "creating nodestat.lst\n"},
        {"err", "\ndone!\n"}},
       ExitCode::Normal},
      {"a line left open is ended when the run ends",
       told([](RunReporter& r) {
         // The packet line is written without a newline at its end. The first endLines supplies
         // it; the second finds no open line and writes nothing, so ending the lines twice leaves
         // no blank line behind.
         r.creatingPacket();
         r.endLines();
         r.endLines();
       }),
       {{"out", "\n\rcreating pkt "}, {"out", "\n"}},
       std::nullopt},
      {"reset done, with its count",
       [](RunReporter& r) { return r.resetDone(3, false); },
       {{"out", "\ndone!\n"}, {"out", "nodes reset: 3\n"}},
       ExitCode::Normal},
      {"the history's lock given up at the close, and a read around",
       told([](RunReporter& r) {
         // The status brings its own path and reason, and the reporter adds what follows from them
         // for the log.
         r.historyLogLeft(Status::timedOut("/fido/quorix.db.lck", "still locked after 60 s, given up"));
         // Days are numbered from 1970-01-01, so 20811 is printed as 2026-12-24. The last argument
         // adds the phrase for dates that cannot be read, behind a comma when days are listed.
         // With an empty list, as in the next call, that phrase stands alone and no comma is left
         // over.
         r.historyReadAround("/fido/quorix.db", {20811}, true);
         r.historyReadAround("/fido/quorix.db", {}, true);
       }),
       {{"err",
         "quorix: /fido/quorix.db.lck: still locked after 60 s, given up; the history's log is left for a later "
         "run\n"},
        {"err",
         "/fido/quorix.db: damaged history: a chunk's readings of 2026-12-24, a date not of the form YYYY-MM-DD are "
         "not whole, read without them\n"},
        {"err",
         "/fido/quorix.db: damaged history: a chunk's readings of a date not of the form YYYY-MM-DD are not whole, "
         "read without them\n"}},
       std::nullopt},
      {"host directory, set and unset",
       told([](RunReporter& r) {
         // Unset and empty are different states of the optional: both fall back to the current
         // directory, but each has its own wording, so the user can see whether the variable was
         // missing or had no text.
         r.hostDirectory(std::string("/fido/host"));
         r.hostDirectory(std::nullopt);
         r.hostDirectory(std::string());
       }),
       {{"err", "quorix: ZUMEK is /fido/host\n"},
        {"err", "quorix: ZUMEK is not set: the host files are looked for in the current directory\n"},
        {"err", "quorix: ZUMEK is empty: the host files are looked for in the current directory\n"}},
       std::nullopt},
      {"packet unwritten before its line",
       told([](RunReporter& r) {
         PostingResult failed;
         failed.status = Status::failure("/fido/out/1.PKT", "No space left on device");
         failed.unwritten = "/fido/out/1.PKT";
         // No creatingPacket came before this call, so the reporter writes the packet line itself
         // first and the "unable to write" line has something to stand behind. The status then
         // follows on the error stream, which netmailEnded does not do for its own unwritten
         // message.
         r.echomailEnded(failed);
       }),
       {{"out", "\n\rcreating pkt "},
        {"out", "\n\runable to write /fido/out/1.PKT\n"},
        {"err", "/fido/out/1.PKT: No space left on device\n"}},
       std::nullopt},
      {"version",
       [](RunReporter& r) { return r.version(); },
       {{"out", std::string(kIdentification) + "\n"}},
       ExitCode::Normal},
      {"words behind the end of the scan",
       told([](RunReporter& r) {
         // Two entries with the same reason and the same detail share one line: the words are
         // listed in order and the explanation is given once, in brackets behind them.
         r.notApplied(
             account({{"TRAFFIC", InputReason::AfterScanEnd, "a value stands right behind its option: -pktTRAFFIC"},
                      {"-net", InputReason::AfterScanEnd, "a value stands right behind its option: -pktTRAFFIC"}}));
       }),
       {{"err", "quorix: not applied: TRAFFIC -net (a value stands right behind its option: -pktTRAFFIC)\n"}},
       std::nullopt},
      {"every reason an entry is not applied",
       told([](RunReporter& r) {
         // The words behind the scan's end are told first, although their entry is the fourth; the
         // others keep the order of the account, and the applied word at the end gets no line. The
         // field splits a word into option and value: -linkabcdef with field link is told as -link
         // and abcdef. For an unread file the detail is printed as it is, without the program's
         // name in front, and brings its own newline.
         r.notApplied(
             account({{"-lastweek", InputReason::UnknownOption},
                      {"-link", InputReason::WithoutValue, "", "link"},
                      {"-split99999999999", InputReason::OutOfRange, "", "split"},
                      {"-net", InputReason::AfterScanEnd, "the scan ended at -split99999999999, a number out of range"},
                      {"-subjAbc", InputReason::WordCut, "", "", "n.opt", 3},
                      {"-linkabcdef", InputReason::TooLong, "", "link"},
                      {"-subjA", InputReason::Overridden, "-subjB", "subj"},
                      {"-dest2:240/65536", InputReason::ValueRefused, "an address part above 65535", "dest"},
                      {"-ld", InputReason::SecondWord, "", "", "n.opt", 4},
                      {"-lw", InputReason::CommentLine, "", "", "n.opt", 5},
                      {"-h", InputReason::NoEffectInFile, "", "", "n.opt", 6},
                      {"-@b.opt", InputReason::FileNotFollowed, "", "", "n.opt", 7},
                      {"-@x.opt", InputReason::FileUnread, "x.opt: No such file or directory\n", "@"},
                      {"-ty", InputReason::Applied}}));
       }),
       {{"err", "quorix: not applied: -net (the scan ended at -split99999999999, a number out of range)\n"},
        {"err", "quorix: unknown option -lastweek\n"},
        {"err", "quorix: -link without a value\n"},
        {"err", "quorix: number out of range: -split99999999999\n"},
        {"err", "quorix: n.opt, line 3: option word cut: -subjAbc\n"},
        {"err", "quorix: -link too long: abcdef\n"},
        {"err", "quorix: not applied: -subjA (overridden by -subjB)\n"},
        {"err", "quorix: not applied: -dest2:240/65536 (an address part above 65535)\n"},
        {"err",
         "quorix: n.opt, line 4: not applied: -ld (one option a line: it stands behind the line's first word)\n"},
        {"err", "quorix: n.opt, line 5: not applied: -lw (it stands on a comment line)\n"},
        {"err", "quorix: n.opt, line 6: not applied: -h (no effect in an option file)\n"},
        {"err", "quorix: n.opt, line 7: not applied: -@b.opt (an option file names no further option file)\n"},
        {"err", "x.opt: No such file or directory\n"}},
       std::nullopt},
      {"everything applied",
       told([](RunReporter& r) {
         // With nothing but applied words the account is silent: no heading and no empty line.
         r.notApplied(account({{"-ld", InputReason::Applied}}));
       }),
       {},
       std::nullopt},
      {"option file failed", told([&](RunReporter& r) { r.fileFailed(noFile); }), {{"err", noFileLine}}, std::nullopt},
      {"host file failed",
       [&](RunReporter& r) { return r.hostFileFailed(noFile); },
       {{"err", noFileLine}},
       ExitCode::HostFileFailed},
      {"short configuration",
       told([](RunReporter& r) { r.shortConfig("/fido/zumek.cf", 100); }),
       {{"err", "/fido/zumek.cf: 100 bytes, shorter than the 12289 of a configuration; the rest read as zero\n"}},
       std::nullopt},
      {"wrong version",
       [](RunReporter& r) { return r.wrongVersion(); },
       {{"out", "wrong ZUMEK version!\n"}},
       ExitCode::WrongVersion},
      {"banner",
       told([](RunReporter& r) { r.banner(false); }),
       {{"clear", ""},
        {"cp437", separator},
        {"out", "\n"},
        {"out", std::string(12, ' ') + kIdentification + "\n"},
        {"cp437", separator},
        {"out", "\n"}},
       std::nullopt},
      {"banner under -edit",
       told([](RunReporter& r) { r.banner(true); }),
       {{"cp437", separator}, {"out", "\n"}},
       std::nullopt},
      {"report file failed",
       [&](RunReporter& r) { return r.reportFileFailed(noFile); },
       {{"err", noFileLine}},
       ExitCode::ReportFileFailed},
      {"report created",
       told([](RunReporter& r) { r.reportOpened("nodestat.lst", false); }),
       {{"out", "creating nodestat.lst\n"}},
       std::nullopt},
      {"report appended",
       told([](RunReporter& r) { r.reportOpened("months.lst", true); }),
       {{"out", "appending months.lst\n"}},
       std::nullopt},
      {"invalid link",
       told([](RunReporter& r) { r.invalidLink(); }),
       {{"out", "invalid link address specified. ignored.\n"}},
       std::nullopt},
      {"reset cancelled",
       [](RunReporter& r) { return r.resetCancelled(); },
       {{"out", "reset cancelled!\n"}},
       ExitCode::ResetCancelled},
      {"invalid destination",
       told([](RunReporter& r) { r.invalidDestination(); }),
       {{"out", "invalid destination address. ignored\n"}},
       std::nullopt},
      {"invalid origin",
       told([](RunReporter& r) { r.invalidOrigin(); }),
       {{"out", "invalid origin address. ignored.\n"}},
       std::nullopt},
      {"split capped",
       told([](RunReporter& r) { r.splitCapped(); }),
       {{"out", "split size above 32767. 32767 taken.\n"}},
       std::nullopt},
      {"reading",
       told([](RunReporter& r) { r.reading("/fido/zumek.nd"); }),
       {{"out", "reading /fido/zumek.nd\n"}},
       std::nullopt},
      {"no node selected",
       [](RunReporter& r) { return r.noNodeSelected(); },
       {{"err", "no node selected: nothing reset\n"}},
       ExitCode::ResetCancelled},
      {"report incomplete",
       [&](RunReporter& r) { return r.reportIncomplete(noFile); },
       {{"err", noFileLine}, {"out", "report incomplete!\n"}},
       ExitCode::HostFileFailed},
      {"creating pkt", told([](RunReporter& r) { r.creatingPacket(); }), {{"out", "\n\rcreating pkt "}}, std::nullopt},
      {"netmail written",
       told([](RunReporter& r) {
         // A result without a failure adds nothing to the line already begun.
         r.creatingNetmail();
         r.netmailEnded(PostingResult{});
       }),
       {{"out", "\n\rcreating netmail "}},
       std::nullopt},
      // A message that could not be written stands behind the netmail's
      // line, told first when the writer failed before it.
      {"netmail unwritten",
       told([&](RunReporter& r) {
         // The line is already open, so netmailEnded does not begin it again and the writes equal
         // those of the next case, where it has to. The status in the result, a full disk, puts no
         // line on the error stream here.
         r.creatingNetmail();
         r.netmailEnded(unwritten);
       }),
       {{"out", "\n\rcreating netmail "}, {"out", "\n\runable to write /fido/netmail/2.msg\n"}},
       std::nullopt},
      {"netmail unwritten before its line",
       told([&](RunReporter& r) { r.netmailEnded(unwritten); }),
       {{"out", "\n\rcreating netmail "}, {"out", "\n\runable to write /fido/netmail/2.msg\n"}},
       std::nullopt},
      {"serials not recorded",
       told([](RunReporter& r) { r.serialsNotRecorded("/fido/quorix.ser", Status::systemError("x", EROFS)); }),
       {{"err", "/fido/quorix.ser: " + std::string(std::strerror(EROFS)) + " (serials of this run not recorded)\n"}},
       std::nullopt},
      {"serial book damaged",
       told([](RunReporter& r) { r.serialBookDamaged("/fido/quorix.ser"); }),
       {{"err", "/fido/quorix.ser: damaged serial book, begun anew\n"}},
       std::nullopt},
      {"done", [](RunReporter& r) { return r.done(false); }, {{"out", "\ndone!\n"}}, ExitCode::Normal},
      {"done under -edit", [](RunReporter& r) { return r.done(true); }, {}, ExitCode::Normal},
      // What failed on the way settles the code of a run that got to its end.
      {"netmail lock not used",
       told([](RunReporter& r) { r.netmailLockNotUsed(Status::failure("/fido/quorix.lck", "is a symbolic link")); }),
       {{"err", "/fido/quorix.lck: is a symbolic link, not used as the netmail lock\n"}},
       std::nullopt},
      {"posting failed, then done",
       [&](RunReporter& r) {
         // The status has an empty path, so its line starts with the message and has no "path: "
         // in front. The run still reports "done!", but the failure is remembered and done returns
         // PostingFailed where it would otherwise return Normal.
         r.postingFailed(Status::failure("", "no packet directory"));
         return r.done(false);
       },
       {{"err", "no packet directory\n"}, {"out", "\ndone!\n"}},
       ExitCode::PostingFailed},
      {"data file and posting failed, then done",
       [&](RunReporter& r) {
         // Both failures are told, one line each, but a run has one exit code: the data file's is
         // returned even though the posting failed after it. The true given to done, as under
         // -edit, drops the "done!" line and leaves the code as it is.
         r.dataFileFailed(noFile);
         r.postingFailed(noFile);
         return r.done(true);
       },
       {{"err", noFileLine}, {"err", noFileLine}},
       ExitCode::ReportFileFailed},
  };
  for (const Case& c : cases) {
    // All cases fail at the same two checks below, so the name is what tells which one it was.
    SCOPED_TRACE(c.name);
    // A new console and reporter for each case, because a reporter remembers things between calls:
    // a line left open, a diverted output, a failure on the way. Shared, one case's diversion
    // would move the lines of all later ones. The console is declared first and so outlives the
    // reporter that writes to it.
    RecordingConsole console;
    RunReporter reporter(console);
    // The call is made inside this check, so it has to stand before the comparison of what was
    // written.
    EXPECT_EQ(c.call(reporter), c.code);
    EXPECT_EQ(console.written, c.expected);
  }
}

}  // namespace
}  // namespace quorix
