#include "report/report_writer.h"

#include <algorithm>
#include <string>

#include "common/date_text.h"
#include "common/identification.h"
#include "common/text.h"
#include "common/text_cursor.h"
#include "report/number_format.h"
#include "report/separator_line.h"

namespace quorix {
namespace {

const std::string kSeparator = separatorLine();

// A text and the blanks before it.
struct IndentedText {
  const char* text;
  int indent;
};

// The period lines of the header, by slot.
const IndentedText kPeriodLines[kPeriodSlots] = {
    {"for today\n", 35},      {"for last day\n", 33},   {"for this week\n", 33}, {"for last week\n", 33},
    {"for this month\n", 33}, {"for last month\n", 33}, {"for this year\n", 33}, {"for last year\n", 33},
};

// The All layout's period labels, each ending in column 14.
const IndentedText kPeriodLabels[kPeriodSlots] = {
    {"today", 9},      {"yesterday", 5},  {"this week", 5}, {"last week", 5},
    {"this month", 4}, {"last month", 4}, {"this year", 5}, {"last year", 5},
};

// The date of a record's stamp in the Long and All layouts. Years print
// with two digits, so every year keeps the columns.
constexpr std::string_view kStampDate = "DD MMM YY, hh:mm:ss";
constexpr std::string_view kHeaderDate = "DD.MMM.YY hh:mm";

// The widest "name (address)", and the widest entry of each layout: an
// entry is built through a cursor in a buffer of that size.
constexpr size_t kNameAndAddressMax = kNameWidth + 2 + kFormattedAddressMax + 1;
constexpr size_t kSeparatorSize = kSeparatorLength;
constexpr size_t kColumnsMax = 2 * (kCountWidth + 1) + 2 * (kMegabytesMax + 1);
constexpr size_t kDefaultEntryMax = 1 + 35 + kColumnsMax;
constexpr size_t kLongEntryMax =
    1 + kNameAndAddressMax + 4 + kStampDate.size() + 5 + 4 * (kCountWidth + 2) + 1 + kSeparatorSize;
constexpr size_t kAllEntryMax = 1 + kNameAndAddressMax + 12 + kStampDate.size() +
                                kPeriodSlots * (1 + 14 + 1 + 18 + 1 + kColumnsMax) + 1 + kSeparatorSize;
constexpr size_t kEntryMax = std::max({kDefaultEntryMax, kLongEntryMax, kAllEntryMax});

void putNameAndAddress(TextCursor& out, RecordView record) {
  // A control byte of a name (CR, LF, 0x01) would begin a line of its own
  // in every message made from the report, a tear or origin line among
  // them: it is shown as a blank.
  const std::string_view name = recordName(record);
  char* at = out.at();
  out.put(name);
  for (char* c = at; c != out.at(); ++c) {
    if (static_cast<unsigned char>(*c) < 0x20) *c = ' ';
  }
  out.put(" (");
  putAddress(out, recordAddress(record));
  out.put(')');
}

// The four columns of the Default and All layouts: messages in and out,
// then megabytes in and out of `in` and `out`, which count units of
// 2^`shift` bytes.
void putColumns(TextCursor& text, uint32_t messagesIn, uint32_t messagesOut, uint32_t in, uint32_t out, int shift) {
  putCount(text, messagesIn);
  text.put(' ');
  putCount(text, messagesOut);
  text.put(' ');
  putMegabytesColumn(text, in, shift);
  text.put(' ');
  putMegabytesColumn(text, out, shift);
}

// The same columns appended to a text (the totals).
void appendColumns(std::string& text, uint32_t messagesIn, uint32_t messagesOut, uint32_t in, uint32_t out, int shift) {
  char columns[kColumnsMax];
  TextCursor cursor(columns);
  putColumns(cursor, messagesIn, messagesOut, in, out, shift);
  text.append(columns, static_cast<size_t>(cursor.at() - columns));
}

// "name (address)" cut to 34 columns and padded to 35, then the counts and
// megabytes: always 76 columns.
void putDefaultEntry(TextCursor& text, RecordView record, const PeriodCounts& c) {
  text.put('\n');
  char* start = text.at();
  putNameAndAddress(text, record);
  size_t width = static_cast<size_t>(text.at() - start);
  text = TextCursor(start + std::min<size_t>(width, 34));
  text.putBlanks(35 - std::min<size_t>(width, 34));
  putColumns(text, c.messagesIn, c.messagesOut, c.bytesIn, c.bytesOut, 20);
}

// "name (address):", then the date counted since and the counts with
// kilobytes on a line of their own, and a separator.
void putLongEntry(TextCursor& text, RecordView record, const PeriodCounts& c, StampTimes& stamps) {
  text.put('\n');
  putNameAndAddress(text, record);
  text.put(":\n [");
  text.put(stamps.dateText(recordSince(record, Direction::Out)));
  text.put("]    ");
  putCount(text, c.messagesIn);
  text.put("  ");
  putCount(text, c.messagesOut);
  text.put("  ");
  putCount(text, c.bytesIn >> 10);
  text.put("  ");
  putCount(text, c.bytesOut >> 10);
  text.put('\n');
  text.put(kSeparator);
}

// The All layout's period lines, up to their columns: each label ending in
// column 14, a blank, 18 blanks and a blank.
struct PeriodLinePrefixes {
  std::string lines[kPeriodSlots];
  PeriodLinePrefixes() {
    for (int s = 0; s < kPeriodSlots; ++s) {
      std::string& line = lines[s];
      line += '\n';
      appendBlanks(line, kPeriodLabels[s].indent);
      line += kPeriodLabels[s].text;
      line += ' ';
      appendBlanks(line, 18);
      line += ' ';
    }
  }
};
const PeriodLinePrefixes kPeriodLinePrefixes;

// "name (address) rec'd since date", then a line for every period.
void putAllEntry(TextCursor& text, RecordView record, StampTimes& stamps) {
  text.put('\n');
  putNameAndAddress(text, record);
  text.put(" rec'd since ");
  text.put(stamps.dateText(recordSince(record, Direction::Out)));
  for (int s = 0; s < kPeriodSlots; ++s) {
    const PeriodCounts c = periodCounts(record, s);
    text.put(kPeriodLinePrefixes.lines[s]);
    putColumns(text, c.messagesIn, c.messagesOut, c.bytesIn, c.bytesOut, 20);
  }
  text.put('\n');
  text.put(kSeparator);
}

}  // namespace

const LocalTime& StampTimes::localTime(uint32_t seconds) {
  if (!have_ || seconds != seconds_) {
    local_ = clock_.localTime(seconds);
    seconds_ = seconds;
    have_ = true;
  }
  return local_;
}

std::string_view StampTimes::dateText(uint32_t seconds) {
  if (!haveText_ || seconds != textSeconds_) {
    dateText_.clear();
    appendDateText(dateText_, localTime(seconds), kStampDate);
    textSeconds_ = seconds;
    haveText_ = true;
  }
  return dateText_;
}

void writeReportHeader(BufferedFile& report, const ReportOptions& options, const LocalTime& now) {
  std::string text = "\n";
  appendBlanks(text, 30);
  text += "Node Traffic Report\n";
  if (options.layout != ReportLayout::All) {
    const IndentedText& line = kPeriodLines[periodSlot(options.period)];
    appendBlanks(text, line.indent);
    text += line.text;
  }
  text += '\n';
  appendBlanks(text, 26);
  text += "Report Date: ";
  appendDateText(text, now, kHeaderDate);
  text += '\n';
  if (options.layout == ReportLayout::Long) {
    text += '\n';
    appendBlanks(text, 30);
    text += "Msgs In     Msgs Out        Kb In       Kb Out\n";
  } else {
    text += "\nName (Address)";
    appendBlanks(text, 25);
    text += "Msgs In    Msgs Out    Mb In   Mb Out\n";
  }
  text += kSeparator;
  report.put(text);
}

void writeNodeEntry(BufferedFile& report, RecordView record, StampTimes& stamps, const ReportOptions& options,
                    ReportTotals& totals) {
  const PeriodCounts c = periodCounts(record, periodSlot(options.period));

  char text[kEntryMax];
  TextCursor cursor(text);
  switch (options.layout) {
    case ReportLayout::Default: putDefaultEntry(cursor, record, c); break;
    case ReportLayout::Long: putLongEntry(cursor, record, c, stamps); break;
    case ReportLayout::All: putAllEntry(cursor, record, stamps); break;
  }
  report.put(text, static_cast<size_t>(cursor.at() - text));
  totals.messagesIn += c.messagesIn;
  totals.messagesOut += c.messagesOut;
  totals.kbIn += c.bytesIn >> 10;
  totals.kbOut += c.bytesOut >> 10;
}

void writeReportEnd(BufferedFile& report, const ReportOptions& options, const ReportTotals& totals) {
  std::string text;
  switch (options.layout) {
    case ReportLayout::Long:
      text += "\n totals:";
      appendBlanks(text, 18);
      appendCount(text, totals.messagesIn);
      text += "  ";
      appendCount(text, totals.messagesOut);
      text += "  ";
      appendCount(text, totals.kbIn);
      text += "  ";
      appendCount(text, totals.kbOut);
      text += "\n\n";
      break;
    case ReportLayout::Default:
      text += '\n';
      text += kSeparator;
      text += "\n totals:";
      appendBlanks(text, 27);
      appendColumns(text, totals.messagesIn, totals.messagesOut, totals.kbIn, totals.kbOut, 10);
      text += "\n\n";
      break;
    case ReportLayout::All:
      text += '\n';
      text += kSeparator;
      break;
  }
  if (!options.posted) {
    text += "\nreport created by ";
    text += kIdentification;
    text += '\n';
  } else {
    text += "\n\n";
  }
  report.put(text);
}

}  // namespace quorix
