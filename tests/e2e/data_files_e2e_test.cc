// The report's data files (--csv, --json, --html) written by the real
// binary for the sample host under a fixed clock: golden files for each
// layout, names in code page 437, the files a data file may not replace,
// and runs that must write none.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e_fixture.h"

namespace quorix {
namespace {

class DataFilesE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveFaketime()) GTEST_SKIP() << kNoFaketime;
  }
  HostFixture f;
  std::vector<std::string> dataWords() { return {"--csv=nodes.csv", "--json=nodes.json", "--html=nodes.html"}; }
};

// Compares a written file with its golden file; a differing file is kept
// in the build tree for review.
void expectGolden(const std::string& written, const std::string& name) {
  const std::string expected = golden(name);
  EXPECT_EQ(written, expected) << name;
  if (written != expected) {
    std::filesystem::create_directories("golden-actual");
    writeText("golden-actual/" + name, written);
  }
}

TEST_F(DataFilesE2E, EveryLayoutMatchesItsGoldenFilesAndLeavesTheTextReportAsItWas) {
  struct Case {
    std::vector<std::string> args;
    const char* stem;
    const char* textGolden;
  };
  for (const Case& c : {Case{{}, "data-default", "default.lst"}, Case{{"-long", "-lw"}, "data-long", "long.lst"},
                        Case{{"-all", "-long"}, "data-all", "all.lst"}, Case{{"-eonly"}, "data-eonly", "eonly.lst"}}) {
    std::vector<std::string> args = c.args;
    for (const std::string& word : dataWords()) args.push_back(word);
    ProcessResult r = f.run(args);
    EXPECT_EQ(r.exitCode, 0) << c.stem << r.err;
    EXPECT_EQ(r.err, "") << c.stem;
    EXPECT_EQ(f.report(), golden(c.textGolden)) << c.stem;
    for (const char* extension : {".csv", ".json", ".html"}) {
      expectGolden(f.report(std::string("nodes") + extension), std::string(c.stem) + extension);
    }
    // Nothing but the report and the three files: no temporary file left.
    EXPECT_EQ(listDirectory(f.work).size(), 4u) << c.stem;
  }
}

TEST_F(DataFilesE2E, NamesAreCodePage437AndQuotedWhereTheFormatAsks) {
  f.hostData.nodes[0].name = "J\x81rgen \"Big\" M\x94ller, Sysop <&>\x01";
  f.writeHost();
  ASSERT_EQ(f.run({"-linkJ*", "--csv=n.csv", "--json=n.json", "--html=n.html"}).exitCode, 0);
  EXPECT_NE(f.report("n.csv").find(",\"J\xC3\xBCrgen \"\"Big\"\" M\xC3\xB6ller, Sysop <&>\xE2\x98\xBA\","),
            std::string::npos);
  EXPECT_NE(f.report("n.json").find("\"name\":\"J\xC3\xBCrgen \\\"Big\\\" M\xC3\xB6ller, Sysop <&>\xE2\x98\xBA\""),
            std::string::npos);
  EXPECT_NE(f.report("n.html").find("<td>J\xC3\xBCrgen &quot;Big&quot; M\xC3\xB6ller, Sysop &lt;&amp;&gt;\xE2\x98\xBA</td>"),
            std::string::npos);
}

TEST_F(DataFilesE2E, RefusedOrFailedFilesGive255AfterAFullTextReport) {
  writeText(f.work + "/opt", "--json=opt.json\n");
  std::filesystem::create_directories(f.work + "/sub");
  struct Case {
    std::vector<std::string> args;
    std::string errLine;
  };
  const std::string nd = joinPath(f.host, "zumek.nd");
  const std::string cf = joinPath(f.host, "zumek.cf");
  const std::string ser = joinPath(f.host, "quorix.ser");
  const std::vector<uint8_t> config = sample::configBytes(f.hostData);
  for (const Case& c : {
           Case{{"--csv=" + nd}, nd + ": is a host file, not a data file\n"},
           Case{{"--json=" + cf}, cf + ": is a host file, not a data file\n"},
           Case{{"--html=" + ser}, ser + ": is a host file, not a data file\n"},
           Case{{"--csv=nodestat.lst"}, "nodestat.lst: is the report file, not a data file\n"},
           Case{{"-@opt", "--csv=opt"}, "opt: is the option file, not a data file\n"},
           Case{{"--csv=x", "--json=./x"}, "./x: is named for two data files\n"},
           Case{{"--html"}, "--html=: no file name given\n"},
           Case{{"--json=/dev/null"}, "/dev/null: not a regular file\n"},
           Case{{"--csv=sub"}, "sub: Is a directory\n"},
           Case{{"--csv=missing/x.csv"}, "missing/x.csv: No such file or directory\n"},
       }) {
    const std::string nodeFile = f.nodeFile();
    ProcessResult r = f.run(c.args);
    EXPECT_EQ(r.exitCode, 255) << c.errLine;
    EXPECT_EQ(r.err, c.errLine);
    EXPECT_EQ(f.report(), golden("default.lst")) << c.errLine;
    EXPECT_EQ(f.nodeFile(), nodeFile);
    EXPECT_EQ(readText(cf), std::string(config.begin(), config.end()));
    EXPECT_FALSE(std::filesystem::exists(ser)) << c.errLine;
    for (const std::string& name : listDirectory(f.work)) {
      EXPECT_TRUE(name == "nodestat.lst" || name == "opt" || name == "opt.json" || name == "x" || name == "sub") << name;
    }
  }
  // The other files of the run are written all the same.
  EXPECT_EQ(f.run({"--csv=ok.csv", "--json=" + nd}).exitCode, 255);
  EXPECT_NE(f.report("ok.csv").find("2:240/5.0"), std::string::npos);
}

TEST_F(DataFilesE2E, OptionFileLinesNameFilesAndWinAndAResetWritesNone) {
  writeText(f.work + "/nightly.opt", "; the web page\n--html=page.html\n--csv=file.csv\n");
  ASSERT_EQ(f.run({"--csv=cmd.csv", "-@nightly.opt"}).exitCode, 0);
  EXPECT_TRUE(std::filesystem::exists(f.work + "/page.html"));
  EXPECT_TRUE(std::filesystem::exists(f.work + "/file.csv"));
  EXPECT_FALSE(std::filesystem::exists(f.work + "/cmd.csv"));
  // An existing file is replaced whole.
  writeText(f.work + "/old.json", std::string(100000, 'x'));
  ASSERT_EQ(f.run({"--json=old.json"}).exitCode, 0);
  EXPECT_EQ(f.report("old.json"), golden("data-default.json"));

  const std::string before = f.nodeFile();
  ProcessResult r = f.run({"-reset", "-link2:240/5", "--csv=reset.csv", "-@nightly.opt"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(f.nodeFile(), before);
  EXPECT_FALSE(std::filesystem::exists(f.work + "/reset.csv"));
  EXPECT_EQ(f.report("page.html").find("<td>Joe Sysop</td>") != std::string::npos, true);  // the earlier page stays
}

}  // namespace
}  // namespace quorix
