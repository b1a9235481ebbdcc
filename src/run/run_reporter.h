// Every console and error line a run of quorix prints, and the exit code
// each ending gives: the run driver (and main, for the program file's
// check) tells the reporter what happened, and the reporter alone writes
// to the console. The lower layers print nothing: they return a Status or
// a result, or tell their moments through the small interfaces this class
// implements (a posting's progress, the serial book's warnings), so each
// line still comes at the moment it always did.
//
// Standard output takes the banner, the progress lines, the address
// warnings and the reset guard's lines; the error stream takes the
// "PATH: reason" lines of files that failed and the warnings of what a run
// could not use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fido/message_serial.h"
#include "fido/posting.h"
#include "platform/env.h"
#include "run/exit_code.h"
#include "run/input_account.h"

namespace quorix {

class RunReporter final : public PostingProgress, public SerialBookWarnings {
 public:
  explicit RunReporter(Console& console) : console_(console) {}

  // The program file, checked in main before the run.
  // "quorix: cannot read program file: REASON\n" (error stream).
  ExitCode programFileUnreadable(const Status& failure);
  // "quorix: program file is corrupted\n" (error stream).
  ExitCode programFileCorrupted();

  // The words of the run.
  // The screen cleared, then the usage text and, behind it, the lines of
  // the words of two dashes.
  ExitCode usage();
  // A help word with other text behind it, after the usage text:
  // "quorix: WORD was read as -h: the usage text only, nothing done"
  // (error stream); exit code 64.
  ExitCode helpWordMisread(const std::string& word, const std::string& readAs);
  // A word of two dashes that is not known, named with the inputs not
  // applied: "quorix: nothing done: ..." (error stream); exit code 64.
  ExitCode unknownLongWords();
  // Two data files asked for standard output (`words`: "--csv=- --json=-");
  // exit code 64.
  ExitCode standardOutputTwice(const std::string& words);
  // --history with what it cannot carry out: "quorix: nothing done: WORD:
  // WHY" (a history word of another value, or --history beside a reset, a
  // posting or a data file it would skip); exit code 64.
  ExitCode historyRefused(const std::string& word, const std::string& why);
  // The program's name and version.
  ExitCode version();
  // From now on the lines for standard output go to the error stream, and
  // the screen is not cleared: standard output carries a data file.
  void divertOutput() { diverted_ = true; }
  bool outputDiverted() const { return diverted_; }
  // Ends a line that the run left open on either stream ("\rcreating pkt "
  // under -edit), so the next run's lines in a log begin on a line of
  // their own. Called once, when the run ends.
  void endLines();
  // Every entry of the account that was not applied, a line each on the
  // error stream ("quorix: unknown option -lastweek", "quorix: n.opt, line
  // 3: option word cut: -li"); the words behind the end of the command
  // line's scan in one line, "quorix: not applied: WORDS (WHY)". A data
  // file's name that was not applied ends the run with 255.
  void notApplied(const InputAccount& account);
  // An option file, data file or other file the run goes on without: its
  // "PATH: reason" line (error stream).
  void fileFailed(const Status& failure);

  // The host's files.
  // "PATH: reason" of the configuration or node file; exit code 2.
  ExitCode hostFileFailed(const Status& failure);
  // A configuration shorter than its image (error stream).
  void shortConfig(const std::string& path, size_t filled);
  ExitCode wrongVersion();

  // The separators and, outside -edit, the cleared screen and the name.
  void banner(bool editMode);
  // "PATH: reason" of the report file; exit code 255.
  ExitCode reportFileFailed(const Status& failure);
  // The report file's name was not applied (too long, told already); exit
  // code 255.
  ExitCode reportFileRefused() { return ExitCode::ReportFileFailed; }
  // "creating NAME" or "appending NAME".
  void reportOpened(const std::string& name, bool append);

  // The targets of the run.
  void invalidLink();
  // A reset whose inputs were not all applied: "reset cancelled!"; exit 10.
  ExitCode resetCancelled();
  void invalidDestination();
  void invalidOrigin();
  void splitCapped();
  void reading(const std::string& nodePath);

  // The reset.
  // A -link that selects no node: nothing reset; exit code 10.
  ExitCode noNodeSelected();

  // The report.
  // The node file failed while the report was written: its line, then
  // "report incomplete!"; exit code 2.
  ExitCode reportIncomplete(const Status& readFailure);
  // A data file that could not be written; the run ends with 255.
  void dataFileFailed(const Status& failure);

