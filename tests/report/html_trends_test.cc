// The web page's trends from hand-made TrafficTrends (the history that
// fills them is its own unit), and the page's rows: the first of them as a
// table of their own, all of them as data.
#include "report/html_trends.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "e2e_fixture.h"
#include "memory_env.h"
#include "open_file.h"
#include "report/html_report.h"
#include "sample_host.h"

namespace quorix {
namespace {

// The search goes on one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Three days for the host, the middle one without traffic, and two nodes, the second of which has
// only zeros and is also the quiet link. Any change here changes the golden page.
TrafficTrends handMadeTrends() {
  TrafficTrends trends;
  trends.hostDays = {{"2026-03-29", 10, 12, 40960, 81920, false},
                     {"2026-03-30", 0, 0, 0, 0, false},
                     {"2026-03-31", 3, 1, 1048576, 512, true}};
  trends.nodes = {{{2, 240, 5, 0}, {{"2026-03-30", 1, 2, 300, 400, false}, {"2026-03-31", 5, 6, 700, 800, true}}},
                  {{2, 240, 7, 0}, {{"2026-03-30", 0, 0, 0, 0, false}, {"2026-03-31", 0, 0, 0, 0, false}}}};
  // A name of the node file (code page 437) with markup in it, and a date
  // that would end the data element if it went in unescaped.
  trends.quiet = {{{2, 240, 7, 0}, "<b>\"Caf\x82\" & Co</b>", "2026-02-</script>"}};
  return trends;
}

// Runs a writer against a file held in memory and returns the text it left there.
std::string written(const std::function<void(BufferedFile&)>& write) {
  MemoryEnv env;
  env.directories.insert(".");
  {
    // The file is closed, and its scope ended, before the text is read back, so nothing is still
    // waiting in its buffer.
    BufferedFile out(openFile(env, "./page", OpenMode::Create, Share::Any));
    write(out);
    EXPECT_TRUE(out.close().ok());
  }
  return env.text("./page");
}

TEST(HtmlTrends, TheDaysTheQuietLinksAndTheNodesDataMatchTheirGoldenFile) {
  const TrafficTrends trends = handMadeTrends();
  const std::string text = written([&](BufferedFile& out) { writeTrends(out, trends); });
  EXPECT_EQ(text, golden("html-trends.html"));
  // EXPECT_EQ does not end the test, so after a mismatch the actual page can still be written out.
  if (text != golden("html-trends.html")) {
    std::filesystem::create_directories("golden-actual");
    writeText("golden-actual/html-trends.html", text);  // kept for review
  }
  // The quiet link's date holds a closing script tag of its own; a count of one shows that it did
  // not reach the page as it stands.
  EXPECT_EQ(countOf(text, "</script>"), 1u);
  EXPECT_EQ(countOf(text, "<b>"), 1u);  // the quiet link's name, as text
}

// The same host is written with trends and without; each mark of the trends must be there in the
// first page and absent from the second.
TEST(HtmlTrends, APageGainsItsTrendColumnOnlyWithTrends) {
  const TrafficTrends trends = handMadeTrends();
  sample::Host host = sample::sampleHost("/host");
  // The cast gives both elements one type, without which the list's type could not be deduced.
  for (const TrafficTrends* given : {&trends, static_cast<const TrafficTrends*>(nullptr)}) {
    const std::string page = written([&](BufferedFile& out) {
      MemoryEnv env;
      DataReportContext context;
      context.trends = given;
      HtmlReport report(out, env.clock(), context);
      report.begin();
      for (const sample::Node& node : host.nodes) report.node(sample::nodeRecord(node));
      report.end();
    });
    const bool with = given != nullptr;
    EXPECT_EQ(page.find("<table id=\"nodes\" class=\"default trend\">") != std::string::npos, with);
    // One empty trend cell for each node, or none at all.
    EXPECT_EQ(countOf(page, "<td class=\"c-tr\"></td>"), with ? host.nodes.size() : 0u);
    EXPECT_EQ(page.find("<th scope=\"col\" class=\"c-tr\">Trend</th>") != std::string::npos, with);
    EXPECT_EQ(page.find("<script type=\"application/json\" id=\"trends\">") != std::string::npos, with);
    EXPECT_EQ(page.find("<section id=\"days\">") != std::string::npos, with);
  }
}

// The table ends with the node that brings it to 100 rows or more. The All layout gives eight rows
// a node, so 13 nodes make 104 rows, and 300 nodes are cut at 104 of 2400. The note belongs only
// to a page whose table was cut: 100 and 104 rows that are all shown have none.
TEST(HtmlReportRows, TheFirstRowsStandAsATableAndEveryRowIsData) {
  struct Case {
    size_t nodes;
    ReportLayout layout;
    size_t tableRows;
    const char* note;
  };
  for (const Case& c : {Case{100, ReportLayout::Default, 100, nullptr},
                        Case{101, ReportLayout::Default, 100, "the first 100 of its 101 rows"},
                        Case{13, ReportLayout::All, 104, nullptr},
                        Case{300, ReportLayout::All, 104, "the first 104 of its 2400 rows"}}) {
    const std::string page = written([&](BufferedFile& out) {
      MemoryEnv env;
      DataReportContext context;
      context.options.layout = c.layout;
      HtmlReport report(out, env.clock(), context);
      report.begin();
      // Only the address and the name change from node to node; the other fields keep their
      // defaults.
      sample::Node node;
      for (size_t i = 0; i < c.nodes; ++i) {
        node.address = {2, 240, static_cast<uint16_t>(i), 0};
        node.name = "Node " + std::to_string(i);
        report.node(sample::nodeRecord(node));
      }
      report.end();
    });
    EXPECT_EQ(countOf(page, "<tr><td class=\"c-nm\""), c.tableRows) << c.nodes;
    // The data has one entry a node in either layout, so 300 nodes give 300 entries and not 2400.
    EXPECT_EQ(countOf(page, "\n[\"Node "), c.nodes) << c.nodes;
    EXPECT_EQ(page.find("<noscript>") != std::string::npos, c.note != nullptr) << c.nodes;
    if (c.note) {
      EXPECT_NE(page.find(c.note), std::string::npos) << c.nodes;
    }
    // The data's nodes in file order, the table's before the data.
    EXPECT_LT(page.find("\n[\"Node 0\""), page.find("\n[\"Node 1\"")) << c.nodes;
    // rfind() takes the last table row, so all of them come before the data.
    EXPECT_LT(page.rfind("<tr><td class=\"c-nm\""), page.find("id=\"data\"")) << c.nodes;
  }
}

}  // namespace
}  // namespace quorix
