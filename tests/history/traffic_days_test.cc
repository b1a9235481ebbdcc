/*
 * Checks how a node's counter readings, together with the amounts that resets wiped, become
 * traffic per day, month or year. Small builders turn one number a period into full counter sets,
 * cases() lists the histories, and one test runs each through spanTraffic and compares index,
 * figures and partial flag span by span. The other tests cover the order of readings and the
 * numbering of spans.
 */
#include "history/traffic_days.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/civil_date.h"

namespace quorix {
namespace {

int64_t day(int64_t year, int month, int dayOfMonth) { return daysFromCivil(year, month, dayOfMonth); }
int64_t at(int64_t d, int hour) { return d * 86400 + hour * 3600; }

// Counters whose message and byte figures in and out all follow from one
// number, so a case reads as one figure a period.
Figures figures(uint64_t n) { return {n, n * 2, n * 100, n * 200}; }

struct Period {
  int slot;
  uint64_t value;
};
// Slots pair a running period with the one before it: 0 and 1 for the day, 4 and 5 for the month,
// 6 and 7 for the year. Slots not given stay zero, so {{1, 3}} also says that nothing is counted
// for today.
PeriodFigures periods(std::initializer_list<Period> given) {
  PeriodFigures p{};
  for (const Period& g : given) p[static_cast<size_t>(g.slot)] = figures(g.value);
  return p;
}

// Ties the time taken to the day read; a case where the two disagree, as with a clock set back,
// has to write the CounterReading out field by field.
CounterReading reading(int64_t d, int hour, std::initializer_list<Period> given) {
  return {d, at(d, hour), periods(given)};
}
ZeroedCounters zeroed(int64_t d, int hour, std::initializer_list<Period> given) {
  return {d, at(d, hour), periods(given)};
}

struct Expected {
  uint64_t value;
  bool partial;
};

// The last span asked for follows from `first` and the length of `expected`. lastRunDay is given
// apart from the readings because it decides which span is still partial: with one reading on D
// and the last run on D+3, D is closed at 5 and D+3 is an open 0.
struct SpanCase {
  const char* name;
  Span span;
  std::vector<CounterReading> readings;
  std::vector<ZeroedCounters> resets;
  int64_t lastRunDay;
  int64_t first;                   // the first span asked for
  std::vector<Expected> expected;  // from `first` on
};

const int64_t D = day(2026, 3, 10);
// Months are numbered with January as 0, so December and the next January differ by one.
const int64_t M = 2026 * 12 + 2;  // March 2026

// A span's value is what resets wiped of it before its closing reading, plus what was counted
// afterwards: a month wiped at 140 that later shows 30 as last month gives 170. If the next day's
// reading at 9 already says 8 for yesterday and a reset at 12 wipes that same 8, the day stays 8,
// and only the wiped 2 of today goes to the new day.
std::vector<SpanCase> cases() {
  return {
      {"a day is its yesterday counters of the next day",
       Span::Day,
       {reading(D, 10, {{0, 5}, {1, 4}}), reading(D + 1, 9, {{0, 2}, {1, 8}})},
       {},
       D + 1,
       D - 1,
       {{4, false}, {8, false}, {2, true}}},
      {"until the next day's reading, the today counters, partial",
       Span::Day,
       {reading(D, 10, {{0, 5}})},
       {},
       D,
       D,
       {{5, true}}},
      {"a reading of D+2 says nothing of D; D is complete once a later run was recorded",
       Span::Day,
       {reading(D, 10, {{0, 5}}), reading(D + 2, 10, {{0, 1}, {1, 9}})},
       {},
       D + 2,
       D,
       {{5, false}, {9, false}, {1, true}}},
      {"days without a reading have no traffic; the last run's day is still partial",
       Span::Day,
       {reading(D, 10, {{0, 5}})},
       {},
       D + 3,
       D,
       {{5, false}, {0, false}, {0, false}, {0, true}}},
      {"a reset between: what it zeroed and what came after",
       Span::Day,
       {reading(D, 10, {{0, 5}}), reading(D + 1, 9, {{1, 3}})},
       {zeroed(D, 12, {{0, 7}})},
       D + 1,
       D,
       {{10, false}, {0, true}}},
      {"a reset of the next day before its reading zeroed the whole day",
       Span::Day,
       {reading(D, 10, {{0, 5}}), reading(D + 1, 9, {{0, 1}, {1, 0}})},
       {zeroed(D + 1, 1, {{1, 8}})},
       D + 1,
       D,
       {{8, false}, {1, true}}},
      {"a reset after the next day's reading is not counted twice",
       Span::Day,
       {reading(D + 1, 9, {{1, 8}})},
       {zeroed(D + 1, 12, {{1, 8}, {0, 2}})},
       D + 1,
       D,
       {{8, false}, {2, true}}},
      {"a reset with nothing read after it: what it zeroed",
       Span::Day,
       {reading(D, 10, {{0, 5}})},
       {zeroed(D, 12, {{0, 6}})},
       D,
       D,
       {{6, true}}},
      {"two resets in a day add up",
       Span::Day,
       {reading(D, 23, {{0, 1}})},
       {zeroed(D, 8, {{0, 3}}), zeroed(D, 12, {{0, 4}})},
       D,
       D,
       {{8, true}}},
      {"a node first seen mid-day: its yesterday is told too",
       Span::Day,
       {reading(D, 15, {{0, 7}, {1, 3}})},
       {},
       D,
       D - 1,
       {{3, false}, {7, true}}},
      {"the clock set back: a reading of D+1 taken before D's still closes D",
       Span::Day,
       {reading(D, 23, {{0, 5}}), {D + 1, at(D, 20), periods({{1, 6}})}},
       {},
       D + 1,
       D,
       {{6, false}, {0, true}}},
      {"a month rolled: this month as last seen, then last month of the next",
       Span::Month,
       {reading(D, 10, {{4, 100}, {5, 50}}), reading(day(2026, 3, 31), 10, {{4, 110}, {5, 50}}),
        reading(day(2026, 4, 2), 10, {{4, 3}, {5, 120}})},
       {},
       day(2026, 4, 2),
       M - 1,
       {{50, false}, {120, false}, {3, true}}},
      {"a month reset mid-way",
       Span::Month,
       {reading(D, 10, {{4, 100}}), reading(day(2026, 4, 1), 10, {{5, 30}})},
       {zeroed(day(2026, 3, 20), 10, {{4, 140}})},
       day(2026, 4, 1),
       M,
       {{170, false}, {0, true}}},
      {"years past 2038 and 2100 roll the same way",
       Span::Year,
       {reading(day(2105, 12, 31), 22, {{6, 900}, {7, 800}}), reading(day(2106, 1, 1), 1, {{6, 1}, {7, 950}})},
       {},
       day(2106, 1, 1),
       2104,
       {{800, false}, {950, false}, {1, true}}},
  };
}

TEST(TrafficDays, SpansFromReadingsAndResets) {
  for (const SpanCase& c : cases()) {
    SCOPED_TRACE(c.name);
    const NodeCounters counters{c.readings, c.resets};
    // The range includes its last span: three expected spans from D-1 end at D+1.
    const int64_t last = c.first + static_cast<int64_t>(c.expected.size()) - 1;
    const std::vector<SpanTraffic> spans = spanTraffic(c.span, c.first, last, counters, c.lastRunDay);
    ASSERT_EQ(spans.size(), c.expected.size());
    for (size_t i = 0; i < spans.size(); ++i) {
      SCOPED_TRACE("span " + std::to_string(i));
      EXPECT_EQ(spans[i].index, c.first + static_cast<int64_t>(i));
      EXPECT_EQ(spans[i].figures, figures(c.expected[i].value));
      EXPECT_EQ(spans[i].partial, c.expected[i].partial);
    }
  }
}

TEST(TrafficDays, ReadingOrderDoesNotMatter) {
  // The same readings and resets given backwards give the same days.
  const std::vector<CounterReading> readings{reading(D, 10, {{0, 5}}), reading(D, 20, {{0, 9}}),
                                             reading(D + 1, 9, {{1, 12}})};
  const std::vector<CounterReading> reversed(readings.rbegin(), readings.rend());
  const std::vector<ZeroedCounters> resets{zeroed(D, 15, {{0, 7}})};
  const NodeCounters forwards{readings, resets};
  const NodeCounters backwards{reversed, resets};
  const auto a = spanTraffic(Span::Day, D, D + 1, forwards, D + 1);
  const auto b = spanTraffic(Span::Day, D, D + 1, backwards, D + 1);
  ASSERT_EQ(a.size(), 2u);
  // The reset took 7 and the next day's yesterday counter shows 12, so D is 19; the readings of 5
  // and 9 must not add to it in either order.
  EXPECT_EQ(a[0].figures, figures(19));
  EXPECT_EQ(a[0].figures, b[0].figures);
  EXPECT_EQ(a[1].figures, b[1].figures);
}

TEST(TrafficDays, SpanNumbering) {
  EXPECT_EQ(spanOfDay(Span::Month, day(2026, 1, 31)) + 1, spanOfDay(Span::Month, day(2026, 2, 1)));
  EXPECT_EQ(spanOfDay(Span::Month, day(2026, 12, 31)) + 1, spanOfDay(Span::Month, day(2027, 1, 1)));
  EXPECT_EQ(spanOfDay(Span::Year, day(2106, 2, 7)), 2106);
  // A month's first day must map back to that month and the day before it to the previous one,
  // tried at both ends of a year, after 2100 and before 1970.
  for (int64_t index : {int64_t{2026 * 12}, int64_t{2026 * 12 + 11}, int64_t{2106 * 12 + 1}, int64_t{1969 * 12 + 11}}) {
    EXPECT_EQ(spanOfDay(Span::Month, firstDayOfSpan(Span::Month, index)), index);
    EXPECT_EQ(spanOfDay(Span::Month, firstDayOfSpan(Span::Month, index) - 1), index - 1);
  }
  EXPECT_EQ(firstDayOfSpan(Span::Year, 2039), day(2039, 1, 1));
  const std::vector<CounterReading> none;
  const std::vector<ZeroedCounters> noResets;
  // A last span before the first is an empty range and gives no spans.
  EXPECT_TRUE(spanTraffic(Span::Day, D, D - 1, {none, noResets}, D).empty());
}

}  // namespace
}  // namespace quorix
