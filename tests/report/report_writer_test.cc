/*
 * Writes whole reports to a temporary file and compares their text with expected texts put
 * together column by column. render turns RunSettings into ReportOptions, then writes the header,
 * the entries of the listed nodes and the end, in that order, with one ReportTotals carried from
 * the entries to the end. The clock is set by hand, so the report date is known. The tests differ
 * in layout, period, empty-node rules and the way the report closes.
 */
#include "report/report_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "report/link_filter.h"
#include "run/run_settings.h"
#include "sample_host.h"
#include "test_support.h"

namespace quorix {
namespace {

std::string sp(int n) { return std::string(static_cast<size_t>(n), ' '); }

// The slot picks the period the traffic counts for, in the order of the labels in
// AllLayoutListsEveryPeriod: 0 is today, 3 last week, 7 last year.
sample::Node node(std::string name, NodeAddress address, uint32_t mi, uint32_t mo, uint32_t bi, uint32_t bo,
                  int slot = 0) {
  sample::Node n;
  n.name = std::move(name);
  n.address = address;
  n.in.messages[slot] = mi;
  n.out.messages[slot] = mo;
  n.in.bytes[slot] = bi;
  n.out.bytes[slot] = bo;
  // The two dates differ so that the text shows which one was printed; the expected reports have
  // the 2003 one, not this one from 1970.
  n.in.since = 1000;
  n.out.since = 1046418225;  // 28 Feb 2003 07:43:45 UTC
  return n;
}

// Header, entries and end as the run writes them from its settings, with
// the clock at 22 Dec 2026 14:25 (UTC).
std::string render(const RunSettings& settings, const std::vector<sample::Node>& nodes, bool header = true,
                   int year = 2026) {
  TempDir dir;
  std::string path = dir.path() + "/report";
  CapturingEnv env;
  setClock(env.fakeClock, year, 12, 22, 14, 25, 36, 0);
  const ReportOptions options = reportOptions(settings);
  {
    // The inner block ends the BufferedFile's life before the path is read back, as text may still
    // wait in its buffer until then.
    BufferedFile report(openFile(systemEnv(), path, OpenMode::Create, Share::Any));
    StampTimes stamps(env.clock());
    ReportTotals totals;
    if (header) writeReportHeader(report, options, env.clock().now());
    for (const sample::Node& n : nodes) {
      const NodeRecord record = sample::nodeRecord(n);
      // A node that is not listed never reaches writeNodeEntry, so it adds nothing to the totals.
      if (nodeListed(options, record)) writeNodeEntry(report, record, stamps, options, totals);
    }
    writeReportEnd(report, options, totals);
  }
  return readText(path);
}

// The period line is passed with its own blanks and line end. The text stops at the separator line
// because an entry starts with a line end of its own.
std::string defaultHeader(const std::string& periodLine = sp(35) + "for today\n", const std::string& yy = "26") {
  return "\n" + sp(30) + "Node Traffic Report\n" + periodLine + "\n" + sp(26) + "Report Date: 22.Dec." + yy +
         " 14:25\n" + "\nName (Address)" + sp(25) + "Msgs In    Msgs Out    Mb In   Mb Out\n" + kSeparatorLine;
}

const std::string kFooter = "\nreport created by " + kProgramIdentification + "\n";

TEST(Report, DefaultLayoutWithTotals) {
  RunSettings s;
  std::vector<sample::Node> nodes = {
      node("Joe Sysop", {2, 240, 5, 0}, 12, 9, 48213, 30117),
      node(std::string(22, 'a'), {2, 240, 5, 0}, 1, 0, 1023, 0),            // text of exactly 34 characters
      node(std::string(23, 'b'), {2, 240, 5, 0}, 4294967295u, 0, 1536, 0),  // 35 characters: cut to 34
      node("Quiet", {1, 1, 1, 0}, 0, 0, 0, 0),
  };
  // Name and address fill 34 columns and a blank follows: "Joe Sysop (2:240/5.0)" has 21
  // characters and gets 14 blanks, while the 35-character text loses its closing parenthesis.
  // Quiet has no traffic and is left out. The Mb totals are the kilobyte sums divided by 1024: 48
  // gives 0.047 and 29 gives 0.028, less than the 0.029 of Joe's own line.
  std::string expected = defaultHeader() + "\nJoe Sysop (2:240/5.0)" + sp(14) + sp(9) + "12" + sp(11) + "9" +
                         "    0.046    0.029" + "\n" + std::string(22, 'a') + " (2:240/5.0) " + sp(10) + "1" + sp(11) +
                         "0" + "    0.001    0.000" + "\n" + std::string(23, 'b') + " (2:240/5.0 " + " 4294967295" +
                         sp(11) + "0" + "    0.001    0.000" + "\n" + kSeparatorLine + "\n totals:" + sp(27) + sp(9) +
                         "12" + sp(11) + "9" + "    0.047    0.028\n\n" + kFooter;
  // Totals: messages wrap modulo 2^32 (12 + 1 + 4294967295); kilobytes are
  // truncated per node before the sum: 47 + 0 + 1 in, 29 out.
  EXPECT_EQ(render(s, nodes), expected);
}

TEST(Report, LongLayoutWithDatedLine) {
  RunSettings s;
  s.longFormat = 1;
  s.lastWeek = 1;
  s.period = ReportPeriod::LastWeek;
  std::string expected = "\n" + sp(30) + "Node Traffic Report\n" + sp(33) + "for last week\n\n" + sp(26) +
                         "Report Date: 22.Dec.26 14:25\n\n" + sp(30) +
                         "Msgs In     Msgs Out        Kb In       Kb Out\n" + kSeparatorLine +
                         "\nJoe Sysop (2:240/5.0):\n [28 Feb 03, 07:43:45]    " + sp(9) + "12  " + sp(10) + "9  " +
                         sp(9) + "47  " + sp(9) + "29\n" + kSeparatorLine + "\n totals:" + sp(18) + sp(9) + "12  " +
                         sp(10) + "9  " + sp(9) + "47  " + sp(9) + "29\n\n" + kFooter;
  // The traffic must lie in slot 3, the period asked for; in slot 0 the node would count as empty
  // and drop out. This layout prints whole kilobytes: 48213 bytes give 47, 30117 give 29.
  EXPECT_EQ(render(s, {node("Joe Sysop", {2, 240, 5, 0}, 12, 9, 48213, 30117, 3)}), expected);
}

TEST(Report, AllLayoutListsEveryPeriod) {
  RunSettings s;
  s.allValues = 1;
  s.longFormat = 1;  // -all wins over -long
  s.netmail = 1;     // posted: two line ends instead of the footer
  sample::Node n = node("Hub", {2, 240, 1, 0}, 0, 0, 0, 0);
  n.in.messages[7] = 5;
  n.out.bytes[7] = 1048576;
  // This layout has no period line under the title, since the entry itself names the periods.
  std::string expected = "\n" + sp(30) + "Node Traffic Report\n\n" + sp(26) + "Report Date: 22.Dec.26 14:25\n" +
                         "\nName (Address)" + sp(25) + "Msgs In    Msgs Out    Mb In   Mb Out\n" + kSeparatorLine +
                         "\nHub (2:240/1.0) rec'd since 28 Feb 03, 07:43:45";
  const char* labels[] = {"today",      "yesterday",  "this week", "last week",
                          "this month", "last month", "this year", "last year"};
  for (int slot = 0; slot < 8; ++slot) {
    std::string label = labels[slot];
    // Labels end in column 14: "today" gets 9 blanks before it, "this month" 4. Only slot 7 has
    // traffic, yet the other seven lines are printed with zeros; its 1048576 bytes are 1.000 Mb.
    expected += "\n" + sp(14 - static_cast<int>(label.size())) + label + " " + sp(18) + " " + sp(10) +
                (slot == 7 ? "5" : "0") + sp(11) + "0" + "    0.000" + (slot == 7 ? "    1.000" : "    0.000");
  }
  // The first separator line goes with the entry, the second with the report's end: a report
  // without entries has just one. No totals are printed in this layout.
  expected += "\n" + kSeparatorLine + "\n" + kSeparatorLine + "\n\n";
  EXPECT_EQ(render(s, {n}), expected);
}

TEST(Report, EmptyRecordRules) {
  std::vector<sample::Node> nodes = {node("Busy", {1, 1, 1, 0}, 1, 0, 0, 0), node("Idle", {1, 1, 2, 0}, 0, 0, 0, 0)};
  auto names = [&](void (*set)(RunSettings&)) {
    RunSettings s;
    set(s);
    std::string text = render(s, nodes);
    return std::string(text.find("Busy") != std::string::npos ? "B" : "") +
           (text.find("Idle") != std::string::npos ? "I" : "");
  };
  EXPECT_EQ(names([](RunSettings&) {}), "B");
  EXPECT_EQ(names([](RunSettings& s) { s.includeEmpty = 1; }), "BI");
  EXPECT_EQ(names([](RunSettings& s) { s.includeEmpty = s.onlyEmpty = 1; }), "I");
  // With allValues set, onlyEmpty does not keep the busy node out, nor does the idle one need
  // includeEmpty.
  EXPECT_EQ(names([](RunSettings& s) { s.allValues = s.onlyEmpty = 1; }), "BI");
}

TEST(Report, EndWithoutRecordsAndPostedEnds) {
  RunSettings s;
  EXPECT_EQ(render(s, {}, false), "\n" + kSeparatorLine + "\n totals:" + sp(27) + sp(10) + "0" + sp(11) + "0" +
                                      "    0.000    0.000\n\n" + kFooter);
  s.longFormat = 1;
  std::strcpy(s.pktArea, "TRAFFIC");
  // A packet area alone makes the report a posted one: the last two line ends stand where the
  // footer would be. Without entries the long layout has no separator line before its totals,
  // unlike the default layout above.
  EXPECT_EQ(render(s, {}, false),
            "\n totals:" + sp(18) + sp(10) + "0  " + sp(10) + "0  " + sp(10) + "0  " + sp(10) + "0\n\n\n\n");
  s.allValues = 1;
  s.pktArea[0] = '\0';
  EXPECT_EQ(render(s, {}, false), "\n" + kSeparatorLine + kFooter);
}

TEST(Report, YearsPrintTwoDigits) {
  RunSettings s;
  // Only the header is compared. The default header gives the right length because both years take
  // two characters; 2003 must keep its leading zero.
  EXPECT_EQ(render(s, {}, true, 2003).substr(0, defaultHeader().size()), defaultHeader(sp(35) + "for today\n", "03"));
  s.longFormat = 1;
  // This year comes from the node's own date, not from the clock, which stands at 2026 here.
  EXPECT_NE(render(s, {node("N", {1, 1, 1, 0}, 1, 1, 1, 1)}).find("\n [28 Feb 03, 07:43:45]    "), std::string::npos);
}

}  // namespace
}  // namespace quorix
