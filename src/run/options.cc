#include "run/options.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "common/text.h"
#include "platform/buffered_file.h"
#include "run/data_files.h"

namespace quorix {

namespace {

constexpr OptionSpec flag(const char* name, int16_t RunSettings::*field) {
  return {name, OptionKind::Flag, field, nullptr, nullptr, false};
}
template <auto Member>
constexpr OptionSpec text(const char* name, int16_t RunSettings::*beyondField = nullptr, bool needsValue = false) {
  return {name, OptionKind::Text, nullptr, &textField<Member>, beyondField, needsValue};
}

}  // namespace

const OptionSpec kOptionTable[] = {
    flag("edit", &RunSettings::editMode),
    text<&RunSettings::reportFileName>("f", &RunSettings::reportFileNameCut),
    text<&RunSettings::linkText>("link", nullptr, true),
    flag("net", &RunSettings::netmail),
    flag("reset", &RunSettings::reset),
    flag("?", &RunSettings::showHelp),
    flag("h", &RunSettings::showHelp),
    text<&RunSettings::optionFileName>("@", &RunSettings::optionFileNameCut),
    text<&RunSettings::subject>("subj"),
    text<&RunSettings::originText>("ol"),
    text<&RunSettings::attribLetters>("attrib"),
    text<&RunSettings::destText>("dest"),
    text<&RunSettings::origText>("orig"),
    text<&RunSettings::pktArea>("pkt"),
    {"split", OptionKind::Integer, &RunSettings::splitKb, nullptr, &RunSettings::splitKbCapped, false},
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
    {nullptr, OptionKind::Flag},
};

namespace {

bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

int32_t parseLeadingInteger(std::string_view text, bool& overflow) {
  overflow = false;
  size_t i = 0;
  while (i < text.size() && isCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                 : std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (!overflow) {
      value = value * 10 + (text[i] - '0');
      if (value > limit) {
        value = limit;
        overflow = true;
      }
    }
  }
  return static_cast<int32_t>(negative ? -value : value);
}

namespace {

// Applies one word (its first character is the switch character) to every
// matching row. True when a number conversion overflowed; with
// `stopAtOverflow` no later row is applied then.
bool applyOptionWord(std::string_view word, RunSettings& settings, const OptionSpec* table,
                     bool stopAtOverflow) {
  bool overflowed = false;
  for (const OptionMatch& match : matchOptionRows(word, table)) {
    const OptionSpec& row = *match.row;
    const std::string_view value = match.value;
    bool beyond = false;
    switch (row.kind) {
      case OptionKind::Flag:
        settings.*row.number = 1;
        break;
      case OptionKind::Text: {
        const std::span<char> field = row.text(settings);
        const size_t maxLength = field.size() - 1;
        copyBounded(field.data(), maxLength, value);
        beyond = value.size() > maxLength;
        break;
      }
      case OptionKind::Integer: {
        bool overflow = false;
        const int32_t number = parseLeadingInteger(value, overflow);
        // Beyond the 16-bit range a number is held at its end, never
        // wrapped: -split65536 would be 0, a part per line. A negative
        // number stays negative (never split).
        settings.*row.number = static_cast<int16_t>(std::clamp<int32_t>(number, INT16_MIN, INT16_MAX));
        beyond = number > INT16_MAX;
        if (overflow) overflowed = true;
        break;
      }
    }
    if (row.beyondField != nullptr) settings.*row.beyondField = beyond ? 1 : 0;
    if (overflowed && stopAtOverflow) return true;
  }
  return overflowed;
}

// A piece's text: up to a NUL, which ends it.
std::string_view textOf(std::string_view piece) { return piece.substr(0, std::min(piece.size(), piece.find('\0'))); }

// Whether a piece's text holds more than blanks.
bool hasText(std::string_view piece) {
  const std::string_view text = textOf(piece);
  return std::find_if(text.begin(), text.end(), [](char c) { return !isCSpace(c); }) != text.end();
}

// Applies the lines of an open option file; what its words were goes into
// `taken` (a line without an option word is a comment). A read that fails
// stops it with that failure.
Status applyOptionLines(BufferedFile& file, RunSettings& settings, const OptionSpec* table,
                        OptionFileWords& taken) {
  // Lines are taken in pieces of at most 248 characters, as a line buffer
  // of 249 bytes reads them; each piece is a line of its own. A NUL ends
  // the text of a piece. The piece after is read ahead: it tells whether
  // a full piece was all of its line.
  constexpr size_t kPieceMax = 248;
  std::string piece;
  std::string next;
  Status read = file.readPiece(kPieceMax, piece);
  bool tailOfLine = false;  // the piece goes on with the text of the last one's line
  for (;;) {
    if (!read.ok()) return read;
    if (piece.empty()) return {};
    read = file.readPiece(kPieceMax, next);
    // The line's text goes on in the next piece (more than blanks and its end).
    const bool textGoesOn = piece.size() == kPieceMax && piece.back() != '\n' && hasText(next);
    std::string_view line = textOf(piece);
    size_t start = 0;
    while (start < line.size() && isCSpace(line[start])) ++start;
    size_t end = start;
    while (end < line.size() && !isCSpace(line[end])) ++end;
    std::string_view word = line.substr(start, end - start);
    if (isOptionWord(word)) {
      if (isDataFileWord(word)) {
        if (tailOfLine || (textGoesOn && end == line.size())) {
          taken.dataDoubts.push_back({taken.words.size(), "the line is longer than 248 characters, so the name "
                                                          "may be cut; a data file needs a shorter line"});
        } else if (textGoesOn || hasText(line.substr(end))) {
          taken.dataDoubts.push_back({taken.words.size(), "the name ends at a blank and the line goes on; a data "
                                                          "file's name holds no blank and stands alone on its line"});
        }
      }
      taken.words.emplace_back(word);
      // Cut short: a NUL ends the word, or the piece does and the next
      // goes on with it. What stood behind is not in the value applied.
      const bool cutByNul = end == line.size() && line.size() < piece.size();
      const bool cutByPiece = end == kPieceMax && !next.empty() && !isCSpace(next[0]);
      if (cutByNul || cutByPiece) taken.cut.emplace_back(word);
      applyOptionWord(word, settings, table, false);
    }
    tailOfLine = textGoesOn;
    piece.swap(next);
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

size_t parseCommandLine(const std::vector<std::string>& args, RunSettings& settings,
                        const OptionSpec* table) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (!isOptionWord(word)) return i;
    if (applyOptionWord(word, settings, table, true)) return i;
  }
  return args.size();
}

UnappliedWords unappliedWords(const std::vector<std::string>& args, size_t stop, const OptionSpec* table) {
  if (stop == 0 || stop >= args.size()) return {};
  // A word that is not an option ends the scan, and is dropped with all
  // behind it (as the first argument it shows the usage text instead); an
  // option whose number overflowed ends it too, and only the words behind
  // it are dropped. The data-file words apply wherever they stand, so they
  // are not among the dropped.
  const bool overflowStop = isOptionWord(args[stop]);
  if (!overflowStop && stop == 1) return {};
  UnappliedWords unapplied;
  for (size_t i = overflowStop ? stop + 1 : stop; i < args.size(); ++i) {
    if (!isDataFileWord(args[i])) unapplied.words.push_back(args[i]);
  }
  if (unapplied.words.empty()) return {};
  if (overflowStop) {
    unapplied.endedAt = args[stop];
    return unapplied;
  }
  unapplied.example = "-pktTRAFFIC";
  const std::string& before = args[stop - 1];
  for (const OptionMatch& match : matchOptionRows(before, table)) {
    if (match.row->kind == OptionKind::Text && match.value.empty()) unapplied.example = before + args[stop];
  }
  return unapplied;
}

Status parseOptionFile(Env& env, const std::string& fileName, RunSettings& settings, const OptionSpec* table,
                       OptionFileWords* taken) {
  OpenResult opened = env.open(fileName, OpenMode::Read, Share::DenyWrite);
  if (!opened.file) return opened.status;
  // A device or pipe has no end to read to (/dev/zero, a FIFO).
  if (!opened.file->regular()) return Status::failure(fileName, File::kNotRegularText);
  BufferedFile stream(std::move(opened.file), textLineEnds());
  // A file that fails part way is not used at all, as one that cannot be
  // opened: its options go in only when it was read to its end.
  RunSettings read = settings;
  OptionFileWords readWords;
  Status status = applyOptionLines(stream, read, table, readWords);
  if (!status.ok()) return status;
  // Only read, and read to its end: closing it loses nothing.
  stream.close().ignore();
  settings = read;
  if (taken != nullptr) *taken = std::move(readWords);
  return {};
}

std::vector<std::string_view> appliedWords(const GivenWords& given) {
  std::vector<std::string_view> words;
  const size_t applied = std::min(given.commandLineApplied, given.commandLine.size());
  words.assign(given.commandLine.begin(), given.commandLine.begin() + static_cast<std::ptrdiff_t>(applied));
  words.insert(words.end(), given.optionFile.words.begin(), given.optionFile.words.end());
  return words;
}

std::optional<std::string_view> givenValue(const GivenWords& given, TextField field, const OptionSpec* table) {
  std::optional<std::string_view> value;
  for (std::string_view word : appliedWords(given)) {
    for (const OptionMatch& match : matchOptionRows(word, table)) {
      if (match.row->text == field) value = match.value;
    }
  }
  return value;
}

std::vector<ResetDoubt> resetDoubts(const GivenWords& given, const OptionSpec* table) {
  std::vector<ResetDoubt> lines;
  auto judge = [&lines, table](const std::string& word) {
    if (isDataFileWord(word)) return;  // known words; a reset writes no data file
    const std::vector<OptionMatch> matches = matchOptionRows(word, table);
    if (matches.empty()) lines.push_back({ResetDoubt::Kind::UnknownOption, word});
    for (const OptionMatch& match : matches) {
      if (match.row->guardNeedsValue && match.value.empty()) {
        lines.push_back({ResetDoubt::Kind::WithoutValue, std::string(match.row->name)});
      }
    }
  };
  const std::vector<std::string>& commandLine = given.commandLine;
  for (size_t i = 0; i < commandLine.size(); ++i) {
    const std::string& word = commandLine[i];
    if (i < given.commandLineApplied) {
      judge(word);
    } else if (i == given.commandLineApplied) {
      // The word that ended the scan: one that is not an option, or one
      // whose number overflowed (the rows behind its number not applied).
      if (isOptionWord(word)) {
        lines.push_back({ResetDoubt::Kind::OutOfRange, word});
      } else {
        judge(word);
      }
    } else {
      lines.push_back({ResetDoubt::Kind::NotApplied, word});
    }
  }
  for (const std::string& word : given.optionFile.words) judge(word);
  // A word of the option file cut short by its line's 248-character pieces
  // or by a NUL: what was applied is another value (2:240/5 of 2:240/5.1,
  // * of *Quiet*) than the one written.
  for (const std::string& word : given.optionFile.cut) lines.push_back({ResetDoubt::Kind::WordCut, word});
  return lines;
}

}  // namespace quorix
