#include "history/host_history.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>

#include "common/civil_date.h"
#include "history_fixture.h"
#include "test_support.h"

namespace quorix {
namespace {

Figures figures(uint64_t n) { return {n, n * 2, n * 100, n * 200}; }

const int64_t T = daysFromCivil(2026, 12, 22);
std::string date(int64_t day) {
  std::string text;
  appendIsoDate(text, day);
  return text;
}
int64_t at(int64_t day, int hour) { return day * 86400 + hour * 3600; }

PeriodFigures periods(uint64_t today, uint64_t yesterday, uint64_t thisMonth = 0, uint64_t lastMonth = 0) {
  PeriodFigures p{};
  p[0] = figures(today);
  p[1] = figures(yesterday);
  p[4] = figures(thisMonth);
  p[5] = figures(lastMonth);
  return p;
}

const NodeAddress kJoe{2, 240, 5, 0};
const NodeAddress kQuiet{2, 240, 7, 0};

// Joe: traffic every day, and a reset on T-2 at noon; Quiet: traffic on
// T-20 only.
void writeHistory(const std::string& path) {
  HistoryWriter w(path);
  for (int64_t d : {T - 20, T - 19, T - 3, T - 2, T - 1, T}) w.run(at(d, 8), date(d));
  w.nodeDay(kQuiet, "Quiet Node", date(T - 20), at(T - 20, 10), periods(4, 0));
  w.nodeDay(kQuiet, "Quiet Node", date(T - 19), at(T - 19, 10), periods(0, 4));
  w.nodeDay(kJoe, "Joe Sysop", date(T - 3), at(T - 3, 10), periods(5, 0, 20, 100));
  w.nodeDay(kJoe, "Joe Sysop", date(T - 2), at(T - 2, 9), periods(4, 9, 24, 100));
  w.reset(at(T - 2, 12), "-link2:240/5", {{kJoe, periods(6, 9, 26, 100)}});
  w.nodeDay(kJoe, "Joe Sysop", date(T - 1), at(T - 1, 8), periods(1, 3, 3, 0));
  w.nodeDay(kJoe, "Joe Sysop", date(T), at(T, 10), periods(2, 7, 10, 0));
}

struct HistoryTest : ::testing::Test {
  TempDir dir;
  std::string path = dir.path() + "/quorix.db";
  CapturingEnv env;
  HistoryQuestion question;
  HistoryTest() {
    setTestClock(env.fakeClock);
    question.today = T;
    question.resets = true;
  }
  const NodeHistory& node(const HostHistory& h, const NodeAddress& a) {
    for (const NodeHistory& n : h.nodes) {
      if (n.address == a) return n;
    }
    throw std::runtime_error("no such node");
  }
};

TEST_F(HistoryTest, DaysMonthsResetsBusiestAndQuiet) {
  writeHistory(path);
  HostHistory h;
  ASSERT_TRUE(readHostHistory(env, path, question, h).ok());
  ASSERT_TRUE(h.present);
  EXPECT_EQ(h.firstRunDay, T - 20);
  EXPECT_EQ(h.lastRunDay, T);
  ASSERT_EQ(h.days.size(), 30u);
  ASSERT_EQ(h.nodes.size(), 2u);
  EXPECT_EQ(h.nodes[0].address, kJoe);  // by address
  const NodeHistory& joe = node(h, kJoe);
  ASSERT_EQ(joe.days.size(), 30u);
  // T-3 closed by T-2's yesterday, which the reset then zeroed; T-2 is
  // what the reset zeroed and what came after; T is partial.
  const std::vector<std::pair<uint64_t, bool>> expected{{0, false}, {9, false}, {9, false}, {7, false}, {2, true}};
  for (size_t i = 0; i < expected.size(); ++i) {
    const SpanTraffic& day = joe.days[joe.days.size() - expected.size() + i];
    EXPECT_EQ(day.index, T - 4 + static_cast<int64_t>(i));
    EXPECT_EQ(day.figures, figures(expected[i].first)) << date(day.index);
    EXPECT_EQ(day.partial, expected[i].second) << date(day.index);
  }
  EXPECT_EQ(h.days.back().figures, figures(2));
  EXPECT_TRUE(h.days.back().partial);
  EXPECT_EQ(h.days[h.days.size() - 21].figures, figures(4));  // Quiet's T-20
  ASSERT_EQ(joe.months.size(), 12u);
  EXPECT_EQ(joe.months[10].figures, figures(100));  // November: zeroed by the reset
  EXPECT_EQ(joe.months[11].figures, figures(36));   // December: 26 zeroed, 10 since
  EXPECT_TRUE(joe.months[11].partial);
  ASSERT_EQ(joe.resets.size(), 1u);
  EXPECT_EQ(joe.resets[0].taken, at(T - 2, 12));
  EXPECT_EQ(joe.resets[0].zeroed[0], figures(6));
  EXPECT_EQ(joe.resets[0].zeroed[5], figures(100));
  const NodeHistory& quiet = node(h, kQuiet);
  EXPECT_TRUE(quiet.quiet);
  EXPECT_EQ(quiet.lastTrafficDay, T - 20);
  EXPECT_FALSE(joe.quiet);
  EXPECT_EQ(busiestNodes(h, 10), (std::vector<size_t>{0, 1}));
  EXPECT_EQ(busiestNodes(h, 1), (std::vector<size_t>{0}));
  EXPECT_EQ(quietNodes(h), (std::vector<size_t>{1}));
}

TEST_F(HistoryTest, SelectedNodesOnlyAndNothingWritten) {
  writeHistory(path);
  const std::string before = readText(path);
  question.selected = [](const NodeAddress& a, std::string_view) { return a == kQuiet; };
  HostHistory h;
  ASSERT_TRUE(readHostHistory(env, path, question, h).ok());
  ASSERT_EQ(h.nodes.size(), 1u);
  EXPECT_EQ(h.nodes[0].address, kQuiet);
  EXPECT_EQ(h.days.back().figures, figures(0));  // the host's days are the selected nodes'
  EXPECT_EQ(readText(path), before);
}

TEST_F(HistoryTest, NoHistoryYetIsNoFailure) {
  HostHistory h;
  ASSERT_TRUE(readHostHistory(env, path, question, h).ok());  // no file
  EXPECT_FALSE(h.present);
  EXPECT_FALSE(std::filesystem::exists(path));  // and none made
  { HistoryWriter w(path); }                    // the schema, no run
  ASSERT_TRUE(readHostHistory(env, path, question, h).ok());
  EXPECT_FALSE(h.present);
  writeText(path + "-empty", "");
  ASSERT_TRUE(readHostHistory(env, path + "-empty", question, h).ok());
  EXPECT_FALSE(h.present);
}

TEST_F(HistoryTest, DamageIsAFailureThatNamesTheFile) {
  struct Damage {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* text;
  };
  std::vector<Damage> damages{
      {"garbage", [](const std::string& p) { writeText(p, std::string(4096, 'x')); }, "file is not a database"},
      {"a directory", [](const std::string& p) { std::filesystem::create_directory(p); }, "not a regular file"},
      {"a later schema",
       [](const std::string& p) {
         HistoryWriter w(p);
         w.exec("PRAGMA user_version=5");
       },
       "history of schema version 5, this quorix reads version 4"},
      {"a date that is none",
       [](const std::string& p) {
         HistoryWriter w(p);
         w.run(at(T, 1), "2026-02-30");
       },
       "a run's date is not of the form YYYY-MM-DD"},
      {"readings cut short",
       [](const std::string& p) {
         writeHistory(p);
         HistoryWriter w(p);
         w.exec("UPDATE chunk_day SET readings = readings || x'80'");
       },
       "damaged history: a chunk's readings are not whole"},
  };
#ifndef _WIN32
  // A pipe would hold a reader for ever; a link is no database the
  // recording run keeps.
  damages.push_back(
      {"a pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "not a regular file"});
  damages.push_back({"a link",
                     [&](const std::string& p) {
                       writeHistory(p + ".real");
                       std::filesystem::create_symlink(p + ".real", p);
                     },
                     "not a regular file"});
#endif
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    const std::string p = dir.path() + "/" + d.name + ".db";
    d.make(p);
    HostHistory h;
    Status read = readHostHistory(env, p, question, h);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.path(), p);
    EXPECT_NE(read.text().find(d.text), std::string::npos) << read.line();
    EXPECT_FALSE(h.present);
  }
}

// A chunk's row of an earlier date that is not whole: a recording run
// reads only today's rows and never sets it aside, so the reader leaves
// that chunk's readings of that date out, tells the date, and reads on.
// The same row of today is still a failure.
TEST_F(HistoryTest, DamagedReadingsOfAnEarlierDateAreReadAround) {
  const std::string earlier = "'" + date(T - 2) + "'";
  const std::vector<std::pair<const char*, std::string>> damages{
      {"day row", "UPDATE chunk_day SET readings = readings || x'80' WHERE local_date = " + earlier},
      {"late row",
       "INSERT INTO chunk_late (chunk, local_date, taken, readings) SELECT chunk, local_date, taken, "
       "x'0102' FROM chunk_day WHERE local_date = " +
           earlier},
  };
  for (const auto& [name, sql] : damages) {
    SCOPED_TRACE(name);
    const std::string p = dir.path() + "/" + name + ".db";
    writeHistory(p);
    HistoryWriter(p).exec(sql);
    HostHistory h;
    ASSERT_TRUE(readHostHistory(env, p, question, h).ok());
    EXPECT_EQ(h.damagedDays, (std::vector<int64_t>{T - 2}));
    const NodeHistory& joe = node(h, kJoe);
    // T-1 is closed by T's yesterday, T partial: neither needs T-2's row.
    EXPECT_EQ(joe.days[28].figures, figures(7));
    EXPECT_EQ(joe.days[29].figures, figures(2));
    EXPECT_TRUE(joe.days[29].partial);
    EXPECT_EQ(h.days[h.days.size() - 21].figures, figures(4));  // Quiet's T-20
    // Read as of T-2, the damaged row is today's.
    question.today = T - 2;
    Status read = readHostHistory(env, p, question, h);
    EXPECT_FALSE(read.ok());
    EXPECT_NE(read.text().find("damaged history: a chunk's readings are not whole"), std::string::npos);
    question.today = T;
  }
}

// Rows no recording run will ever meet, as it reads only the rows of its
// own date: readings of a later date (a clock that was ahead; met only on
// that date) and rows whose date is none (a host's sqlite3 tool). Failing
// the read for them would leave --history and the page's trends without
// the history for good, nothing ever setting it aside: they are read
// around like an earlier date's, the dateless ones told as such.
TEST_F(HistoryTest, DamagedRowsNoRecordingRunMeetsAreReadAround) {
  struct Case {
    const char* name;
    std::string date;  // SQL of the row's local_date
    std::vector<int64_t> days;
    bool undated;
  };
  const std::vector<Case> cases{
      {"tomorrow", "'" + date(T + 1) + "'", {T + 1}, false},
      {"a later year", "'9999-12-31'", {daysFromCivil(9999, 12, 31)}, false},
      {"a month that is none", "'2026-12-45'", {}, true},
      {"an integer", "5", {}, true},
      {"text", "'zzzz'", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string p = dir.path() + "/" + c.name + ".db";
    writeHistory(p);
    HistoryWriter(p).exec("INSERT INTO chunk_day (chunk, local_date, taken, readings) VALUES (0, " + c.date +
                          ", 1, x'0102')");
    HostHistory h;
    Status read = readHostHistory(env, p, question, h);
    ASSERT_TRUE(read.ok()) << read.line();
    EXPECT_EQ(h.damagedDays, c.days);
    EXPECT_EQ(h.undatedDamage, c.undated);
    EXPECT_EQ(node(h, kJoe).days[29].figures, figures(2));
  }
}

TEST_F(HistoryTest, DatesPast2038) {
  const int64_t day = daysFromCivil(2105, 12, 31);
  HistoryWriter w(path);
  w.run(at(day, 1), date(day));
  w.run(at(day + 1, 1), date(day + 1));
  w.nodeDay(kJoe, "Joe Sysop", date(day), at(day, 1), periods(5, 0, 50, 0));
  w.nodeDay(kJoe, "Joe Sysop", date(day + 1), at(day + 1, 1), periods(1, 6, 1, 70));
  question.today = day + 1;
  HostHistory h;
  ASSERT_TRUE(readHostHistory(env, path, question, h).ok());
  ASSERT_EQ(h.days.size(), 30u);
  EXPECT_EQ(h.days[28].figures, figures(6));
  EXPECT_EQ(h.days[29].figures, figures(1));
  EXPECT_EQ(h.months[10].figures, figures(70));  // December 2105
  EXPECT_EQ(date(h.days[29].index), "2106-01-01");
}

}  // namespace
}  // namespace quorix
