// The traffic history end to end: runs on several days under a frozen
// clock record the node file as the mail processor changes it (today's
// counters grow; at a day's roll today moves to yesterday), a reset
// between, then --history and --history=json of the real binary are
// compared with what they must say, the JSON read by jq.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/civil_date.h"
#include "e2e_fixture.h"
#include "history_fixture.h"

namespace quorix {
namespace {

constexpr int kToday = 0, kYesterday = 1;

// Seconds since 1970 of "YYYY-MM-DD hh:mm:ss", UTC (the tests' zone).
int64_t utcSeconds(const std::string& when) {
  const int64_t day = *readIsoDate(when.substr(0, 10));
  return day * 86400 + std::stoi(when.substr(11, 2)) * 3600 + std::stoi(when.substr(14, 2)) * 60 +
         std::stoi(when.substr(17, 2));
}

class HistoryE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveFaketime()) GTEST_SKIP() << kNoFaketime;
    // Counting starts from nothing; one name holds what JSON must escape
    // and code page 437 (a quote, a backslash, a control byte, an o umlaut).
    for (sample::Node& n : f.hostData.nodes) n.in = n.out = sample::Traffic{{}, {}, n.in.since};
    f.hostData.nodes[2].name = "S\x94me \"Node\" \\ \x01x";
    f.writeHost();
  }

  sample::Node& node(size_t i) { return f.hostData.nodes[i]; }
  // The mail processor counts a node's traffic: today, this week, month
  // and year grow.
  void traffic(size_t i, uint32_t messages, uint32_t bytes) {
    for (int slot : {0, 2, 4, 6}) {
      node(i).in.messages[static_cast<size_t>(slot)] += messages;
      node(i).in.bytes[static_cast<size_t>(slot)] += bytes;
      node(i).out.messages[static_cast<size_t>(slot)] += messages / 2;
      node(i).out.bytes[static_cast<size_t>(slot)] += bytes / 2;
    }
    f.writeHost();
  }
  // A day's roll: today moves to yesterday.
  void rollDay() {
    for (sample::Node& n : f.hostData.nodes) {
      for (sample::Traffic* t : {&n.in, &n.out}) {
        t->messages[kYesterday] = t->messages[kToday];
        t->bytes[kYesterday] = t->bytes[kToday];
        t->messages[kToday] = t->bytes[kToday] = 0;
      }
    }
    f.writeHost();
  }

  // A run of quorix on `when`: a report, which records the node file into
  // the history.
  void recordDay(const std::string& when) {
    ProcessResult r = f.run({"-edit", "-f/dev/null"}, at(when));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.err, "");
  }
  // A reset of node `i` on `when`: what it zeroes is recorded first.
  void resetNode(size_t i, const std::string& when) {
    ProcessResult r = f.run({"-edit", "-reset", "-link" + formatAddress(node(i).address)}, at(when));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.err, "");
    // The node file as the reset left it: node i's blocks zeroed and
    // stamped with the reset's time.
    node(i).in = node(i).out = sample::Traffic{{}, {}, static_cast<uint32_t>(utcSeconds(when))};
  }
  ProcessOptions at(const std::string& when) {
    ProcessOptions o = f.options();
    o.frozenAt = when;
    return o;
  }

  // Joe (node 0) every day and reset on the 20th; Anna (1) on the 14th
  // only; Some Node (2) on two days.
  void liveSomeDays() {
    traffic(1, 3, 3072);
    recordDay("2026-12-14 22:00:00");
    rollDay();
    recordDay("2026-12-15 08:00:00");
    rollDay();
    traffic(0, 10, 10240);
    traffic(2, 100, 1048576);
    recordDay("2026-12-18 10:00:00");
    traffic(0, 5, 5120);
    recordDay("2026-12-18 20:00:00");
    rollDay();
    traffic(0, 2, 2048);
    recordDay("2026-12-19 09:00:00");
    rollDay();
    traffic(0, 3, 3072);
    resetNode(0, "2026-12-20 11:00:00");
    traffic(0, 4, 4096);
    traffic(2, 50, 524288);
    recordDay("2026-12-20 18:00:00");
    rollDay();
    traffic(0, 1, 1024);
    recordDay("2026-12-21 08:00:00");
  }

  HostFixture f;
};

