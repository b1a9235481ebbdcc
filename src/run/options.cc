#include "run/options.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "common/decimal_number.h"
#include "common/node_address.h"
#include "common/text.h"
#include "host/host_config.h"
#include "platform/buffered_file.h"
#include "report/link_filter.h"
#include "run/data_file_request.h"
#include "run/history_word.h"
#include "run/long_words.h"

namespace quorix {

namespace {

constexpr OptionSpec flag(const char* name, int16_t RunSettings::*field, bool help = false) {
  return {name, OptionKind::Flag, field, nullptr, nullptr, false, ValueCheck::None, help};
}
template <auto Member>
constexpr OptionSpec text(const char* name, ValueCheck check = ValueCheck::None,
                          int16_t RunSettings::*beyondField = nullptr, bool needsValue = false) {
  return {name, OptionKind::Text, nullptr, &textField<Member>, beyondField, needsValue, check, false};
}

}  // namespace

const OptionSpec kOptionTable[] = {
    flag("edit", &RunSettings::editMode),
    text<&RunSettings::reportFileName>("f", ValueCheck::None, &RunSettings::reportFileNameCut),
    text<&RunSettings::linkText>("link", ValueCheck::Link, nullptr, true),
    flag("net", &RunSettings::netmail),
    flag("reset", &RunSettings::reset),
    flag("?", &RunSettings::showHelp, true),
    flag("h", &RunSettings::showHelp, true),
    text<&RunSettings::optionFileName>("@", ValueCheck::None, &RunSettings::optionFileNameCut),
    text<&RunSettings::subject>("subj"),
    text<&RunSettings::originText>("ol"),
    text<&RunSettings::attribLetters>("attrib", ValueCheck::AttribLetters),
    text<&RunSettings::destText>("dest", ValueCheck::Address),
    text<&RunSettings::origText>("orig", ValueCheck::Origin),
    text<&RunSettings::pktArea>("pkt", ValueCheck::AreaTag),
    {"split", OptionKind::Integer, &RunSettings::splitKb, nullptr, &RunSettings::splitKbCapped},
    flag("long", &RunSettings::longFormat),
    flag("ld", &RunSettings::lastDay),
    flag("tw", &RunSettings::thisWeek),
    flag("lw", &RunSettings::lastWeek),
    flag("tm", &RunSettings::thisMonth),
    flag("lm", &RunSettings::lastMonth),
    flag("ty", &RunSettings::thisYear),
    flag("ly", &RunSettings::lastYear),
    flag("e", &RunSettings::includeEmpty),
    flag("eonly", &RunSettings::onlyEmpty),
    flag("all", &RunSettings::allValues),
    // Today is the period when no other is given: -td, which the usage text
    // names, is a known word that changes nothing.
    flag("td", &RunSettings::today),
    {nullptr, OptionKind::Flag},
};

namespace {

bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Why an address is refused, for its line.
const char* addressFault(AddressRead read) {
  return read == AddressRead::PartOutOfRange ? "an address part above 65535"
                                             : "not an address of the form zone:net/node.point";
}

// Why a Text row's value may not be applied; empty when it may.
std::string refusal(ValueCheck check, std::string_view value) {
  NodeAddress address;
  switch (check) {
    case ValueCheck::None: return {};
    case ValueCheck::Link: {
      if (value.find(':') == std::string_view::npos || classifyLinkText(value)) return {};
      return addressFault(readAddress(value, address));
    }
    case ValueCheck::Address: {
      const AddressRead read = readAddress(value, address);
      return read == AddressRead::Accepted ? std::string() : addressFault(read);
    }
    case ValueCheck::Origin: {
      if (value.find(':') != std::string_view::npos) return refusal(ValueCheck::Address, value);
      int64_t aka = 0;
      const NumberFault fault = readDecimal(value, {0, kAddressTableEntries - 1, true, true}, aka);
      if (fault == NumberFault::None) return {};
      return fault == NumberFault::OutOfRange ? "an AKA number above 49 or below 0"
                                              : "neither an AKA number nor an address";
    }
    case ValueCheck::AttribLetters:
      for (char c : value) {
        if (std::string_view("cidhk").find(foldLetter(c)) == std::string_view::npos) {
          return "attribute letters are c, i, d, h and k";
        }
      }
      return {};
    case ValueCheck::AreaTag:
      for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return "an area tag holds no blank or control byte";
      }
      return {};
  }
  return {};
}

// The number of -split: decimal as the options read it (leading blanks and
// a sign), formed in 32 bits. Beyond 32 bits it is refused, and on the
// command line the scan ends there; above 32767 it is held at 32767 and the
// run says so; below -32768 it is -32768, which never splits either.
void applyInteger(const OptionSpec& row, std::string_view value, RunSettings& settings, InputEntry& entry) {
  const RunSettings defaults;
  int64_t number = 0;
  if (!value.empty()) {
    const NumberFault fault = readDecimal(value, {INT32_MIN, INT32_MAX, true, true}, number);
    if (fault != NumberFault::None) {
      entry.reason = fault == NumberFault::OutOfRange ? InputReason::OutOfRange : InputReason::ValueRefused;
      entry.detail = numberFaultText(fault);
      settings.*row.number = defaults.*row.number;
      if (row.beyondField != nullptr) settings.*row.beyondField = 0;
      return;
    }
  }
  settings.*row.number = static_cast<int16_t>(std::clamp<int64_t>(number, INT16_MIN, INT16_MAX));
  if (row.beyondField != nullptr) settings.*row.beyondField = number > INT16_MAX ? 1 : 0;
}

// A Text row's value: applied when it fits its field and its reader takes
// it; otherwise the field is left at its default, so a refused value never
// stands in for the one given, nor an earlier word's for it.
void applyText(const OptionSpec& row, std::string_view value, RunSettings& settings, InputEntry& entry) {
  const std::span<char> field = row.text(settings);
  const size_t maxLength = field.size() - 1;
  std::string why;
  if (value.empty() && row.needsValue) {
    entry.reason = InputReason::WithoutValue;
  } else if (value.size() > maxLength) {
    entry.reason = InputReason::TooLong;
  } else if (why = refusal(row.check, value); !why.empty()) {
    entry.reason = InputReason::ValueRefused;
    entry.detail = std::move(why);
  }
  if (row.beyondField != nullptr) settings.*row.beyondField = entry.reason == InputReason::TooLong ? 1 : 0;
  if (entry.applied()) {
    copyBounded(field.data(), maxLength, value);
    return;
  }
  RunSettings defaults;
  const std::span<char> initial = row.text(defaults);
  copyBounded(field.data(), maxLength, std::string_view(initial.data()));
}

bool holdsOptionWord(std::string_view word, const OptionSpec* table);

// Applies one option word (its first character the switch character) to
// every row it matches, and says in `entry` what became of it. An option
// file's help and -@ words are accounted for and change nothing.
void applyOptionWord(std::string_view word, RunSettings& settings, const OptionSpec* table, bool inFile,
                     InputEntry& entry) {
  const std::vector<OptionMatch> matches = matchOptionRows(word, table);
  if (matches.empty()) {
    entry.reason = InputReason::UnknownOption;
    return;
  }
  for (const OptionMatch& match : matches) {
    const OptionSpec& row = *match.row;
    if (inFile && row.help) {
      entry.reason = InputReason::NoEffectInFile;
      continue;
    }
    if (inFile && row.text == &textField<&RunSettings::optionFileName>) {
      entry.reason = InputReason::FileNotFollowed;
      continue;
    }
    InputEntry outcome;
    switch (row.kind) {
      case OptionKind::Flag:
        settings.*row.number = 1;
        // A flag takes any text behind its name (-netmail), but not another
        // option glued to it, a blank forgotten: in -reset-link2:240/5 the
        // selection would be dropped and every node reset. The flag stays
        // set and the word is not applied, which cancels a reset. (A help
        // word with text behind is named as misread instead.)
        if (!row.help && holdsOptionWord(match.value, table)) {
          outcome.reason = InputReason::ValueRefused;
          outcome.detail = "the text behind " + std::string(1, word[0]) + row.name +
                           " holds another option, which is not applied: a blank stands between two options";
        }
        break;
      case OptionKind::Text:
        outcome.field = row.name;
        applyText(row, match.value, settings, outcome);
        break;
      case OptionKind::Integer:
        outcome.field = row.name;
        applyInteger(row, match.value, settings, outcome);
        break;
    }
    if (!outcome.field.empty()) entry.field = outcome.field;
    // The first reason a word is not applied is the one told.
    if (entry.applied() && !outcome.applied()) {
      entry.reason = outcome.reason;
      entry.detail = std::move(outcome.detail);
    }
  }
}

// A word of two dashes that quorix does not know: unknown, which ends the
// run; one that differs from a known word in case only is told which.
void refuseLongWord(std::string_view word, InputEntry& entry) {
  entry.reason = InputReason::UnknownOption;
  if (const LongWord* near = findLongWordIgnoringCase(word); near != nullptr) {
    entry.detail = "the words of two dashes are lower case: " + std::string(near->word);
  }
}

// A word of two dashes that the system's code page cannot hold (Windows):
// a data word names a file that cannot be written by that name, which
// fails the run as a refused data file does; any other is unknown, and
// ends the run as a mistyped one does. Neither is merely not applied.
void refuseAlteredLongWord(std::string_view word, InputEntry& entry) {
  if (const std::optional<DataFileRequest> request = readDataFileWord(word)) {
    entry.field = request->field;
    entry.reason = InputReason::DataNameDoubt;
  } else {
    entry.reason = InputReason::UnknownOption;
  }
  entry.detail = kAlteredWord;
}

// A piece's text: up to a NUL, which ends it.
std::string_view textOf(std::string_view piece) { return piece.substr(0, std::min(piece.size(), piece.find('\0'))); }

// Whether a piece's text holds more than blanks.
bool hasText(std::string_view piece) {
  const std::string_view text = textOf(piece);
  return std::find_if(text.begin(), text.end(), [](char c) { return !isCSpace(c); }) != text.end();
}

// Whether what follows a word, behind its blanks, is a comment: a ";" and
// what stands behind it, as a comment line begins. A data file's name ends
// at the blank before it ("--csv=nodes.csv ; for the spreadsheet").
bool commentFollows(std::string_view rest) {
  const size_t at = rest.find_first_not_of(" \t\v\f\r\n");
  return at != std::string_view::npos && at > 0 && rest[at] == ';';
}

// The words of a line's text, split at blanks; each with its end.
struct LineWord {
  std::string_view text;
  size_t end;
};
std::vector<LineWord> lineWords(std::string_view line) {
  std::vector<LineWord> words;
  size_t i = 0;
  for (;;) {
    while (i < line.size() && isCSpace(line[i])) ++i;
    if (i == line.size()) return words;
    const size_t start = i;
    while (i < line.size() && !isCSpace(line[i])) ++i;
    words.push_back({line.substr(start, i - start), i});
  }
}

// Whether a word holds an option word at any of its switch characters:
// "-link2:240/5" itself, but also ";-link2:240/5", "#/link2:240/5" and
// "rem-link2:240/5". On a comment line, or behind a line's option, such a
// word is not applied, and it is accounted for: a -link commented out, or
// glued to a stray character, would otherwise leave a reset without its
// selection. Inside a word, behind a letter or digit, an option of one
// letter does not count: "re-enter" and "well-hidden" are words of a note.
bool holdsOptionWord(std::string_view word, const OptionSpec* table) {
  for (size_t at = 0; at < word.size(); ++at) {
    if (word[at] != '-' && word[at] != '/') continue;
    const std::string_view rest = word.substr(at);
    if (isDataFileWord(rest) || isHistoryWord(rest) || rest == kNoHistoryWord) return true;
    const unsigned char before = at == 0 ? ' ' : static_cast<unsigned char>(word[at - 1]);
    const bool insideWord = std::isalnum(before) != 0;
    for (const OptionMatch& match : matchOptionRows(rest, table)) {
      if (!insideWord || std::string_view(match.row->name).size() > 1) return true;
    }
  }
  return false;
}

// An option word on a line where it is not applied: one behind the first
// word, or on a comment line. Behind an option every word that begins with
// a switch character counts, as it would be taken for an option.
bool accountsAsOption(std::string_view word, const OptionSpec* table, bool commentLine) {
  if (!commentLine && isOptionWord(word)) return true;
  return holdsOptionWord(word, table);
}

// One piece of an option file as the reader holds it: the piece, the one
// read after it, and where it stands.
struct OptionPiece {
  // Lines are taken in pieces of at most 248 characters, as a line buffer
  // of 249 bytes reads them; each piece is a line of its own.
  static constexpr size_t kMax = 248;