  // The traffic history (--history, and the page's trends).
  // --history: the listing, code page 437 text or JSON, on standard output.
  void historyText(const std::string& text);
  void historyJson(std::string_view json);
  // --history without a history: "no traffic history yet: PATH", on
  // standard output for the text and on the error stream beside JSON, so
  // that standard output holds nothing but a document; exit code 0.
  ExitCode noHistoryYet(const std::string& path, bool json);
  // A history that cannot be read (damaged, no database, not a regular
  // file): "PATH: reason" on the error stream; exit code 2.
  ExitCode historyUnreadable(const Status& failure) { return hostFileFailed(failure); }
  // Beside JSON, a -link that cannot be read goes to the error stream.
  void invalidLinkBesideJson();
  // The page is drawn without trends: "PATH: reason; the page is drawn
  // without the history's trends" (error stream); the exit code stays.
  void trendsUnread(const Status& failure);
  // A chunk's readings of `days` (not today), and of a date that is none
  // when `undated`, were not whole and were read around.
  void historyReadAround(const std::string& path, const std::vector<int64_t>& days, bool undated);
  // The traffic history (error stream). A file at the history's names that
  // could not be used, set aside: "quorix: PATH: WHY, set aside as NAME".
  void historySetAside(const std::string& path, const std::string& why, const std::string& movedTo);
  // The run's snapshot is kept, but its close could not have the
  // history's lock: "quorix: PATH: REASON; the history's log is left for a
  // later run" (error stream).
  void historyLogLeft(const Status& why);
  // The history cannot be kept this run, which goes on without it:
  // "quorix: history not kept: PATH: REASON".
  void historyNotKept(const Status& why);
  // A reset whose figures could not be kept in the history resets
  // nothing: "quorix: reset refused: ..."; exit code 2.
  ExitCode resetRefusedWithoutHistory();
  // A standard stream that is a host file, told on the other one before
  // anything else is written: "quorix: standard output is PATH, a host
  // file: nothing done" (on the error stream), or "quorix: the error stream
  // is PATH, ..." (on standard output).
  void consoleOntoHostFile(bool standardOutput, const std::string& path);

  // The postings. "\n\rcreating netmail ", before its first message.
  void creatingNetmail() override;
  // "\n\rcreating pkt ", once the new packet is open.
  void creatingPacket() override;
  // After a netmail posting: a message or directory it could not write is
  // named by "\n\runable to write PATH\n", behind the "creating netmail"
  // line (told here when the writer ended before it).
  void netmailEnded(const PostingResult& result);
  // After a netmail posting: its unwritten message named as netmailEnded
  // does, then its failure, if any, told as postingFailed.
  void postingEnded(const PostingResult& result);
  // After an echomail posting: a packet it could not write named by
  // "\n\runable to write PATH\n" behind the "creating pkt" line (told
  // here when the writer ended before it), then its failure, if any.
  void echomailEnded(const PostingResult& result);
  // The netmail lock is not quorix's own file to write (a link, a file of
  // other names) or cannot be had: numbering goes on without it (error
  // stream).
  void netmailLockNotUsed(const Status& why) override;
  // The sweep of `directory` found temporary files it could not tell dead
  // or alive, as the file system gives no locks (error stream).
  void temporariesLeftWithoutLocks(const std::string& directory);
  // A netmail or echomail posting failed: its line; the run ends with 4.
  void postingFailed(const Status& failure);

  // The serial book (error stream), at the moment a serial is taken.
  void serialsNotRecorded(const std::string& bookPath, const Status& failure) override;
  void serialBookDamaged(const std::string& bookPath) override;

  // A reset that got to its end: done(), then "nodes reset: N".
  ExitCode resetDone(size_t nodes, bool editMode);
  // Where a missing host file was looked for: "quorix: ZUMEK is VALUE", or
  // that it is not set or empty and the current directory was taken
  // (error stream).
  void hostDirectory(const std::optional<std::string>& zumek);
  // A run that got to its end: "\ndone!\n" outside -edit, and the exit
  // code of what failed on the way (a data file: 255; a posting: 4).
  ExitCode done(bool editMode);

 private:
  // Every console line goes through these three.
  void say(std::string_view text);       // standard output, or the error stream when diverted
  void sayCp437(std::string_view text);  // the same for code page 437 text
  void tellErr(std::string_view text);   // the error stream
  void clearScreen();

  Console& console_;
  bool diverted_ = false;
  bool outLineOpen_ = false;  // the last text on the stream ended without a line end
  bool errLineOpen_ = false;
  bool netmailTold_ = false;
  bool packetTold_ = false;
  bool sweepLeftTold_ = false;
  bool postingFailed_ = false;
  bool dataFileFailed_ = false;
};

}  // namespace quorix
