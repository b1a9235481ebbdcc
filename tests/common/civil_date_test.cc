/*
 * Table texts go through readIsoDate, and a day number that comes back is written out by
 * appendIsoDate, which must give the same text again.
 */
#include "common/civil_date.h"

#include <gtest/gtest.h>

namespace quorix {
namespace {

TEST(CivilDate, IsoDatesReadAndWritten) {
  struct Case {
    const char* text;
    bool date;
  };
  // 2000 is a multiple of 400 and has a 29 February, 2100 is not and has none; 2106-02-07 is the
  // last day that unsigned 32-bit seconds reach.
  const Case cases[] = {
      {"1970-01-01", true},   {"2026-03-10", true},  {"2024-02-29", true},  {"2000-02-29", true},
      {"2100-02-29", false},  {"2026-02-29", false}, {"2026-02-30", false}, {"2026-04-31", false},
      {"2026-13-01", false},  {"2026-00-10", false}, {"2026-01-00", false}, {"2026-1-10", false},
      {"2026-01-10x", false}, {"2026/01/10", false}, {"", false},           {"2106-02-07", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<int64_t> day = readIsoDate(c.text);
    ASSERT_EQ(day.has_value(), c.date);
    if (!day) continue;
    std::string back;
    appendIsoDate(back, *day);
    EXPECT_EQ(back, c.text);
  }
  EXPECT_EQ(readIsoDate("1970-01-02"), 1);
  EXPECT_EQ(readIsoDate("2038-01-20"), 24856);  // the day after 2^31 seconds
}

}  // namespace
}  // namespace quorix