  const std::string& text;
  const std::string& next;  // read ahead: tells whether a full piece was all of its line
  const std::string& fileName;
  size_t lineNumber = 1;
  bool tailOfLine = false;  // the piece goes on with the text of the last one's line

  // The text of the piece: a NUL ends it.
  std::string_view line() const { return textOf(text); }
  // The line's text goes on in the next piece (more than blanks and its end).
  bool textGoesOn() const { return text.size() == kMax && text.back() != '\n' && hasText(next); }
  // The next piece goes on with a word the piece's end cuts.
  bool wordGoesOn() const { return text.size() == kMax && !next.empty() && !isCSpace(next[0]); }
  // The first word of the next piece, where it goes on with a word the
  // piece's end cuts.
  std::string_view nextWordStart() const {
    const std::string_view rest = textOf(next);
    return rest.substr(
        0, std::min(rest.size(), static_cast<size_t>(std::find_if(rest.begin(), rest.end(), isCSpace) - rest.begin())));
  }
  InputEntry entryFor(std::string_view word) const {
    InputEntry entry;
    entry.word = std::string(word);
    entry.file = fileName;
    entry.line = lineNumber;
    return entry;
  }
};

// Accounts for the option words of the piece that are not applied: every
// word of a comment line, the words behind the first one otherwise. They
// are looked for in the whole piece, a NUL taken out: what stands behind
// it ("; note\0 -link2:240/5") or is split by it ("-li\0nk2:240/5") is not
// applied, and accounted for.
void accountWordsNotApplied(const OptionPiece& piece, bool commentLine, const OptionSpec* table,
                            InputAccount& account) {
  auto withoutNuls = [](std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    return text;
  };
  const std::string whole = withoutNuls(piece.text);
  const std::vector<LineWord> wholeWords = lineWords(whole);
  for (size_t w = commentLine ? 0 : 1; w < wholeWords.size(); ++w) {
    // A word that the piece's end cuts is judged whole, with what the
    // next piece goes on with: "/" and "link2:240/5" are "/link2:240/5".
    std::string word(wholeWords[w].text);
    if (wholeWords[w].end == whole.size() && piece.wordGoesOn()) {
      const std::string rest = withoutNuls(piece.next);
      if (!rest.empty() && !isCSpace(rest[0])) word.append(lineWords(rest).front().text);
    }
    if (!accountsAsOption(word, table, commentLine)) continue;
    InputEntry entry = piece.entryFor(word);
    entry.reason = commentLine ? InputReason::CommentLine : InputReason::SecondWord;
    account.add(std::move(entry));
  }
}

// Applies the first word of an option line, or accounts for why it is not
// applied: a data file's name that may be cut or blank-split, a word that
// a NUL or the piece's end cuts short.
void applyFirstWord(const OptionPiece& piece, const LineWord& first, RunSettings& settings, const OptionSpec* table,
                    InputAccount& account) {
  const std::string_view line = piece.line();
  const std::string_view word = first.text;
  const size_t end = first.end;
  InputEntry entry = piece.entryFor(word);
  // Cut short: a NUL ends the word, or the piece does and the next
  // goes on with it. What stood behind is not in the value.
  const bool cutByNul = end == line.size() && line.size() < piece.text.size();
  const bool cutByPiece = end == OptionPiece::kMax && piece.wordGoesOn();
  if (const std::optional<DataFileRequest> request = readDataFileWord(word)) {
    entry.field = request->field;
    if (piece.tailOfLine || (piece.textGoesOn() && end == line.size())) {
      entry.reason = InputReason::DataNameDoubt;
      entry.detail =
          "the line is longer than 248 characters, so the name may be cut; a data file needs a "
          "shorter line";
    } else if (piece.textGoesOn() || (hasText(line.substr(end)) && !commentFollows(line.substr(end))) || cutByNul) {
      entry.reason = InputReason::DataNameDoubt;
      entry.detail =
          "the name ends at a blank and the line goes on; a data file's name holds no blank and "
          "stands alone on its line";
    }
  } else if (isHistoryWord(word) && !cutByNul && !cutByPiece) {
    accountHistoryWord(word, entry);
  } else if (cutByNul || cutByPiece) {
    // A word of two dashes, whole or as the next piece goes on with it
    // ("--" and "json=x.json"), may have been a data word or a typo: it
    // is refused as an unknown one, not dropped while the run goes on.
    const std::string whole = std::string(word) + (cutByPiece ? std::string(piece.nextWordStart()) : std::string());
    entry.reason = isLongWord(whole) ? InputReason::LongWordCut : InputReason::WordCut;
    // The field it would have given is decided by it all the same: a
    // cut -link stands in for no earlier one.
    for (const OptionMatch& match : matchOptionRows(word, table)) {
      if (match.row->kind != OptionKind::Flag) entry.field = match.row->name;
    }
  } else if (word == kNoHistoryWord) {
    settings.noHistory = 1;  // a flag: given twice, it is set all the same
  } else if (isLongWord(word)) {
    // --help and --version do nothing here; a word of two dashes quorix
    // does not know is refused, as on the command line.
    if (findLongWord(word) != nullptr) {
      entry.reason = InputReason::NoEffectInFile;
    } else {
      refuseLongWord(word, entry);
    }
  } else {
    applyOptionWord(word, settings, table, true, entry);
  }
  account.add(std::move(entry));
}

// Applies the lines of an open option file and accounts for their option
// words. A read that fails stops it with that failure.
Status applyOptionLines(BufferedFile& file, const std::string& fileName, RunSettings& settings, const OptionSpec* table,
                        InputAccount& account) {
  std::string text;
  std::string next;
  Status read = file.readPiece(OptionPiece::kMax, text);
  OptionPiece piece{text, next, fileName};
  // A byte order mark, as editors on Windows begin a UTF-8 file with, is
  // no part of the first line's word: it is read as blanks, so the piece
  // keeps its length.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (read.ok() && std::string_view(text).substr(0, 3) == kByteOrderMark) text.replace(0, 3, "   ");
  for (;;) {
    if (!read.ok()) return read;
    if (text.empty()) return {};
    read = file.readPiece(OptionPiece::kMax, next);
    const std::vector<LineWord> words = lineWords(piece.line());
    const bool commentLine = words.empty() || !isOptionWord(words[0].text);
    accountWordsNotApplied(piece, commentLine, table, account);
    if (!commentLine) applyFirstWord(piece, words[0], settings, table, account);
    if (text.back() == '\n') ++piece.lineNumber;
    piece.tailOfLine = piece.textGoesOn();
    text.swap(next);
  }
}

}  // namespace

