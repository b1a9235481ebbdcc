/*
 * Tests the two decisions that bring a node into a report. nodeSelected holds a record against a
 * filter by name, address pattern or exact address, and nodeListed holds its traffic against the
 * layout and the empty-node options. The records come from sample::Node values turned by
 * sample::nodeRecord, so both functions work on whole records.
 */
#include "report/link_filter.h"

#include <gtest/gtest.h>

#include "sample_host.h"

namespace quorix {
namespace {

NodeRecord record(const char* name, NodeAddress address) {
  sample::Node n;
  n.name = name;
  n.address = address;
  return sample::nodeRecord(n);
}

LinkFilter nameFilter(const char* text) { return {LinkFilterKind::Name, text, {}}; }
LinkFilter patternFilter(const char* text) { return {LinkFilterKind::AddressPattern, text, {}}; }
LinkFilter addressFilter(NodeAddress a) { return {LinkFilterKind::Address, "", a}; }

TEST(LinkFilter, Names) {
  NodeRecord some = record("Some Node", {2, 240, 123, 0});
  EXPECT_TRUE(nodeSelected(LinkFilter{}, some));
  EXPECT_TRUE(nodeSelected(nameFilter("some node"), some));
  EXPECT_TRUE(nodeSelected(nameFilter("Some*"), some));
  // A name with a star is compared by case, though the plain name above matched in another case.
  EXPECT_FALSE(nodeSelected(nameFilter("Some*"), record("some node", {2, 240, 123, 0})));
  EXPECT_FALSE(nodeSelected(nameFilter("240/123"), some));
  EXPECT_TRUE(nodeSelected(nameFilter("*"), record("", {1, 1, 1, 0})));
  // A lone star takes the empty name, but a second star needs text to be left.
  EXPECT_FALSE(nodeSelected(nameFilter("**"), record("", {1, 1, 1, 0})));
  EXPECT_FALSE(nodeSelected(nameFilter("[abc"), some));
}

TEST(LinkFilter, Addresses) {
  NodeRecord node = record("n", {2, 240, 123, 0});
  NodeRecord point = record("p", {2, 240, 123, 1});
  EXPECT_TRUE(nodeSelected(addressFilter({2, 240, 123, 0}), node));
  EXPECT_FALSE(nodeSelected(addressFilter({2, 240, 123, 0}), point));
  // An address starting with 0 selects nothing here, not even the record that has the same
  // address.
  EXPECT_FALSE(nodeSelected(addressFilter({0, 240, 123, 0}), record("z", {0, 240, 123, 0})));
  EXPECT_TRUE(nodeSelected(addressFilter({2, 240, 0, 0}), record("h", {2, 240, 0, 0})));
  EXPECT_TRUE(nodeSelected(patternFilter("2:240/*"), point));
  // The pattern must cover the address to its end: 2:240/123.0 leaves ".0" over, which the ".*"
  // below takes up.
  EXPECT_FALSE(nodeSelected(patternFilter("2:240/12?"), node));
  EXPECT_TRUE(nodeSelected(patternFilter("2:240/12?.*"), node));
}

// The empty-period rules decide which selected nodes are listed; a node is
// empty only in the report's period: traffic in another counts for nothing.
TEST(LinkFilter, ListedByTheEmptyPeriodRules) {
  sample::Node busy;
  busy.out.bytes[0] = 1;  // today
  sample::Node quiet;
  quiet.in.messages[1] = 5;  // yesterday only
  const NodeRecord busyRecord = sample::nodeRecord(busy);
  const NodeRecord quietRecord = sample::nodeRecord(quiet);
  struct Case {
    ReportLayout layout;
    bool includeEmpty, onlyEmpty, busyListed, quietListed;
  };
  // With both flags set onlyEmpty wins and the busy node drops out; the All layout lists both
  // nodes in spite of onlyEmpty.
  for (const Case& c :
       {Case{ReportLayout::Default, false, false, true, false}, Case{ReportLayout::Long, true, false, true, true},
        Case{ReportLayout::Default, true, true, false, true}, Case{ReportLayout::All, false, true, true, true}}) {
    ReportOptions options;
    options.layout = c.layout;
    options.includeEmpty = c.includeEmpty;
    options.onlyEmpty = c.onlyEmpty;
    EXPECT_EQ(nodeListed(options, busyRecord), c.busyListed) << c.includeEmpty << c.onlyEmpty;
    EXPECT_EQ(nodeListed(options, quietRecord), c.quietListed) << c.includeEmpty << c.onlyEmpty;
  }
}

}  // namespace
}  // namespace quorix
