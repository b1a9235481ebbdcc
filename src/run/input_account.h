// The account of every input a run was given: each word of the command
// line, each option file named (read or not), each word of an option
// file's lines that is an option word. The option parsers fill it as they
// go; every entry is applied, or not applied with its reason. Nothing else
// decides what was applied: a reset runs only when every entry was (one
// check of the account), and a report names every entry that was not, so
// no input is dropped in silence - and an input that a new rule forgets to
// account for shows up here as not applied instead of slipping past.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorix {

enum class InputReason {
  Applied,
  UnknownOption,    // matches no option
  AfterScanEnd,     // behind the word that ended the command line's scan
  OutOfRange,       // a number beyond its field; on the command line it ends the scan
  Overridden,       // a later word gives the same field
  TooLong,          // the value is longer than its field
  WithoutValue,     // an option that needs a value, given none
  ValueRefused,     // the value's reader refuses it (an address part past 16 bits, text behind a number ...)
  WordCut,          // an option file's word that its line's piece or a NUL cut short
  LongWordCut,      // such a word of two dashes: what it was cannot be told, so the run is refused
  SecondWord,       // an option word behind the first on its line: one option a line
  CommentLine,      // an option word on a comment line
  NoEffectInFile,   // a help word, which has no effect in an option file
  FileNotFollowed,  // an option file's -@: no further option file is read
  FileUnread,       // the option file the word names could not be read
  DataNameDoubt,    // a data file's name that its line may have cut or ended at a blank
};

struct InputEntry {
  std::string word;  // as given
  std::string file;  // the option file it stands in; empty for the command line
  size_t line = 0;   // its line there, from 1
  InputReason reason = InputReason::Applied;
  // What the reason tells of: the value's fault, the later word, the
  // option name, the file's failure line.
  std::string detail;
  // The field the word decides ("subj", "--csv"); empty for a word that
  // decides none (a flag, a word not applied before it reached a field).
  // Of the words that decide a field, the last one wins.
  std::string field;
  bool applied() const { return reason == InputReason::Applied; }
};

class InputAccount {
 public:
  // Adds an entry; its index.
  size_t add(InputEntry entry);
  InputEntry& at(size_t index) { return entries_[index]; }
  // Every applied entry that a later entry of the same field overrides is
  // marked so, with the later word as its detail. Called once all input
  // is in.
  void settle();

  const std::vector<InputEntry>& entries() const { return entries_; }
  // True when every entry was applied.
  bool allApplied() const;
  // The last entry that decides `field`; none when no word gives it.
  const InputEntry* decider(std::string_view field) const;

 private:
  std::vector<InputEntry> entries_;
};

}  // namespace quorix