std::vector<OptionMatch> matchOptionRows(std::string_view word, const OptionSpec* table) {
  std::vector<OptionMatch> matches;
  if (!isOptionWord(word)) return matches;
  const std::string_view body = word.substr(1);
  for (const OptionSpec* row = table; row->name != nullptr; ++row) {
    const std::string_view name(row->name);
    if (startsWithIgnoringCase(body, name)) matches.push_back({row, body.substr(name.size())});
  }
  return matches;
}

bool hasWholeWord(const std::vector<std::string>& args, std::string_view word) {
  return std::find(args.begin() + std::min<size_t>(1, args.size()), args.end(), word) != args.end();
}

size_t parseCommandLine(const std::vector<std::string>& args, RunSettings& settings, const OptionSpec* table,
                        InputAccount& account, const std::vector<bool>& altered) {
  size_t stop = 0;  // the index at which the scan ended; 0 while it goes on
  std::string why;  // why the words behind are not applied
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& word = args[i];
    InputEntry entry;
    entry.word = word;
    const bool wordAltered = i < altered.size() && altered[i];
    const std::optional<DataFileRequest> request = wordAltered ? std::nullopt : readDataFileWord(word);
    if (request) {
      // The data file words apply wherever they stand, as --help does.
      entry.field = request->field;
    } else if (!wordAltered && word == kNoHistoryWord) {
      settings.noHistory = 1;  // a flag: given twice, it is set all the same
    } else if (!wordAltered && isHistoryWord(word)) {
      // So do the history words.
      accountHistoryWord(word, entry);
    } else if (isLongWord(word) && wordAltered) {
      refuseAlteredLongWord(word, entry);
    } else if (isLongWord(word) && findLongWord(word) == nullptr) {
      // A word of two dashes that quorix does not know, wherever it
      // stands: the run refuses it (a mistyped data word would write
      // nothing), so it is never merely behind the end of the scan.
      refuseLongWord(word, entry);
    } else if (stop == 0 && !isOptionWord(word)) {
      stop = i;
      // A value written apart from its option (-pkt TRAFFIC) is the usual
      // cause: the hint shows the two joined when the word before is a
      // text option given without its value.
      why = "a value stands right behind its option: -pktTRAFFIC";
      for (const OptionMatch& match : matchOptionRows(i > 1 ? args[i - 1] : std::string(), table)) {
        if (match.row->kind == OptionKind::Text && match.value.empty()) {
          why = "a value stands right behind its option: " + args[i - 1] + word;
        }
      }
      entry.reason = InputReason::AfterScanEnd;
      entry.detail = why;
    } else if (stop != 0) {
      entry.reason = InputReason::AfterScanEnd;
      entry.detail = why;
    } else if (wordAltered) {
      // Another word than the one typed: '?' or a look-alike stands for a
      // character (a '*' for U+FF0A would select every node).
      entry.reason = InputReason::ValueRefused;
      entry.detail = kAlteredWord;
    } else if (!isLongWord(word)) {
      // (The known words of two dashes are whole words of their own:
      // --help and --version end the run before anything else is done.)
      applyOptionWord(word, settings, table, false, entry);
      if (entry.reason == InputReason::OutOfRange) {
        stop = i;
        why = "the scan ended at " + word + ", a number out of range";
      }
    }
    account.add(std::move(entry));
  }
  return stop == 0 ? args.size() : stop;
}

