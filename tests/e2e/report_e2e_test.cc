// Whole report files written by the real binary for the sample host under a
// fixed clock, compared with reviewed golden files; and -link selection for
// reports and resets.
#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "reset_check.h"

namespace quorix {
namespace {

class ReportE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveFaketime()) GTEST_SKIP() << kNoFaketime;
  }
  HostFixture f;
};

TEST_F(ReportE2E, LayoutsMatchTheirGoldenFiles) {
  struct Case {
    std::vector<std::string> args;
    const char* golden;
  };
  for (const Case& c : {Case{{}, "default.lst"}, Case{{"-long", "-lw"}, "long.lst"}, Case{{"-all", "-long"}, "all.lst"},
                        Case{{"-e", "-ty"}, "empty.lst"}, Case{{"-eonly"}, "eonly.lst"},
                        Case{{"-net", "-f", "-ly"}, "posted-ly.lst"}}) {
    ProcessResult r = f.run(c.args);
    EXPECT_EQ(r.exitCode, 0) << c.golden;
    EXPECT_EQ(f.report(), golden(c.golden)) << c.golden;
  }
}

TEST_F(ReportE2E, EmptyAndFilteredNodeFiles) {
  writeText(f.host + "/zumek.nd", std::string(300, 'x'));  // no whole record
  f.run({});
  EXPECT_EQ(f.report(), golden("no-records.lst"));
  f.writeHost();
  f.run({"-linkNobody"});
  EXPECT_EQ(f.report(), golden("filtered.lst"));
  std::string emptyTag = f.report();
  f.run({"-linkNobody", "-pkt"});  // -pkt with an empty tag keeps the footer
  EXPECT_EQ(f.report(), emptyTag);
}

// The names of the nodes a -link value reports.
std::string reported(HostFixture& f, const std::string& link) {
  f.run({"-e", "-link" + link});
  std::string report = f.report();
  std::string names;
  for (const auto& node : f.hostData.nodes) {
    if (report.find("\n" + node.name.substr(0, 20)) != std::string::npos) names += node.name.substr(0, 4) + ",";
  }
  return names;
}

TEST_F(ReportE2E, LinkSelection) {
  EXPECT_EQ(reported(f, "joe_sysop"), "Joe ,");
  EXPECT_EQ(reported(f, "JOE_SYSOP"), "Joe ,");
  EXPECT_EQ(reported(f, "Some*"), "Some,");
  EXPECT_EQ(reported(f, "some*"), "");
  EXPECT_EQ(reported(f, "240/5"), "");
  EXPECT_EQ(reported(f, "2:240/5"), "Joe ,");
  EXPECT_EQ(reported(f, "2:240/5.1"), "Anna,");
  EXPECT_EQ(reported(f, "2:240"), "");
  EXPECT_EQ(reported(f, "0:240/5"), "");
  EXPECT_EQ(reported(f, "2:240/*"), "Joe ,Anna,Some,Quie,");
  EXPECT_EQ(reported(f, "2:240/12?"), "");
  EXPECT_EQ(reported(f, "2:240/12?.*"), "Some,");
  EXPECT_EQ(reported(f, "[abc"), "");
}

TEST_F(ReportE2E, ResetWithLinkTouchesOnlyTheMatchingRecords) {
  const std::string before = f.nodeFile();
  EXPECT_EQ(f.run({"-reset", "-link2:240/5.[1-9]"}).exitCode, 0);
  std::string after = f.nodeFile();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after, resetNodeFileLike(before, after, [](size_t record) { return record == 1; }));  // 2:240/5.1 only
  EXPECT_NE(after, before);
  EXPECT_EQ(f.run({"-reset", "-linkanna_point"}).exitCode, 0);
  EXPECT_EQ(f.nodeFile(), after);  // the same record again, stamped with the same frozen time
}

TEST_F(ReportE2E, YearsKeepTheirColumns) {
  f.hostData.nodes[0].out.since = 1046418225;  // 28 Feb 2003 07:43:45
  f.writeHost();
  f.run({"-long", "-linkJoe_Sysop"});
  EXPECT_NE(f.report().find("Report Date: 22.Dec.26 14:25\n"), std::string::npos);
  EXPECT_NE(f.report().find("\n [28 Feb 03, 07:43:45]    "), std::string::npos);
}

}  // namespace
}  // namespace quorix
