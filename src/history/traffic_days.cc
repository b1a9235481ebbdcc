#include "history/traffic_days.h"

#include <cstddef>
#include <utility>

#include "common/civil_date.h"

namespace quorix {
namespace {

// The counters that count a span while it runs, and the one that holds it
// in the span after it.
struct SpanSlots {
  int current;
  int previous;
};
SpanSlots slotsOf(Span span) {
  switch (span) {
    case Span::Day: return {0, 1};
    case Span::Month: return {4, 5};
    case Span::Year: return {6, 7};
  }
  return {0, 1};
}

// Readings and resets in the order they were taken: by local date first,
// so a clock set back within a later day still counts as later, then by
// time within the date.
using Moment = std::pair<int64_t, int64_t>;

// What is known of one span while the readings are walked.
struct SpanState {
  bool haveReading = false;
  Moment readingAt{};
  Figures reading;
  bool readingCloses = false;  // read from the counter of the span after it
  bool closed = false;         // a reading or a reset of that counter was taken
  Figures zeroed;              // what resets took from the span's counters
  bool haveReset = false;
  Moment lastResetAt{};
};

// A reading of the span's counter: the later one counts; a reading of the
// span after it (its previous-period counter) is always later than one of
// the span itself.
void takeReading(SpanState& state, Moment at, const Figures& figures, bool closing) {
  if (state.haveReading) {
    if (state.readingCloses && !closing) return;
    if (state.readingCloses == closing && at <= state.readingAt) return;
  }
  state.haveReading = true;
  state.readingAt = at;
  state.reading = figures;
  state.readingCloses = closing;
  if (closing) state.closed = true;
}

void takeReset(SpanState& state, Moment at, const Figures& figures, bool closing) {
  state.zeroed.add(figures);
  if (!state.haveReset || at > state.lastResetAt) state.lastResetAt = at;
  state.haveReset = true;
  // What a reset zeroed of the counter of the span after it is the span's
  // whole figure at that moment: a closing reading.
  if (closing) state.closed = true;
}

}  // namespace

int64_t spanOfDay(Span span, int64_t day) {
  if (span == Span::Day) return day;
  const CivilDate date = civilFromDays(day);
  return span == Span::Month ? date.year * 12 + (date.month - 1) : date.year;
}

int64_t firstDayOfSpan(Span span, int64_t index) {
  if (span == Span::Day) return index;
  if (span == Span::Year) return daysFromCivil(index, 1, 1);
  const int64_t year = index >= 0 ? index / 12 : (index - 11) / 12;
  return daysFromCivil(year, static_cast<int>(index - year * 12) + 1, 1);
}

std::vector<SpanTraffic> spanTraffic(Span span, int64_t first, int64_t last, const NodeCounters& counters,
                                     int64_t lastRunDay) {
  std::vector<SpanTraffic> spans;
  if (last < first) return spans;
  const SpanSlots slots = slotsOf(span);
  std::vector<SpanState> states(static_cast<size_t>(last - first + 1));
  auto stateOf = [&](int64_t index) -> SpanState* {
    return index < first || index > last ? nullptr : &states[static_cast<size_t>(index - first)];
  };
  for (const CounterReading& r : counters.readings) {
    const int64_t index = spanOfDay(span, r.day);
    const Moment at{r.day, r.taken};
    if (SpanState* own = stateOf(index)) takeReading(*own, at, r.periods[slots.current], false);
    if (SpanState* before = stateOf(index - 1)) takeReading(*before, at, r.periods[slots.previous], true);
  }
  for (const ZeroedCounters& z : counters.resets) {
    const int64_t index = spanOfDay(span, z.day);
    const Moment at{z.day, z.taken};
    if (SpanState* own = stateOf(index)) takeReset(*own, at, z.periods[slots.current], false);
    if (SpanState* before = stateOf(index - 1)) takeReset(*before, at, z.periods[slots.previous], true);
  }
  const int64_t lastRunSpan = spanOfDay(span, lastRunDay);
  spans.reserve(states.size());
  for (int64_t index = first; index <= last; ++index) {
    const SpanState& state = states[static_cast<size_t>(index - first)];
    SpanTraffic traffic;
    traffic.index = index;
    traffic.figures = state.zeroed;
    // A reading taken before the last reset is part of what the reset
    // zeroed; one taken after it is what came since.
    if (state.haveReading && (!state.haveReset || state.readingAt > state.lastResetAt)) {
      traffic.figures.add(state.reading);
    }
    traffic.partial = !state.closed && index >= lastRunSpan;
    spans.push_back(traffic);
  }
  return spans;
}

}  // namespace quorix
