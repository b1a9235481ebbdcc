// A node's traffic by day, month and year, read from what its counters
// said when the history took them. The node file counts each period as it
// goes (today, yesterday, this and last week, month and year) and moves
// a period's figures on when the next one begins, so the history holds no
// day as such: a day D is what the counters say of it. Its yesterday
// counters, taken on D+1, tell the whole day; until there is such a
// reading, its today counters as last seen on D tell what is known so far
// (the day is partial). A reading taken later than D+1 says nothing of D:
// its yesterday is another day. Months and years are read the same way
// from the this and last month (year) counters.
//
// A reset zeroes the counters in between: what it zeroed of the period
// is added to what came after it, so a reset loses no figure of any day.
// Pure arithmetic: the readings come from the history database.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace quorix {

// The four counters of one period.
struct Figures {
  uint64_t msgsIn = 0;
  uint64_t msgsOut = 0;
  uint64_t bytesIn = 0;
  uint64_t bytesOut = 0;
  bool any() const { return (msgsIn | msgsOut | bytesIn | bytesOut) != 0; }
  void add(const Figures& other) {
    msgsIn += other.msgsIn;
    msgsOut += other.msgsOut;
    bytesIn += other.bytesIn;
    bytesOut += other.bytesOut;
  }
  uint64_t bytes() const { return bytesIn + bytesOut; }
};
inline bool operator==(const Figures& a, const Figures& b) {
  return a.msgsIn == b.msgsIn && a.msgsOut == b.msgsOut && a.bytesIn == b.bytesIn && a.bytesOut == b.bytesOut;
}

// The node file's eight periods, in its order: 0 today, 1 yesterday, 2 this
// week, 3 last week, 4 this month, 5 last month, 6 this year, 7 last year.
inline constexpr int kCounterPeriods = 8;
using PeriodFigures = std::array<Figures, kCounterPeriods>;

// A node's counters as last seen on a local date (days since 1970-01-01).
struct CounterReading {
  int64_t day = 0;
  int64_t taken = 0;  // seconds since 1970, UTC
  PeriodFigures periods{};
};

// What a reset zeroed of a node: its counters just before, and when.
struct ZeroedCounters {
  int64_t day = 0;  // the reset's local date
  int64_t taken = 0;
  PeriodFigures periods{};
};

// A node's readings and resets, in any order (held by the caller).
struct NodeCounters {
  const std::vector<CounterReading>& readings;
  const std::vector<ZeroedCounters>& resets;
};

// Days, months (year * 12 + month - 1) or years, numbered so that the next
// one is one more.
enum class Span { Day, Month, Year };
int64_t spanOfDay(Span span, int64_t day);
// The first day of a span.
int64_t firstDayOfSpan(Span span, int64_t index);

struct SpanTraffic {
  int64_t index = 0;  // the day, month or year
  Figures figures;
  // Read from the span's own counters (today, this month, this year) as
  // last seen, with no run recorded after the span: its figures may still
  // grow.
  bool partial = false;
};

// The traffic of spans `first` to `last`, one entry each, oldest first.
// `lastRunDay` is the local date of the last run the history recorded: a
// span before it that no later reading closed is as complete as it will
// ever be (the node's counters were seen unchanged, or it left the node
// file), not partial.
std::vector<SpanTraffic> spanTraffic(Span span, int64_t first, int64_t last, const NodeCounters& counters,
                                     int64_t lastRunDay);

}  // namespace quorix
