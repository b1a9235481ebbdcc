#include "report/data_fields.h"

#include "common/civil_date.h"
#include "common/program_version.h"
#include "common/text.h"

namespace quorix {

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

void DataTotals::add(RecordView record, SlotRange slots) {
  for (int s = slots.first; s < slots.end; ++s) {
    const PeriodCounts f = periodCounts(record, s);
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
  // An offset of whole minutes; the time shown is the instant at that
  // offset, so a zone whose offset had seconds (Liberia's -0:44:30 until
  // 1972) still names the counter's own second.
  int64_t offsetMinutes = (local - int64_t{seconds}) / 60;
  // RFC 3339 has offsets up to 23:59; a zone's rule beyond that (a TZ
  // value of -24:59) cannot be written as one, so the stamp is given in
  // UTC, which every reader takes.
  constexpr int64_t kLargestOffset = 23 * 60 + 59;
  const bool utc = offsetMinutes > kLargestOffset || offsetMinutes < -kLargestOffset;
  if (utc) offsetMinutes = 0;
  const int64_t shown = int64_t{seconds} + offsetMinutes * 60;
  const int64_t secondOfDay = ((shown % 86400) + 86400) % 86400;
  const CivilDate date = civilFromDays((shown - secondOfDay) / 86400);
  appendUnsigned(out, static_cast<uint64_t>(date.year < 0 ? 0 : date.year));
  out += '-';
  appendTwoDigits(out, date.month);
  out += '-';
  appendTwoDigits(out, date.day);
  out += 'T';
  appendTwoDigits(out, static_cast<int>(secondOfDay / 3600));
  out += ':';
  appendTwoDigits(out, static_cast<int>(secondOfDay / 60 % 60));
  out += ':';
  appendTwoDigits(out, static_cast<int>(secondOfDay % 60));
  if (utc) {
    out += 'Z';
    return;
  }
  out += offsetMinutes < 0 ? '-' : '+';
  const int64_t magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  appendTwoDigits(out, static_cast<int>(magnitude / 60));
  out += ':';
  appendTwoDigits(out, static_cast<int>(magnitude % 60));
}

std::string_view IsoStamps::text(uint32_t seconds) {
  for (Entry& e : entries_) {
    if (e.have && e.seconds == seconds) return e.text;
  }
  Entry& e = entries_[next_];
  next_ = 1 - next_;
  e.have = true;
  e.seconds = seconds;
  e.text.clear();
  appendIsoTime(e.text, clock_, seconds);
  if (e.text.size() > kIsoTimeMax) e.text.resize(kIsoTimeMax);
  return e.text;
}

}  // namespace quorix
