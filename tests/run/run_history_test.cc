/*
 * Writes runs and node days into a history database through HistoryWriter, then checks what
 * pageTrends makes of it. Rows are placed by their distance from T, the day the fake clock is set
 * to, so the host's 90 days and a node's 30 days have known edges. The fixture points the run at a
 * database in a temporary directory that does not exist until a test writes it. Errors collect in
 * the capturing environment across calls, so a test that expects silence must check before it
 * provokes a message.
 */
#include "run/run_history.h"

#include <gtest/gtest.h>

#include "common/civil_date.h"
#include "history_fixture.h"
#include "test_support.h"

namespace quorix {
namespace {

// A day number, not a time: rows multiply it by 86400 to get the seconds of that day's start.
const int64_t T = daysFromCivil(2026, 12, 22);  // the test clock's day
std::string date(int64_t day) {
  std::string text;
  appendIsoDate(text, day);
  return text;
}
// Slot 0 holds the row's own day and slot 1 the day before it. The count goes into both message
// fields and each message weighs 1000 bytes, so today(9) gives the 9000 bytes checked on the
// chart.
PeriodFigures today(uint64_t messages, uint64_t yesterday = 0) {
  PeriodFigures p{};
  p[0] = {messages, messages, messages * 1000, messages * 1000};
  p[1] = {yesterday, yesterday, yesterday * 1000, yesterday * 1000};
  return p;
}

struct PageTrends : ::testing::Test {
  TempDir dir;
  CapturingEnv env;
  RunContext run{env};
  PageTrends() {
    setTestClock(env.fakeClock);
    run.host.historyPath = dir.path() + "/quorix.db";
  }
};

TEST_F(PageTrends, HostDaysNodeDaysAndQuietLinks) {
  {
    // The inner scope destroys the writer before pageTrends opens the same database.
    HistoryWriter w(run.host.historyPath);
    for (int64_t d : {T - 40, T - 20, T - 19, T}) w.run(d * 86400, date(d));
    w.nodeDay({2, 240, 5, 0}, "Joe", date(T - 40), (T - 40) * 86400, today(9));  // before the page's node days
    w.nodeDay({2, 240, 5, 0}, "Joe", date(T), T * 86400, today(2));
    w.nodeDay({2, 240, 7, 0}, "Gone", date(T - 20), (T - 20) * 86400, today(4));
    // The 4 here repeats the traffic of T-20 as the previous day's figure; the day itself is
    // empty, which leaves T-20 as Gone's last traffic.
    w.nodeDay({2, 240, 7, 0}, "Gone", date(T - 19), (T - 19) * 86400, today(0, 4));
    w.nodeDay({2, 240, 9, 0}, "Silent", date(T - 20), (T - 20) * 86400, today(0));
  }
  std::optional<TrafficTrends> trends = pageTrends(run);
  ASSERT_TRUE(trends);
  EXPECT_EQ(env.errText, "");
  ASSERT_EQ(trends->hostDays.size(), 90u);
  EXPECT_EQ(trends->hostDays.front().date, date(T - 89));
  EXPECT_EQ(trends->hostDays.back().date, "2026-12-22");
  EXPECT_TRUE(trends->hostDays.back().partial);
  EXPECT_EQ(trends->hostDays.back().msgsIn, 2u);
  EXPECT_EQ(trends->hostDays[89 - 40].bytesIn, 9000u);  // Joe's day 40 days back, on the host's chart
  // Nodes with traffic in their 30 days, each with all 30; a node without
  // any has no trend.
  ASSERT_EQ(trends->nodes.size(), 2u);
  EXPECT_EQ(trends->nodes[0].address, (NodeAddress{2, 240, 5, 0}));
  ASSERT_EQ(trends->nodes[0].days.size(), 30u);
  EXPECT_EQ(trends->nodes[0].days.front().date, date(T - 29));
  // The 30 days start at T-29, so index 9 is T-20.
  EXPECT_EQ(trends->nodes[1].days[9].msgsOut, 4u);  // Gone, T-20
  ASSERT_EQ(trends->quiet.size(), 1u);
  EXPECT_EQ(trends->quiet[0].name, "Gone");
  EXPECT_EQ(trends->quiet[0].lastTraffic, date(T - 20));
}

TEST_F(PageTrends, NoneWithoutAHistoryOrWithNoHistory) {
  EXPECT_FALSE(pageTrends(run));  // no database
  EXPECT_EQ(env.errText, "");
  writeText(run.host.historyPath, std::string(1024, 'z'));
  run.request.settings.noHistory = 1;
  EXPECT_FALSE(pageTrends(run));  // --no-history: not even looked at
  EXPECT_EQ(env.errText, "");
  run.request.settings.noHistory = 0;
  // The same unreadable file now costs one error line and the trends, not the page.
  EXPECT_FALSE(pageTrends(run));
  EXPECT_EQ(env.errText,
            run.host.historyPath + ": file is not a database; the page is drawn without the history's trends\n");
}

}  // namespace
}  // namespace quorix
