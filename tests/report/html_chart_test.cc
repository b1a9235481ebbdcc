// The page's chart of the nodes of most traffic: whatever order the nodes
// come in, it shows the same ones, in the same order.
#include "report/html_chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/byte_codec.h"

namespace quorix {
namespace {

struct Node {
  NodeRecord record;
  PeriodCounts figures;
};

Node node(uint16_t number, uint32_t bytesIn, uint32_t bytesOut) {
  Node n{};
  store16(n.record.bytes.data(), 2);  // zone, net, node, point
  store16(n.record.bytes.data() + 2, 240);
  store16(n.record.bytes.data() + 4, number);
  const std::string name = "Node " + std::to_string(number);
  std::copy(name.begin(), name.end(), n.record.bytes.begin() + kNameOffset);
  n.figures = {1, 1, bytesIn, bytesOut};
  return n;
}

std::string chartOf(const std::vector<Node>& nodes) {
  HtmlChart chart(ReportPeriod::Today);
  for (const Node& n : nodes) chart.keep(n.record, n.figures);
  std::string out;
  chart.append(out);
  return out;
}

// 1,000 nodes of distinct traffic (some of none), fed rising, falling and
// shuffled: the chart is the one of its top nodes alone, fed in its order.
TEST(HtmlChart, ShowsTheSameTopNodesInAnyOrder) {
  std::vector<Node> nodes;
  for (uint16_t i = 0; i < 1000; ++i) nodes.push_back(node(i, i % 7 == 0 ? 0u : i * 1000u, i % 7 == 0 ? 0u : 5u));
  std::vector<Node> top = nodes;
  std::sort(top.begin(), top.end(), [](const Node& a, const Node& b) { return a.figures.bytesIn > b.figures.bytesIn; });
  top.resize(kChartNodes);
  const std::string expected = chartOf(top);
  EXPECT_NE(expected.find("Node 999"), std::string::npos);
  EXPECT_EQ(expected.find("Node 0 "), std::string::npos);
  EXPECT_EQ(chartOf(nodes), expected);
  std::reverse(nodes.begin(), nodes.end());
  EXPECT_EQ(chartOf(nodes), expected);
  std::mt19937 rng(31);
  for (int round = 0; round < 5; ++round) {
    std::shuffle(nodes.begin(), nodes.end(), rng);
    EXPECT_EQ(chartOf(nodes), expected);
  }
}

// Nodes of equal traffic rank in the file's order: of 300 equal ones the
// chart shows the first ones, however many came before it was trimmed.
TEST(HtmlChart, EqualTrafficKeepsTheFilesOrder) {
  std::vector<Node> nodes;
  for (uint16_t i = 0; i < 300; ++i) nodes.push_back(node(i, 4096, 4096));
  std::vector<Node> first(nodes.begin(), nodes.begin() + kChartNodes);
  EXPECT_EQ(chartOf(nodes), chartOf(first));
}

}  // namespace
}  // namespace quorix
