#include "run/options.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "common/text.h"
#include "platform/buffered_file.h"
#include "run/data_files.h"

namespace quorix {

#define QUORIX_FIELD(name) offsetof(RunSettings, name)

const OptionSpec kOptionTable[] = {
    {"edit", OptionKind::Flag, QUORIX_FIELD(editMode), 0},
    {"f", OptionKind::Text, QUORIX_FIELD(reportFileName), kFileNameMax},
    {"link", OptionKind::Text, QUORIX_FIELD(linkText), kLinkTextMax},
    {"net", OptionKind::Flag, QUORIX_FIELD(netmail), 0},
    {"reset", OptionKind::Flag, QUORIX_FIELD(reset), 0},
    {"?", OptionKind::Flag, QUORIX_FIELD(showHelp), 0},
    {"h", OptionKind::Flag, QUORIX_FIELD(showHelp), 0},
    {"@", OptionKind::Text, QUORIX_FIELD(optionFileName), kFileNameMax},
    {"subj", OptionKind::Text, QUORIX_FIELD(subject), kSubjectMax},
    {"ol", OptionKind::Text, QUORIX_FIELD(originText), kOriginTextMax},
    {"attrib", OptionKind::Text, QUORIX_FIELD(attribLetters), kAttribLettersMax},
    {"dest", OptionKind::Text, QUORIX_FIELD(destText), kAddressTextMax},
    {"orig", OptionKind::Text, QUORIX_FIELD(origText), kAddressTextMax},
    {"pkt", OptionKind::Text, QUORIX_FIELD(pktArea), kAreaTagMax},
    {"split", OptionKind::Integer, QUORIX_FIELD(splitKb), 0},
    {"long", OptionKind::Flag, QUORIX_FIELD(longFormat), 0},
    {"ld", OptionKind::Flag, QUORIX_FIELD(lastDay), 0},
    {"tw", OptionKind::Flag, QUORIX_FIELD(thisWeek), 0},
    {"lw", OptionKind::Flag, QUORIX_FIELD(lastWeek), 0},
    {"tm", OptionKind::Flag, QUORIX_FIELD(thisMonth), 0},
    {"lm", OptionKind::Flag, QUORIX_FIELD(lastMonth), 0},
    {"ty", OptionKind::Flag, QUORIX_FIELD(thisYear), 0},
    {"ly", OptionKind::Flag, QUORIX_FIELD(lastYear), 0},
    {"e", OptionKind::Flag, QUORIX_FIELD(includeEmpty), 0},
    {"eonly", OptionKind::Flag, QUORIX_FIELD(onlyEmpty), 0},
    {"all", OptionKind::Flag, QUORIX_FIELD(allValues), 0},
    {nullptr, OptionKind::Flag, 0, 0},
};

#undef QUORIX_FIELD

namespace {

bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

char* fieldOf(RunSettings& settings, const OptionSpec& row) {
  return reinterpret_cast<char*>(&settings) + row.field;
}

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
    char* field = fieldOf(settings, row);
    switch (row.kind) {
      case OptionKind::Flag: {
        int16_t one = 1;
        std::memcpy(field, &one, sizeof one);
        break;
      }
      case OptionKind::Text: {
        copyBounded(field, row.maxLength, value);
        const int16_t cut = value.size() > row.maxLength ? 1 : 0;
        if (row.field == offsetof(RunSettings, reportFileName)) settings.reportFileNameCut = cut;
        if (row.field == offsetof(RunSettings, optionFileName)) settings.optionFileNameCut = cut;
        break;
      }
      case OptionKind::Integer: {
        bool overflow = false;
        const int32_t number = parseLeadingInteger(value, overflow);
        // Beyond the 16-bit range a number is held at its end, never
        // wrapped: -split65536 would be 0, a part per line. A negative
        // number stays negative (never split).
        const int16_t held = static_cast<int16_t>(std::clamp<int32_t>(number, INT16_MIN, INT16_MAX));
        std::memcpy(field, &held, sizeof held);
        if (row.field == offsetof(RunSettings, splitKb)) settings.splitKbCapped = number > INT16_MAX ? 1 : 0;
        if (overflow) {
          overflowed = true;
          if (stopAtOverflow) return true;
        }
        break;
      }
    }
  }
  return overflowed;
}

