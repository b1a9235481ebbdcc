#include "report/report_writer.h"

#include <string>

#include "common/date_text.h"
#include "common/identification.h"
#include "common/text.h"
#include "report/number_format.h"

namespace quorix {
namespace {

const std::string kSeparator(kSeparatorLength, kSeparatorByte);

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
  out += recordName(record);
  out += " (";
  appendAddress(out, recordAddress(record));
  out += ')';
}

}  // namespace

ReportLayout reportLayout(const RunSettings& settings) {
  if (settings.allValues) return ReportLayout::All;
  if (settings.longFormat) return ReportLayout::Long;
  return ReportLayout::Default;
}

const LocalTime& StampTimes::localTime(uint32_t seconds) {
  if (!have_ || seconds != seconds_) {
    local_ = clock_.localTime(seconds);
    seconds_ = seconds;
    have_ = true;
  }
  return local_;
}

void writeReportHeader(BufferedFile& report, const RunSettings& settings, const LocalTime& now) {
  ReportLayout layout = reportLayout(settings);
  std::string text = "\n";
  appendBlanks(text, 30);
  text += "Node Traffic Report\n";
  if (layout != ReportLayout::All) {
    const IndentedText& line = kPeriodLines[periodSlot(settings.period)];
    appendBlanks(text, line.indent);
    text += line.text;
  }
  text += '\n';
  appendBlanks(text, 26);
  text += "Report Date: ";
  appendDateText(text, now, kHeaderDate);
  text += '\n';
  if (layout == ReportLayout::Long) {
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

void writeNodeEntry(BufferedFile& report, RecordView record, StampTimes& stamps,
                    const RunSettings& settings, ReportTotals& totals) {
  const int slot = periodSlot(settings.period);
  const uint32_t mi = recordMessages(record, Direction::In, slot);
  const uint32_t mo = recordMessages(record, Direction::Out, slot);
  const uint32_t bi = recordBytes(record, Direction::In, slot);
  const uint32_t bo = recordBytes(record, Direction::Out, slot);
  const bool empty = (mi | mo | bi | bo) == 0;
  if (empty && !settings.includeEmpty && !settings.allValues) return;
  if (!empty && settings.onlyEmpty && !settings.allValues) return;

  // One entry is built in a reused buffer and handed over at once.
  static thread_local std::string text;
  text.clear();
  switch (reportLayout(settings)) {
    case ReportLayout::Default: {
      text += '\n';
      size_t start = text.size();
      appendNameAndAddress(text, record);
      if (text.size() - start > 34) text.resize(start + 34);
      appendBlanks(text, 35 - static_cast<int>(text.size() - start));
      appendCount(text, mi);
      text += ' ';
      appendCount(text, mo);
      text += ' ';
      appendMegabytes(text, bi, 20);
      text += ' ';
      appendMegabytes(text, bo, 20);
      break;
    }
    case ReportLayout::Long: {
      text += '\n';
      appendNameAndAddress(text, record);
      text += ":\n [";
      appendDateText(text, stamps.localTime(recordSince(record, Direction::Out)), kStampDate);
      text += "]    ";
      appendCount(text, mi);
      text += "  ";
      appendCount(text, mo);
      text += "  ";
      appendCount(text, bi >> 10);
      text += "  ";
      appendCount(text, bo >> 10);
      text += '\n';
      text += kSeparator;
      break;
    }
    case ReportLayout::All: {
      text += '\n';
      appendNameAndAddress(text, record);
      text += " rec'd since ";
      appendDateText(text, stamps.localTime(recordSince(record, Direction::Out)), kStampDate);
      for (int s = 0; s < kPeriodSlots; ++s) {
        text += '\n';
        appendBlanks(text, kPeriodLabels[s].indent);
        text += kPeriodLabels[s].text;
        text += ' ';
        appendBlanks(text, 18);
        text += ' ';
        appendCount(text, recordMessages(record, Direction::In, s));
        text += ' ';
        appendCount(text, recordMessages(record, Direction::Out, s));
        text += ' ';
        appendMegabytes(text, recordBytes(record, Direction::In, s), 20);
        text += ' ';
        appendMegabytes(text, recordBytes(record, Direction::Out, s), 20);
      }
      text += '\n';
      text += kSeparator;
      break;
    }
  }
  report.put(text);
  totals.messagesIn += mi;
  totals.messagesOut += mo;
  totals.kbIn += bi >> 10;
  totals.kbOut += bo >> 10;
}

void writeReportEnd(BufferedFile& report, const RunSettings& settings, const ReportTotals& totals) {
  std::string text;
  switch (reportLayout(settings)) {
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
      appendCount(text, totals.messagesIn);
      text += ' ';
      appendCount(text, totals.messagesOut);
      text += ' ';
      appendMegabytes(text, totals.kbIn, 10);
      text += ' ';
      appendMegabytes(text, totals.kbOut, 10);
      text += "\n\n";
      break;
    case ReportLayout::All:
      text += '\n';
      text += kSeparator;
      break;
  }
  if (!settings.netmail && settings.pktArea[0] == '\0') {
    text += "\nreport created by ";
    text += kIdentification;
    text += '\n';
  } else {
    text += "\n\n";
  }
  report.put(text);
}

}  // namespace quorix
