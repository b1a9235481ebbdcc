/*
 * Words what a run has to tell, sends it to standard output or the error stream, and turns
 * outcomes into exit codes. Ordinary messages pass through say, which moves to the error stream
 * when diverted_ is set, so that a data file on standard output stays free of them. Methods that
 * return an ExitCode give the caller the code to end with. Failures that don't stop the run are
 * kept in dataFileFailed_ and postingFailed_ instead, and done reads them at the end, so it must
 * come after the work they cover.
 */
#include "run/run_reporter.h"

#include "common/civil_date.h"
#include "common/identification.h"
#include "host/host_config.h"
#include "report/separator_line.h"
#include "run/long_words.h"
#include "run/usage_text.h"

namespace quorix {

// The empty check must come first, as back() needs at least one character. Diverted text returns
// through tellErr, so the open-line flag that changes is that of the stream really written to.
void RunReporter::say(std::string_view text) {
  if (text.empty()) return;
  if (diverted_) return tellErr(text);
  console_.out(text);
  outLineOpen_ = text.back() != '\n';
}

// As say, but for text to be shown as code page 437 glyphs. It needs its own diverted branch
// because tellErr writes plain text.
void RunReporter::sayCp437(std::string_view text) {
  if (text.empty()) return;
  if (diverted_) {
    console_.errCp437(text);
    errLineOpen_ = text.back() != '\n';
    return;
  }
  console_.outCp437(text);
  outLineOpen_ = text.back() != '\n';
}

void RunReporter::tellErr(std::string_view text) {
  if (text.empty()) return;
  console_.err(text);
  errLineOpen_ = text.back() != '\n';
}

// The clearing sequence belongs to a terminal's standard output; with a data
// file there it would land in the data.
void RunReporter::clearScreen() {
  if (!diverted_) console_.clearScreen();
}

// Finishes lines left without a newline, such as "creating pkt ", so that what follows starts on a
// fresh line. The flags are kept apart because either stream can be in the middle of a line while
// the other is not.
void RunReporter::endLines() {
  if (outLineOpen_) say("\n");
  if (errLineOpen_) tellErr("\n");
}

ExitCode RunReporter::programFileUnreadable(const Status& failure) {
  tellErr("quorix: cannot read program file: " + failure.text() + "\n");
  return ExitCode::ProgramCorrupted;
}

ExitCode RunReporter::programFileCorrupted() {
  tellErr("quorix: program file is corrupted\n");
  return ExitCode::ProgramCorrupted;
}

ExitCode RunReporter::usage() {
  clearScreen();
  say(usageText() + "\n");
  // The words of two dashes, which the fixed text does not know, behind it.
  say("\n" + longWordsHelp());
  return ExitCode::Normal;
}

// Returns the refusal code rather than Normal, so a caller that only looks at the exit code can
// see that the work wasn't done.
ExitCode RunReporter::helpWordMisread(const std::string& word, const std::string& readAs) {
  tellErr("quorix: " + word + " was read as " + readAs + ": the usage text only, nothing done\n");
  return ExitCode::WordsRefused;
}

ExitCode RunReporter::unknownLongWords() {
  tellErr("quorix: nothing done: a word of two dashes that quorix does not know (--help lists them)\n");
  return ExitCode::WordsRefused;
}

ExitCode RunReporter::standardOutputTwice(const std::string& words) {
  tellErr("quorix: nothing done: " + words + ": only one data file can go to standard output\n");
  return ExitCode::WordsRefused;
}

ExitCode RunReporter::historyRefused(const std::string& word, const std::string& why) {
  tellErr("quorix: nothing done: " + word + ": " + why + "\n");
  return ExitCode::WordsRefused;
}

ExitCode RunReporter::version() {
  say(std::string(kIdentification) + "\n");
  return ExitCode::Normal;
}

namespace {

// What became of an entry that was not applied, in words.
std::string notAppliedText(const InputEntry& entry) {
  // The first four reasons give an empty text: notApplied deals with them itself and does not call
  // here for them.
  switch (entry.reason) {
    case InputReason::Applied:
    case InputReason::AfterScanEnd:
    case InputReason::FileUnread:
    case InputReason::DataNameDoubt: break;
    case InputReason::UnknownOption:
      return "unknown option " + entry.word + (entry.detail.empty() ? "" : " (" + entry.detail + ")");
    case InputReason::OutOfRange: return "number out of range: " + entry.word;
    case InputReason::Overridden: return "not applied: " + entry.word + " (overridden by " + entry.detail + ")";
    case InputReason::TooLong:
      // Cuts the dash and the field name off the word. For field "link" and word "-linkABC", 1 + 4
      // = 5 characters go and "ABC" is left. The min keeps the start within the word, since substr
      // throws when it lies beyond the end.
      return "-" + entry.field + " too long: " + entry.word.substr(std::min(entry.word.size(), 1 + entry.field.size()));
    case InputReason::WithoutValue: return "-" + entry.field + " without a value";
    case InputReason::ValueRefused: return "not applied: " + entry.word + " (" + entry.detail + ")";
    case InputReason::WordCut:
    case InputReason::LongWordCut: return "option word cut: " + entry.word;
    case InputReason::SecondWord:
      return "not applied: " + entry.word + " (one option a line: it stands behind the line's first word)";
    case InputReason::CommentLine: return "not applied: " + entry.word + " (it stands on a comment line)";
    case InputReason::NoEffectInFile: return "not applied: " + entry.word + " (no effect in an option file)";
    case InputReason::FileNotFollowed:
      return "not applied: " + entry.word + " (an option file names no further option file)";
  }
  return {};
}

}  // namespace

void RunReporter::notApplied(const InputAccount& account) {
  // The words behind the end of the command line's scan first, in one
  // line: the command line was taken before any option file was read.
  std::string dropped;
  std::string why;
  // Each word brings its own leading space, so "a" and "b" give "not applied: a b". The reason is
  // printed once, taken from the first entry that has one.
  for (const InputEntry& entry : account.entries()) {
    if (entry.reason != InputReason::AfterScanEnd) continue;
    dropped += " " + entry.word;
    if (why.empty()) why = entry.detail;
  }
  if (!dropped.empty()) tellErr("quorix: not applied:" + dropped + " (" + why + ")\n");
  for (const InputEntry& entry : account.entries()) {
    switch (entry.reason) {
      case InputReason::Applied:
      case InputReason::AfterScanEnd: continue;
      // The detail is already a complete message, so it goes out without the prefix and place
      // added below.
      case InputReason::FileUnread: tellErr(entry.detail); continue;
      case InputReason::DataNameDoubt:
        tellErr(Status::failure(entry.word, entry.detail).line());
        // The run goes on, but done will return ReportFileFailed because of this flag.
        dataFileFailed_ = true;
        continue;
      default: break;
    }
    // An entry without a file gets no place in front; one from an option file is told with file
    // name and line number.
    const std::string where = entry.file.empty() ? "" : entry.file + ", line " + std::to_string(entry.line) + ": ";
    tellErr("quorix: " + where + notAppliedText(entry) + "\n");
  }
}

void RunReporter::fileFailed(const Status& failure) { tellErr(failure.line()); }

ExitCode RunReporter::hostFileFailed(const Status& failure) {
  tellErr(failure.line());
  return ExitCode::HostFileFailed;
}

// The run goes on, but the sysop learns why it finds no directory.
void RunReporter::shortConfig(const std::string& path, size_t filled) {
  tellErr(Status::failure(path, std::to_string(filled) + " bytes, shorter than the " +
                                    std::to_string(kConfigImageSize) + " of a configuration; the rest read as zero")
              .line());
}

ExitCode RunReporter::wrongVersion() {
  say("wrong ZUMEK version!\n");
  return ExitCode::WrongVersion;
}

// Edit mode gets a single separator line and keeps the screen; otherwise the screen is cleared and
// the program's name stands between two separators.
void RunReporter::banner(bool editMode) {
  if (!editMode) {
    clearScreen();
    sayCp437(separatorLine());
    say("\n");
    say(std::string(12, ' ') + kIdentification + "\n");
  }
  sayCp437(separatorLine());
  say("\n");
}

ExitCode RunReporter::reportFileFailed(const Status& failure) {
  tellErr(failure.line());
  return ExitCode::ReportFileFailed;
}

void RunReporter::reportOpened(const std::string& name, bool append) {
  say((append ? "appending " : "creating ") + name + "\n");
}

void RunReporter::invalidLink() { say("invalid link address specified. ignored.\n"); }

// Goes to the error stream whatever diverted_ says, because standard output carries the JSON.
void RunReporter::invalidLinkBesideJson() { console_.err("invalid link address specified. ignored.\n"); }

void RunReporter::historyText(const std::string& text) {
  // Line by line: a line end is no code page 437 glyph.
  std::string_view rest = text;
  // Text ending in a newline leaves rest empty and ends the loop with no extra blank line. A last
  // line without one is printed whole, as substr accepts npos as a length, and the break leaves it
  // without a line end.
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    console_.outCp437(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    console_.out("\n");
    rest.remove_prefix(end + 1);
  }
}

// Written straight to standard output, past say: this is the data itself, which a diversion must
// not move.
void RunReporter::historyJson(std::string_view json) { console_.out(json); }

// A missing history is no failure, so the code is Normal. With JSON asked for, the line goes to
// the error stream and standard output gets nothing that isn't JSON.
ExitCode RunReporter::noHistoryYet(const std::string& path, bool json) {
  const std::string line = "no traffic history yet: " + path + "\n";
  if (json) {
    console_.err(line);
  } else {
    console_.out(line);
  }
  return ExitCode::Normal;
}

// Silent when nothing was damaged. Otherwise the dates are joined with commas and the undated
// damage comes last, without a leading comma if it stands alone.
void RunReporter::historyReadAround(const std::string& path, const std::vector<int64_t>& days, bool undated) {
  if (days.empty() && !undated) return;
  std::string dates;
  for (int64_t day : days) {
    if (!dates.empty()) dates += ", ";
    appendIsoDate(dates, day);
  }
  if (undated) dates += dates.empty() ? "a date not of the form YYYY-MM-DD" : ", a date not of the form YYYY-MM-DD";
  tellErr(Status::failure(path, "damaged history: a chunk's readings of " + dates + " are not whole, read without them")
              .line());
}

void RunReporter::trendsUnread(const Status& failure) {
  std::string line = failure.line();
  // Puts the addition before the closing newline: "x\n" has size 2, so the text goes in at 1. This
  // relies on line() ending in a newline.
  line.insert(line.size() - 1, "; the page is drawn without the history's trends");
  console_.err(line);
}

ExitCode RunReporter::resetCancelled() {
  say("reset cancelled!\n");
  return ExitCode::ResetCancelled;
}

void RunReporter::invalidDestination() { say("invalid destination address. ignored\n"); }

void RunReporter::invalidOrigin() { say("invalid origin address. ignored.\n"); }

void RunReporter::splitCapped() { say("split size above 32767. 32767 taken.\n"); }

void RunReporter::reading(const std::string& nodePath) { say("reading " + nodePath + "\n"); }

ExitCode RunReporter::noNodeSelected() {
  tellErr("no node selected: nothing reset\n");
  return ExitCode::ResetCancelled;
}

ExitCode RunReporter::reportIncomplete(const Status& readFailure) {
  tellErr(readFailure.line());
  say("report incomplete!\n");
  return ExitCode::HostFileFailed;
}

// Unlike reportFileFailed, this does not end the run: the failure is remembered and done turns it
// into the exit code.
void RunReporter::dataFileFailed(const Status& failure) {
  tellErr(failure.line());
  dataFileFailed_ = true;
}

void RunReporter::historySetAside(const std::string& path, const std::string& why, const std::string& movedTo) {
  console_.err("quorix: " + path + ": " + why + ", set aside as " + movedTo + "\n");
}

// The line end comes from why.line(), so none is added here.
void RunReporter::historyNotKept(const Status& why) { console_.err("quorix: history not kept: " + why.line()); }

void RunReporter::historyLogLeft(const Status& why) {
  std::string line = "quorix: " + why.line();
  line.insert(line.size() - 1, "; the history's log is left for a later run");
  console_.err(line);
}

void RunReporter::consoleOntoHostFile(bool standardOutput, const std::string& path) {
  const std::string line = std::string("quorix: ") + (standardOutput ? "standard output" : "the error stream") +
                           " is " + path + ", a host file: nothing done\n";
  // The message takes the other stream, since writing to the one named would put the text into the
  // host file.
  if (standardOutput) {
    console_.err(line);
  } else {
    console_.out(line);
  }
}

ExitCode RunReporter::resetRefusedWithoutHistory() {
  console_.err(
      "quorix: reset refused: what it would zero cannot be kept in the history (--no-history resets without "
      "it)\n");
  return ExitCode::HostFileFailed;
}

// Leaves the line open for what follows, and notes that the heading is out so that netmailEnded
// won't print it twice.
void RunReporter::creatingNetmail() {
  say("\n\rcreating netmail ");
  netmailTold_ = true;
}

void RunReporter::creatingPacket() {
  say("\n\rcreating pkt ");
  packetTold_ = true;
}

void RunReporter::echomailEnded(const PostingResult& result) {
  if (!result.unwritten.empty()) {
    // A posting can fail before its heading was printed; it is then made up for here, so the
    // "unable to write" line never stands without one.
    if (!packetTold_) creatingPacket();
    say("\n\runable to write " + result.unwritten + "\n");
  }
  if (!result.status.ok()) postingFailed(result.status);
}

// Tells only of the unwritten file. Recording the failure for the exit code is left to
// postingEnded, which calls this first.
void RunReporter::netmailEnded(const PostingResult& result) {
  if (result.unwritten.empty()) return;
  if (!netmailTold_) creatingNetmail();
  say("\n\runable to write " + result.unwritten + "\n");
}

void RunReporter::postingEnded(const PostingResult& result) {
  netmailEnded(result);
  if (!result.status.ok()) postingFailed(result.status);
}

void RunReporter::netmailLockNotUsed(const Status& why) {
  tellErr(Status::failure(why.path(), why.text() + ", not used as the netmail lock").line());
}

void RunReporter::temporariesLeftWithoutLocks(const std::string& directory) {
  // The flag belongs to the reporter, so the notice stays single even over several sweeps and
  // directories.
  if (sweepLeftTold_) return;  // once a run
  sweepLeftTold_ = true;
  tellErr(Status::failure(directory,
                          "no locks on this file system: temporary files of other runs (.quorix-*.tmp) "
                          "left, as whether their run ended cannot be told")
              .line());
}

// Sets the flag that makes done return PostingFailed; a later posting that succeeds does not clear
// it.
void RunReporter::postingFailed(const Status& failure) {
  tellErr(failure.line());
  postingFailed_ = true;
}

// Trouble with the serial book is told but sets no failure flag, so it does not change the exit
// code.
void RunReporter::serialsNotRecorded(const std::string& bookPath, const Status& failure) {
  tellErr(Status::failure(bookPath, failure.text() + " (serials of this run not recorded)").line());
}

void RunReporter::serialBookDamaged(const std::string& bookPath) {
  tellErr(Status::failure(bookPath, "damaged serial book, begun anew").line());
}

ExitCode RunReporter::resetDone(size_t nodes, bool editMode) {
  // Called first so that "done!" comes before the count; its code, with any failure remembered so
  // far, is still what the run returns.
  const ExitCode code = done(editMode);
  say("nodes reset: " + std::to_string(nodes) + "\n");
  return code;
}

void RunReporter::hostDirectory(const std::optional<std::string>& zumek) {
  // An unset variable and an empty one lead to the same current directory, but are worded
  // differently so the sysop can tell which it was.
  if (zumek && !zumek->empty()) return tellErr("quorix: ZUMEK is " + *zumek + "\n");
  tellErr(std::string("quorix: ZUMEK is ") + (zumek ? "empty" : "not set") +
          ": the host files are looked for in the current directory\n");
}

ExitCode RunReporter::done(bool editMode) {
  if (!editMode) say("\ndone!\n");
  // A data file failure outranks a posting failure: with both flags set the code is
  // ReportFileFailed. The "done!" line is printed regardless of either, so only the code tells
  // them.
  if (dataFileFailed_) return ExitCode::ReportFileFailed;
  return postingFailed_ ? ExitCode::PostingFailed : ExitCode::Normal;
}

}  // namespace quorix