// Applies the lines of an open option file; each option word applied is
// also added to `words` when given (a line without one is a comment), and
// each word applied cut short to `cutWords`. A read that fails stops it
// with that failure.
Status applyOptionLines(BufferedFile& file, RunSettings& settings, const OptionSpec* table,
                        std::vector<std::string>* words, std::vector<std::string>* cutWords) {
  // Lines are taken in pieces of at most 248 characters, as a line buffer
  // of 249 bytes reads them; each piece is a line of its own. A NUL ends
  // the text of a piece.
  constexpr size_t kPieceMax = 248;
  std::string piece;
  // The word that ran up to the end of the last piece, whose line goes on:
  // cut when the next piece goes on with it.
  std::string atPieceEnd;
  for (;;) {
    Status read = file.readPiece(kPieceMax, piece);
    if (!read.ok()) return read;
    if (!atPieceEnd.empty() && !piece.empty() && !isCSpace(piece[0]) && cutWords != nullptr) {
      cutWords->push_back(atPieceEnd);
    }
    atPieceEnd.clear();
    if (piece.empty()) return {};
    std::string_view line(piece.data(), std::min(piece.size(), piece.find('\0')));
    size_t start = 0;
    while (start < line.size() && isCSpace(line[start])) ++start;
    size_t end = start;
    while (end < line.size() && !isCSpace(line[end])) ++end;
    std::string_view word = line.substr(start, end - start);
    if (!isOptionWord(word)) continue;  // a comment
    if (words != nullptr) words->emplace_back(word);
    if (end == line.size()) {
      // A NUL ends the word, or the piece does: what stood behind is not in it.
      if (line.size() < piece.size() && cutWords != nullptr) cutWords->emplace_back(word);
      if (line.size() == kPieceMax) atPieceEnd = word;
    }
    applyOptionWord(word, settings, table, false);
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

std::string unappliedWordsLine(const std::vector<std::string>& args, size_t stop, const OptionSpec* table) {
  if (stop == 0 || stop >= args.size()) return {};
  // A word that is not an option ends the scan, and is dropped with all
  // behind it (as the first argument it shows the usage text instead); an
  // option whose number overflowed ends it too, and only the words behind
  // it are dropped. The data-file words apply wherever they stand, so they
  // are not among the dropped.
  const bool overflowStop = isOptionWord(args[stop]);
  if (!overflowStop && stop == 1) return {};
  std::string line = "quorix: not applied:";
  bool dropped = false;
  for (size_t i = overflowStop ? stop + 1 : stop; i < args.size(); ++i) {
    if (isDataFileWord(args[i])) continue;
    line += " " + args[i];
    dropped = true;
  }
  if (!dropped) return {};
  if (overflowStop) return line + " (the scan ended at " + args[stop] + ", a number out of range)\n";
  std::string example = "-pktTRAFFIC";
  const std::string& before = args[stop - 1];
  if (isOptionWord(before)) {
    const std::string_view body = std::string_view(before).substr(1);
    for (const OptionSpec* row = table; row->name != nullptr; ++row) {
      if (row->kind == OptionKind::Text && body.size() == std::strlen(row->name) &&
          startsWithIgnoringCase(body, row->name)) {
        example = before + args[stop];
      }
    }
  }
  return line + " (a value stands right behind its option: " + example + ")\n";
}

Status parseOptionFile(Env& env, const std::string& fileName, RunSettings& settings, const OptionSpec* table,
                       std::vector<std::string>* words, std::vector<std::string>* cutWords) {
  OpenResult opened = env.open(fileName, OpenMode::Read, Share::DenyWrite);
  if (!opened.file) return opened.status;
  // A device or pipe has no end to read to (/dev/zero, a FIFO).
  if (!opened.file->regular()) return Status::failure(fileName, File::kNotRegularText);
  BufferedFile stream(std::move(opened.file), textLineEnds());
  // A file that fails part way is not used at all, as one that cannot be
  // opened: its options go in only when it was read to its end.
  RunSettings read = settings;
  std::vector<std::string> readWords;
  std::vector<std::string> readCut;
  Status status = applyOptionLines(stream, read, table, words != nullptr ? &readWords : nullptr,
                                   cutWords != nullptr ? &readCut : nullptr);
  if (!status.ok()) return status;
  // Only read, and read to its end: closing it loses nothing.
  stream.close().ignore();
  settings = read;
  if (words != nullptr) words->insert(words->end(), readWords.begin(), readWords.end());
  if (cutWords != nullptr) cutWords->insert(cutWords->end(), readCut.begin(), readCut.end());
  return {};
}

std::vector<std::string_view> appliedWords(const GivenWords& given) {
  std::vector<std::string_view> words;
  const size_t applied = std::min(given.commandLineApplied, given.commandLine.size());
  words.assign(given.commandLine.begin(), given.commandLine.begin() + static_cast<std::ptrdiff_t>(applied));
  words.insert(words.end(), given.optionFile.begin(), given.optionFile.end());
  return words;
}

std::optional<std::string_view> givenValue(const GivenWords& given, size_t field, const OptionSpec* table) {
  std::optional<std::string_view> value;
  for (std::string_view word : appliedWords(given)) {
    for (const OptionMatch& match : matchOptionRows(word, table)) {
      if (match.row->field == field) value = match.value;
    }
  }
  return value;
}

std::vector<std::string> resetDoubts(const GivenWords& given, const OptionSpec* table) {
  std::vector<std::string> lines;
  auto judge = [&lines, table](const std::string& word) {
    if (isDataFileWord(word)) return;  // known words; a reset writes no data file
    const std::vector<OptionMatch> matches = matchOptionRows(word, table);
    if (matches.empty()) lines.push_back("unknown option " + word + "\n");
    for (const OptionMatch& match : matches) {
      if (match.row->field == offsetof(RunSettings, linkText) && match.value.empty()) {
        lines.push_back("-link without a value\n");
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
        lines.push_back("number out of range: " + word + "\n");
      } else {
        judge(word);
      }
    } else {
      lines.push_back("not applied: " + word + "\n");
    }
  }
  for (const std::string& word : given.optionFile) judge(word);
  // A word of the option file cut short by its line's 248-character pieces
  // or by a NUL: what was applied is another value (2:240/5 of 2:240/5.1,
  // * of *Quiet*) than the one written.
  for (const std::string& word : given.optionFileCut) lines.push_back("option word cut: " + word + "\n");
  return lines;
}

}  // namespace quorix
