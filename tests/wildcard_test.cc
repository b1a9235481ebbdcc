/*
 * Checks that wildcardMatches accepts a lone star as its first argument.
 */
#include "report/wildcard.h"

#include <gtest/gtest.h>

namespace quorix {
namespace {

TEST(Wildcard, Placeholder) { EXPECT_TRUE(wildcardMatches("*", "")); }

}  // namespace
}  // namespace quorix
