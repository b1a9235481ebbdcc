#include "report/data_fields.h"

#include "common/program_version.h"
#include "common/text.h"

namespace quorix {
namespace {

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

}  // namespace

const char* const kPeriodKeys[kPeriodSlots] = {"today",      "yesterday",  "this_week", "last_week",
                                               "this_month", "last_month", "this_year", "last_year"};
const char* const kPeriodWords[kPeriodSlots] = {"today",      "last day",   "this week", "last week",
                                                "this month", "last month", "this year", "last year"};

SlotRange listedSlots(const ReportOptions& options) {
  if (options.layout == ReportLayout::All) return {0, kPeriodSlots};
  const int slot = periodSlot(options.period);
  return {slot, slot + 1};
}

std::string_view programName() { return kProgramName; }

std::string_view programVersion() { return kProgramVersion; }

PeriodFigures periodFigures(RecordView record, int slot) {
  return {recordMessages(record, Direction::In, slot), recordMessages(record, Direction::Out, slot),
          recordBytes(record, Direction::In, slot), recordBytes(record, Direction::Out, slot)};
}

void DataTotals::add(RecordView record, SlotRange slots) {
  for (int s = slots.first; s < slots.end; ++s) {
    const PeriodFigures f = periodFigures(record, s);
    PeriodTotals& t = periods[static_cast<size_t>(s)];
    ++t.nodes;
    t.messagesIn += f.messagesIn;
    t.messagesOut += f.messagesOut;
    t.bytesIn += f.bytesIn;
    t.bytesOut += f.bytesOut;
  }
}

void appendIsoTime(std::string& out, Clock& clock, uint32_t seconds) {
  const LocalTime t = clock.localTime(seconds);
  const int64_t local =
      daysFromCivil(t.year, t.month, t.day) * 86400 + int64_t{t.hour} * 3600 + t.minute * 60 + t.second;
  const int64_t offsetMinutes = (local - int64_t{seconds}) / 60;
  appendUnsigned(out, static_cast<uint64_t>(t.year < 0 ? 0 : t.year));
  out += '-';
  appendTwoDigits(out, t.month);
  out += '-';
  appendTwoDigits(out, t.day);
  out += 'T';
  appendTwoDigits(out, t.hour);
  out += ':';
  appendTwoDigits(out, t.minute);
  out += ':';
  appendTwoDigits(out, t.second);
  out += offsetMinutes < 0 ? '-' : '+';
  const int64_t magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  appendTwoDigits(out, static_cast<int>(magnitude / 60));
  out += ':';
  appendTwoDigits(out, static_cast<int>(magnitude % 60));
}

const std::string& IsoStamps::text(uint32_t seconds) {
  for (Entry& e : entries_) {
    if (e.have && e.seconds == seconds) return e.text;
  }
  Entry& e = entries_[next_];
  next_ = 1 - next_;
  e.have = true;
  e.seconds = seconds;
  e.text.clear();
  appendIsoTime(e.text, clock_, seconds);
  return e.text;
}

}  // namespace quorix