std::optional<MisreadHelpWord> findMisreadHelpWord(const InputAccount& account, const OptionSpec* table) {
  for (const InputEntry& entry : account.entries()) {
    if (!entry.file.empty() || !entry.applied()) continue;
    for (const OptionMatch& match : matchOptionRows(entry.word, table)) {
      // -h and -? alone, and -help, ask for the usage text; other text
      // behind them is another word that the prefix rule took for one.
      if (!match.row->help || match.value.empty() || equalsIgnoringCase(match.value, "elp")) continue;
      return MisreadHelpWord{entry.word, std::string("-") + match.row->name};
    }
  }
  return std::nullopt;
}

Status parseOptionFile(Env& env, const std::string& fileName, RunSettings& settings, const OptionSpec* table,
                       InputAccount& account) {
  std::unique_ptr<File> file;
  Status opened = env.open(fileName, OpenMode::Read, Share::DenyWrite, file);
  if (!opened.ok()) return opened;
  // A device or pipe has no end to read to (/dev/zero, a FIFO).
  if (!file->regular()) return Status::failure(fileName, File::kNotRegularText);
  BufferedFile stream(std::move(file), textLineEnds());
  // A file that fails part way is not used at all, as one that cannot be
  // opened: its options go in only when it was read to its end.
  RunSettings read = settings;
  InputAccount readAccount = account;
  Status status = applyOptionLines(stream, fileName, read, table, readAccount);
  if (!status.ok()) return status;
  // Only read, and read to its end: closing it loses nothing.
  stream.close().ignore();
  settings = read;
  account = std::move(readAccount);
  return {};
}

void readNamedOptionFile(Env& env, RunSettings& settings, const OptionSpec* table, InputAccount& account) {
  const InputEntry* named = account.decider("@");
  if (named == nullptr || !named->applied() || settings.optionFileName[0] == '\0') return;
  const size_t index = static_cast<size_t>(named - account.entries().data());
  Status read = parseOptionFile(env, settings.optionFileName, settings, table, account);
  if (read.ok()) return;
  InputEntry& entry = account.at(index);
  entry.reason = InputReason::FileUnread;
  entry.detail = read.line();
}

}  // namespace quorix
