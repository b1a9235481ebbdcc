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

void RunReporter::unappliedWords(const UnappliedWords& unapplied) {
  if (unapplied.words.empty()) return;
  std::string line = "quorix: not applied:";
  for (const std::string& word : unapplied.words) line += " " + word;
  if (!unapplied.endedAt.empty()) {
    line += " (the scan ended at " + unapplied.endedAt + ", a number out of range)\n";
  } else {
    line += " (a value stands right behind its option: " + unapplied.example + ")\n";
  }
  console_.err(line);
}

void RunReporter::fileFailed(const Status& failure) { console_.err(failure.line()); }

ExitCode RunReporter::hostFileFailed(const Status& failure) {
  console_.err(failure.line());
  return ExitCode::HostFileFailed;
}

// The run goes on, but the sysop learns why it finds no directory.
void RunReporter::shortConfig(const std::string& path, size_t filled) {
  console_.err(Status::failure(path, std::to_string(filled) + " bytes, shorter than the " +
                                         std::to_string(kConfigImageSize) + " of a configuration; the rest read as zero")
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

void RunReporter::linkTooLong(std::string_view value) { console_.out("-link too long: " + std::string(value) + "\n"); }

void RunReporter::invalidLink() { console_.out("invalid link address specified. ignored.\n"); }

void RunReporter::resetDoubt(const ResetDoubt& doubt) {
  switch (doubt.kind) {
    case ResetDoubt::Kind::UnknownOption: console_.out("unknown option " + doubt.word + "\n"); return;
    case ResetDoubt::Kind::WithoutValue: console_.out("-" + doubt.word + " without a value\n"); return;
    case ResetDoubt::Kind::OutOfRange: console_.out("number out of range: " + doubt.word + "\n"); return;
    case ResetDoubt::Kind::NotApplied: console_.out("not applied: " + doubt.word + "\n"); return;
    case ResetDoubt::Kind::WordCut: console_.out("option word cut: " + doubt.word + "\n"); return;
  }
}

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

void RunReporter::netmailLockNotUsed(const Status& why) {
  console_.err(Status::failure(why.path(), why.text() + ", not used as the netmail lock").line());
}

void RunReporter::temporariesLeftWithoutLocks(const std::string& directory) {
  if (sweepLeftTold_) return;  // once a run
  sweepLeftTold_ = true;
  console_.err(Status::failure(directory, "no locks on this file system: temporary files of other runs (.quorix-*.tmp) "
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