TEST_F(HistoryE2E, TextOfSeveralDays) {
  liveSomeDays();
  const std::string db = readText(f.host + "/quorix.db");
  ProcessResult r = f.run({"--history"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  std::string days;
  for (int d = 13; d <= 22; ++d) {
    const char* rows[] = {
        "2026-12-13                                   0           0    0.000    0.000\n",  // before the first run
        "2026-12-14                                   3           1    0.003    0.001\n",
        "2026-12-15                                   0           0    0.000    0.000\n",
        "2026-12-16                                   0           0    0.000    0.000\n",
        "2026-12-17                                   0           0    0.000    0.000\n",
        "2026-12-18                                 115          57    1.015    0.507\n",
        "2026-12-19                                   2           1    0.002    0.001\n",
        "2026-12-20                                  57          28    0.507    0.253\n",
        "2026-12-21 partial                           1           0    0.001    0.000\n",
        "2026-12-22 partial                           0           0    0.000    0.000\n",
    };
    days += rows[d - 13];
  }
  const std::string sep = kSeparatorLine;
  const std::string expected =
      "Traffic history of 2:240/1.0 on 2026-12-22\n"
      "\nDay, last 30 days                      Msgs In    Msgs Out    Mb In   Mb Out\n" +
      sep + "\n" + days + "\nMonth                                  Msgs In    Msgs Out    Mb In   Mb Out\n" + sep +
      "\n"
      "2026-11                                      0           0    0.000    0.000\n"
      "2026-12 partial                            178          87    1.527    0.764\n"
      "\nMost traffic, last 30 days             Msgs In    Msgs Out    Mb In   Mb Out\n" +
      sep +
      "\n"
      "S\x94me \"Node\" \\  x (2:240/123.0)             150          75    1.500    0.750\n"
      "Joe Sysop (2:240/5.0)                       25          11    0.024    0.012\n"
      "Anna Point (2:240/5.1)                       3           1    0.003    0.001\n"
      "\nGone quiet, no traffic in the last 7 days          Last traffic\n" +
      sep +
      "\n"
      "Anna Point (2:240/5.1)                             2026-12-14\n";
  EXPECT_EQ(r.out, expected);
  // Only read: the history and the host's files are as they were, and no
  // report was written.
  EXPECT_EQ(readText(f.host + "/quorix.db"), db);
  EXPECT_FALSE(std::filesystem::exists(f.work + "/nodestat.lst"));

  // -link narrows every part to the matching nodes.
  r = f.run({"--history", "-link2:240/5.*"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("Traffic history of 2:240/1.0 on 2026-12-22, nodes -link2:240/5.*\n"), std::string::npos);
  EXPECT_NE(r.out.find("2026-12-18                                  15           7    0.015    0.007\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("2:240/123.0"), std::string::npos);
}

// A name longer than the label's columns is cut, never the address: the
// busiest and the quiet lines still tell which node they are.
TEST_F(HistoryE2E, ALongNameKeepsItsAddressInTheText) {
  node(1).name = std::string(60, 'N');
  f.writeHost();
  traffic(1, 3, 3072);
  recordDay("2026-12-14 22:00:00");
  ProcessResult r = f.run({"--history"}, at("2026-12-22 12:00:00"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string label = std::string(34 - std::string(" (2:240/5.1)").size(), 'N') + " (2:240/5.1)";
  EXPECT_NE(r.out.find("\n" + label + " "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n" + label + std::string(17, ' ') + "2026-12-14\n"), std::string::npos) << r.out;
}

// jq, a real reader of JSON, answers each question on the document as
// quorix wrote it.
TEST_F(HistoryE2E, JsonReadByJq) {
  if (!std::filesystem::exists("/usr/bin/jq")) GTEST_SKIP() << "jq is not installed (apt-get install jq)";
  liveSomeDays();
  ProcessResult r = f.run({"--history=json"});
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  writeText(f.work + "/history.json", r.out);
  const std::vector<std::pair<std::string, std::string>> questions{
      {".generator, .version, .host, .today", "\"quorix\"\n\"1.85\"\n\"2:240/1.0\"\n\"2026-12-22\""},
      {".days | length", "10"},
      {"[.days[] | select(.partial) | .date]", "[\"2026-12-21\",\"2026-12-22\"]"},
      {"[.days[] | .msgs_in]", "[0,3,0,0,0,115,2,57,1,0]"},
      {"[.months[] | [.month, .msgs_in, .bytes_in, .partial]]",
       "[[\"2026-11\",0,0,false],[\"2026-12\",178,1601536,true]]"},
      {"[.busiest[] | .address]", "[\"2:240/123.0\",\"2:240/5.0\",\"2:240/5.1\"]"},
      {".quiet", "[{\"address\":\"2:240/5.1\",\"name\":\"Anna Point\",\"last_traffic\":\"2026-12-14\"}]"},
      {"[.nodes[] | .address]",
       "[\"2:240/5.0\",\"2:240/5.1\",\"2:240/7.0\",\"2:240/123.0\",\"2:2400/12345.0\",\"3:633/260.0\"]"},
      {".nodes[0].days",
       "[{\"date\":\"2026-12-18\",\"msgs_in\":15,\"msgs_out\":7,\"bytes_in\":15360,\"bytes_out\":7680,"
       "\"partial\":false},{\"date\":\"2026-12-19\",\"msgs_in\":2,\"msgs_out\":1,\"bytes_in\":2048,"
       "\"bytes_out\":1024,\"partial\":false},{\"date\":\"2026-12-20\",\"msgs_in\":7,\"msgs_out\":3,"
       "\"bytes_in\":7168,\"bytes_out\":3584,\"partial\":false},{\"date\":\"2026-12-21\",\"msgs_in\":1,"
       "\"msgs_out\":0,\"bytes_in\":1024,\"bytes_out\":512,\"partial\":true}]"},
      {".nodes[0].resets | length", "1"},
      {".nodes[0].resets[0].time", "\"2026-12-20T11:00:00+00:00\""},
      {".nodes[0].resets[0].zeroed | keys_unsorted",
       "[\"today\",\"yesterday\",\"this_week\",\"last_week\",\"this_month\",\"last_month\",\"this_year\","
       "\"last_year\"]"},
      {".nodes[0].resets[0].zeroed.today", "{\"msgs_in\":3,\"msgs_out\":1,\"bytes_in\":3072,\"bytes_out\":1536}"},
      {".nodes[0].resets[0].zeroed.yesterday.msgs_in, .nodes[0].resets[0].zeroed.this_month.msgs_in", "2\n20"},
      // Code page 437 as UTF-8; the quote, backslash and control byte
      // (a glyph, as the data files show it) kept whole.
      {".nodes[3].name", R"("S\u00f6me \"Node\" \\ \u263ax")"},
      {".nodes[1].resets, .nodes[2].days", "[]\n[]"},
  };
  for (const auto& [question, answer] : questions) {
    ProcessOptions o = f.options(false);
    ProcessResult jq = runProcess("/usr/bin/jq", {"-c", "-a", question, f.work + "/history.json"}, o);
    EXPECT_EQ(jq.exitCode, 0) << question << ": " << jq.err;
    EXPECT_EQ(jq.out, answer + "\n") << question;
  }
}

TEST_F(HistoryE2E, NoHistoryDamageAndTheDatabaseAsAHostFile) {
  // No history yet: a line, exit 0; beside JSON the line is on the error
  // stream and standard output stays empty. Nothing is made.
  ProcessResult r = f.run({"--history"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "no traffic history yet: " + f.host + "/quorix.db\n");
  r = f.run({"--history=json"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "no traffic history yet: " + f.host + "/quorix.db\n");
  EXPECT_FALSE(std::filesystem::exists(f.host + "/quorix.db"));
  // Only these two words: another value is named, and nothing is done (a
  // report that was never asked for would replace the report file).
  r = f.run({"--history=xml"});
  EXPECT_EQ(r.exitCode, 64);
  EXPECT_EQ(r.err,
            "quorix: not applied: --history=xml (the history is printed as text (--history) or JSON "
            "(--history=json))\n"
            "quorix: nothing done: --history=xml: the history is printed as text (--history) or JSON "
            "(--history=json)\n");
  EXPECT_FALSE(std::filesystem::exists(f.work + "/nodestat.lst"));

  // A damaged history is told and left as it is (setting it aside is the
  // recording run's): exit 2.
  writeText(f.host + "/quorix.db", std::string(2048, 'g'));
  r = f.run({"--history"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, f.host + "/quorix.db: file is not a database\n");
  EXPECT_EQ(readText(f.host + "/quorix.db"), std::string(2048, 'g'));

  // The history and SQLite's files beside it are host files: no report or
  // data file replaces them.
  for (const char* name : {"quorix.db", "quorix.db-wal", "quorix.db-shm"}) {
    SCOPED_TRACE(name);
    writeText(f.host + "/" + name, "kept");
    r = f.run({"-f" + f.host + "/" + name});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_NE(r.err.find("is a host file"), std::string::npos) << r.err;
    // (without recording, which would set the file that is no database
    // aside: here only the data file's refusal is looked at)
    r = f.run({"--no-history", "--csv=" + f.host + "/" + name});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(readText(f.host + "/" + name), "kept");
  }
}

// A host's sqlite3 tool damages a chunk's readings of an earlier date: no
// recording run ever reads them again (it reads today's), so --history,
// its JSON and the page read around that date, tell it in one line, and
// exit 0; the history is not set aside for it.
TEST_F(HistoryE2E, DamagedReadingsOfAnEarlierDateAreReadAround) {
  constexpr char kSqlite[] = "/usr/bin/sqlite3";
  if (!fileExists(kSqlite)) GTEST_SKIP() << "the sqlite3 tool is not installed (apt-get install sqlite3)";
  liveSomeDays();
  const std::string db = f.host + "/quorix.db";
  ProcessOptions tool;
  tool.directory = f.work;
  ProcessResult r =
      runProcess(kSqlite, {db, "UPDATE chunk_day SET readings = x'0102' WHERE local_date = '2026-12-18'"}, tool);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string told =
      db + ": damaged history: a chunk's readings of 2026-12-18 are not whole, read without them\n";
  r = f.run({"--history"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, told);
  // The 18th's traffic is read from the 19th's yesterday counters; the
  // days after it are as ever.
  EXPECT_NE(r.out.find("2026-12-18                                 115          57    1.015    0.507\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("2026-12-20                                  57          28    0.507    0.253\n"),
            std::string::npos)
      << r.out;
  r = f.run({"--history=json"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, told);
  EXPECT_NE(r.out.find("{\"date\":\"2026-12-18\",\"msgs_in\":15,\"msgs_out\":7,"), std::string::npos) << r.out;
  r = f.run({"-edit", "--html=page.html"}, at("2026-12-22 09:00:00"));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, told);
  EXPECT_NE(readText(f.work + "/page.html").find("2026-12-20"), std::string::npos);
  for (const auto& entry : std::filesystem::directory_iterator(f.host)) {
    EXPECT_EQ(entry.path().filename().string().find("damaged"), std::string::npos) << entry.path();
  }
}

// Rows no recording run meets, of a later date and of a date that is
// none, are read around in the one line too; --history stays readable.
TEST_F(HistoryE2E, DamagedRowsOfALaterDateOrOfNoneAreReadAround) {
  constexpr char kSqlite[] = "/usr/bin/sqlite3";
  if (!fileExists(kSqlite)) GTEST_SKIP() << "the sqlite3 tool is not installed (apt-get install sqlite3)";
  liveSomeDays();
  const std::string db = f.host + "/quorix.db";
  ProcessOptions tool;
  tool.directory = f.work;
  ProcessResult r = runProcess(kSqlite,
                               {db,
                                "INSERT INTO chunk_day VALUES (0, '2027-01-05', 1, x'0102'), "
                                "(0, '2026-12-45', 1, x'0102'), (0, 7, 1, x'0102')"},
                               tool);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string told = db +
                           ": damaged history: a chunk's readings of 2027-01-05, a date not of the form YYYY-MM-DD "
                           "are not whole, read without them\n";
  for (const char* word : {"--history", "--history=json"}) {
    SCOPED_TRACE(word);
    r = f.run({word});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, told);
  }
}

// A recording run in the middle of its transaction neither holds
// --history up nor shows it half a snapshot: it reads what was committed.
TEST_F(HistoryE2E, AWriterInItsTransaction) {
  liveSomeDays();
  const std::string before = f.run({"--history=json"}).out;
  HistoryWriter writer(f.host + "/quorix.db");
  writer.exec("BEGIN IMMEDIATE");
  writer.run(utcSeconds("2026-12-22 12:00:00"), "2026-12-22");
  writer.exec("DELETE FROM chunk_day");
  ProcessResult r = f.run({"--history=json"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, before);
  writer.exec("COMMIT");
  EXPECT_NE(f.run({"--history=json"}).out, before);
}

// A page made while a history exists is made as ever; one that cannot
// be read is told, and the page is drawn without its trends.
TEST_F(HistoryE2E, PageBesideTheHistory) {
  liveSomeDays();
  ProcessResult r = f.run({"-edit", "--html=page.html"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(std::filesystem::exists(f.work + "/page.html"));
  writeText(f.host + "/quorix.db", "garbage");
  r = f.run({"-edit", "--html=page.html"});
  EXPECT_EQ(r.exitCode, 0);
  // The recording that follows the page sets the file aside, its bytes
  // kept, with the log the run before left beside it, and begins a new
  // history.
  const std::string aside = f.host + "/quorix.db.damaged-20261222-142536";
  EXPECT_EQ(r.err, f.host + "/quorix.db: file is not a database; the page is drawn without the history's trends\n" +
                       "quorix: " + f.host + "/quorix.db: file is not a database, set aside as " + aside + "\n" +
                       "quorix: " + f.host + "/quorix.db-wal: belongs to it, set aside as " + aside + "-wal\n" +
                       "quorix: " + f.host + "/quorix.db-shm: belongs to it, set aside as " + aside + "-shm\n");
  EXPECT_EQ(readText(f.host + "/quorix.db.damaged-20261222-142536"), "garbage");
}

}  // namespace
}  // namespace quorix
