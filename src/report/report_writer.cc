#include "report/report_writer.h"

#include <string>

#include "common/date_text.h"
#include "common/identification.h"
#include "report/separator_line.h"
#include "common/text.h"
#include "report/number_format.h"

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
    {"for today\n", 35},      {"for last day\n", 33},   {"for this week\n", 33},
    {"for last week\n", 33},  {"for this month\n", 33}, {"for last month\n", 33},
    {"for this year\n", 33},  {"for last year\n", 33},
};

// The All layout's period labels, each ending in column 14.
const IndentedText kPeriodLabels[kPeriodSlots] = {
    {"today", 9},      {"yesterday", 5}, {"this week", 5}, {"last week", 5},
    {"this month", 4}, {"last month", 4}, {"this year", 5}, {"last year", 5},
};

// The date of a record's stamp in the Long and All layouts. Years print
// with two digits, so every year keeps the columns.
constexpr std::string_view kStampDate = "DD MMM YY, hh:mm:ss";
constexpr std::string_view kHeaderDate = "DD.MMM.YY hh:mm";

void appendNameAndAddress(std::string& out, RecordView record) {
  // A control byte of a name (CR, LF, 0x01) would begin a line of its own
  // in every message made from the report, a tear or origin line among
  // them: it is shown as a blank.
  for (char c : recordName(record)) out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  out += " (";
  appendAddress(out, recordAddress(record));
  out += ')';
}

// The four columns of the Default and All layouts and of the Default
// totals: messages in and out, then megabytes in and out of `in` and `out`,
// which count units of 2^`shift` bytes.
void appendColumns(std::string& text, uint32_t messagesIn, uint32_t messagesOut, uint32_t in, uint32_t out,
                   int shift) {
  appendCount(text, messagesIn);
  text += ' ';
  appendCount(text, messagesOut);
  text += ' ';
  appendMegabytes(text, in, shift);
  text += ' ';
  appendMegabytes(text, out, shift);
}

// "name (address)" cut to 34 columns and padded to 35, then the counts and
// megabytes: always 76 columns.
void appendDefaultEntry(std::string& text, RecordView record, const PeriodCounts& c) {
  text += '\n';
  size_t start = text.size();
  appendNameAndAddress(text, record);
  if (text.size() - start > 34) text.resize(start + 34);
  appendBlanks(text, 35 - static_cast<int>(text.size() - start));
  appendColumns(text, c.messagesIn, c.messagesOut, c.bytesIn, c.bytesOut, 20);
}

// "name (address):", then the date counted since and the counts with
// kilobytes on a line of their own, and a separator.
void appendLongEntry(std::string& text, RecordView record, const PeriodCounts& c, StampTimes& stamps) {
  text += '\n';
  appendNameAndAddress(text, record);
  text += ":\n [";
  appendDateText(text, stamps.localTime(recordSince(record, Direction::Out)), kStampDate);
  text += "]    ";
  appendCount(text, c.messagesIn);
  text += "  ";
  appendCount(text, c.messagesOut);
  text += "  ";
  appendCount(text, c.bytesIn >> 10);
  text += "  ";
  appendCount(text, c.bytesOut >> 10);
  text += '\n';
  text += kSeparator;
}

// "name (address) rec'd since date", then a line for every period.
void appendAllEntry(std::string& text, RecordView record, StampTimes& stamps) {
  text += '\n';
  appendNameAndAddress(text, record);
  text += " rec'd since ";
  appendDateText(text, stamps.localTime(recordSince(record, Direction::Out)), kStampDate);
  for (int s = 0; s < kPeriodSlots; ++s) {
    const PeriodCounts c = periodCounts(record, s);
    text += '\n';
    appendBlanks(text, kPeriodLabels[s].indent);
    text += kPeriodLabels[s].text;
    text += ' ';
    appendBlanks(text, 18);
    text += ' ';
    appendColumns(text, c.messagesIn, c.messagesOut, c.bytesIn, c.bytesOut, 20);
  }
  text += '\n';
  text += kSeparator;
}

// Whether the empty-period rules keep the node in the report; the All
// layout lists every node.
bool entryWanted(const ReportOptions& options, bool empty) {
  if (options.layout == ReportLayout::All) return true;
  if (empty) return options.includeEmpty;
  return !options.onlyEmpty;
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

bool writeNodeEntry(BufferedFile& report, RecordView record, StampTimes& stamps,
                    const ReportOptions& options, ReportTotals& totals) {
  const PeriodCounts c = periodCounts(record, periodSlot(options.period));
  const bool empty = (c.messagesIn | c.messagesOut | c.bytesIn | c.bytesOut) == 0;
  if (!entryWanted(options, empty)) return false;

  // One entry is built in a reused buffer and handed over at once.
  static thread_local std::string text;
  text.clear();
  switch (options.layout) {
    case ReportLayout::Default:
      appendDefaultEntry(text, record, c);
      break;
    case ReportLayout::Long:
      appendLongEntry(text, record, c, stamps);
      break;
    case ReportLayout::All:
      appendAllEntry(text, record, stamps);
      break;
  }
  report.put(text);
  totals.messagesIn += c.messagesIn;
  totals.messagesOut += c.messagesOut;
  totals.kbIn += c.bytesIn >> 10;
  totals.kbOut += c.bytesOut >> 10;
  return true;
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
