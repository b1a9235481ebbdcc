#include "run/run_reporter.h"

#include "common/identification.h"
#include "host/host_config.h"
#include "report/separator_line.h"
#include "run/usage_text.h"

namespace quorix {

ExitCode RunReporter::programFileUnreadable(const Status& failure) {
  console_.err("quorix: cannot read program file: " + failure.text() + "\n");
  return ExitCode::ProgramCorrupted;
}

ExitCode RunReporter::programFileCorrupted() {
  console_.err("quorix: program file is corrupted\n");
  return ExitCode::ProgramCorrupted;
}

ExitCode RunReporter::usage() {
  console_.clearScreen();
  console_.out(usageText() + "\n");
  return ExitCode::Normal;
}

ExitCode RunReporter::version() {
  console_.out(std::string(kIdentification) + "\n");
  return ExitCode::Normal;
}

namespace {

// What became of an entry that was not applied, in words.
std::string notAppliedText(const InputEntry& entry) {
  switch (entry.reason) {
    case InputReason::Applied:
    case InputReason::AfterScanEnd:
    case InputReason::FileUnread:
    case InputReason::DataNameDoubt: break;
    case InputReason::UnknownOption: return "unknown option " + entry.word;
    case InputReason::OutOfRange: return "number out of range: " + entry.word;
    case InputReason::Overridden: return "not applied: " + entry.word + " (overridden by " + entry.detail + ")";
    case InputReason::TooLong:
      return "-" + entry.field + " too long: " + entry.word.substr(std::min(entry.word.size(), 1 + entry.field.size()));
    case InputReason::WithoutValue: return "-" + entry.field + " without a value";
    case InputReason::ValueRefused: return "not applied: " + entry.word + " (" + entry.detail + ")";
    case InputReason::WordCut: return "option word cut: " + entry.word;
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
  for (const InputEntry& entry : account.entries()) {
    if (entry.reason != InputReason::AfterScanEnd) continue;
    dropped += " " + entry.word;
    if (why.empty()) why = entry.detail;
  }
  if (!dropped.empty()) console_.err("quorix: not applied:" + dropped + " (" + why + ")\n");
  for (const InputEntry& entry : account.entries()) {
    switch (entry.reason) {
      case InputReason::Applied:
      case InputReason::AfterScanEnd: continue;
      case InputReason::FileUnread: console_.err(entry.detail); continue;
      case InputReason::DataNameDoubt:
        console_.err(Status::failure(entry.word, entry.detail).line());
        dataFileFailed_ = true;
        continue;
      default: break;
    }
    const std::string where = entry.file.empty() ? "" : entry.file + ", line " + std::to_string(entry.line) + ": ";
    console_.err("quorix: " + where + notAppliedText(entry) + "\n");
  }
}

void RunReporter::fileFailed(const Status& failure) { console_.err(failure.line()); }

ExitCode RunReporter::hostFileFailed(const Status& failure) {
  console_.err(failure.line());
  return ExitCode::HostFileFailed;
}

// The run goes on, but the sysop learns why it finds no directory.
void RunReporter::shortConfig(const std::string& path, size_t filled) {
  console_.err(Status::failure(path, std::to_string(filled) + " bytes, shorter than the " +
                                         std::to_string(kConfigImageSize) +
                                         " of a configuration; the rest read as zero")
                   .line());
}

ExitCode RunReporter::wrongVersion() {
  console_.out("wrong ZUMEK version!\n");
  return ExitCode::WrongVersion;
}

void RunReporter::banner(bool editMode) {
  if (!editMode) {
    console_.clearScreen();
    console_.outCp437(separatorLine());
    console_.out("\n");
    console_.out(std::string(12, ' ') + kIdentification + "\n");
  }
  console_.outCp437(separatorLine());
  console_.out("\n");
}

ExitCode RunReporter::reportFileFailed(const Status& failure) {
  console_.err(failure.line());
  return ExitCode::ReportFileFailed;
}

void RunReporter::reportOpened(const std::string& name, bool append) {
  console_.out((append ? "appending " : "creating ") + name + "\n");
}

void RunReporter::invalidLink() { console_.out("invalid link address specified. ignored.\n"); }

ExitCode RunReporter::resetCancelled() {
  console_.out("reset cancelled!\n");
  return ExitCode::ResetCancelled;
}

void RunReporter::invalidDestination() { console_.out("invalid destination address. ignored\n"); }

void RunReporter::invalidOrigin() { console_.out("invalid origin address. ignored.\n"); }

void RunReporter::splitCapped() { console_.out("split size above 32767. 32767 taken.\n"); }

void RunReporter::reading(const std::string& nodePath) { console_.out("reading " + nodePath + "\n"); }

ExitCode RunReporter::noNodeSelected() {
  console_.err("no node selected: nothing reset\n");
  return ExitCode::ResetCancelled;
}

ExitCode RunReporter::reportIncomplete(const Status& readFailure) {
  console_.err(readFailure.line());
  console_.out("report incomplete!\n");
  return ExitCode::HostFileFailed;
}

void RunReporter::dataFileFailed(const Status& failure) {
  console_.err(failure.line());
  dataFileFailed_ = true;
}

void RunReporter::historySetAside(const std::string& path, const std::string& why, const std::string& movedTo) {
  console_.err("quorix: " + path + ": " + why + ", set aside as " + movedTo + "\n");
}

void RunReporter::historyNotKept(const Status& why) { console_.err("quorix: history not kept: " + why.line()); }

ExitCode RunReporter::resetRefusedWithoutHistory() {
  console_.err(
      "quorix: reset refused: what it would zero cannot be kept in the history (--no-history resets without "
      "it)\n");
  return ExitCode::HostFileFailed;
}

void RunReporter::creatingNetmail() {
  console_.out("\n\rcreating netmail ");
  netmailTold_ = true;
}

void RunReporter::creatingPacket() { console_.out("\n\rcreating pkt "); }

void RunReporter::netmailEnded(const PostingResult& result) {
  if (result.unwritten.empty()) return;
  if (!netmailTold_) creatingNetmail();
  console_.out("\n\runable to write " + result.unwritten + "\n");
}

void RunReporter::postingEnded(const PostingResult& result) {
  netmailEnded(result);
  if (!result.status.ok()) postingFailed(result.status);
}

void RunReporter::netmailLockNotUsed(const Status& why) {
  console_.err(Status::failure(why.path(), why.text() + ", not used as the netmail lock").line());
}

void RunReporter::temporariesLeftWithoutLocks(const std::string& directory) {
  if (sweepLeftTold_) return;  // once a run
  sweepLeftTold_ = true;
  console_.err(Status::failure(directory,
                               "no locks on this file system: temporary files of other runs (.quorix-*.tmp) "
                               "left, as whether their run ended cannot be told")
                   .line());
}

void RunReporter::postingFailed(const Status& failure) {
  console_.err(failure.line());
  postingFailed_ = true;
}

void RunReporter::serialsNotRecorded(const std::string& bookPath, const Status& failure) {
  console_.err(Status::failure(bookPath, failure.text() + " (serials of this run not recorded)").line());
}

void RunReporter::serialBookDamaged(const std::string& bookPath) {
  console_.err(Status::failure(bookPath, "damaged serial book, begun anew").line());
}

ExitCode RunReporter::done(bool editMode) {
  if (!editMode) console_.out("\ndone!\n");
  if (dataFileFailed_) return ExitCode::ReportFileFailed;
  return postingFailed_ ? ExitCode::PostingFailed : ExitCode::Normal;
}

}  // namespace quorix
