/*
 * Tests how DateTimeText formats a fixed date at several times under two pairs of formats, and how
 * LogLine joins its parts.
 */
#include "shell/activity_log.h"

#include <gtest/gtest.h>

namespace kranter::shell {
namespace {

TEST(ActivityLogTest, DateTimeText) {
  struct Case {
    int hour, min, sec;
    const char* date_format;
    const char* time_format;
    const char* expected;
  };
  // At exactly midnight only the date is written; one second later the time appears. The %-d and
  // %-H forms drop leading zeros.
  const Case cases[] = {
      {9, 5, 3, "%-d-%-m-%Y", "%-H:%M:%S", "8-12-2026 9:05:03"},
      {0, 0, 0, "%-d-%-m-%Y", "%-H:%M:%S", "8-12-2026"},  // the first second after midnight
      {0, 0, 1, "%-d-%-m-%Y", "%-H:%M:%S", "8-12-2026 0:00:01"},
      {23, 59, 59, "%m/%d/%Y", "%I:%M:%S %p", "12/08/2026 11:59:59 PM"},
  };
  for (const Case& c : cases) {
    std::tm when{};
    when.tm_year = 126;
    when.tm_mon = 11;
    when.tm_mday = 8;
    when.tm_hour = c.hour;
    when.tm_min = c.min;
    when.tm_sec = c.sec;
    EXPECT_EQ(DateTimeText(when, c.date_format, c.time_format), c.expected);
  }
  // Empty fields still get their separators: a colon after the first part and commas between the
  // others.
  EXPECT_EQ(LogLine("t", "", "", "start programma"), "t:,,start programma");
}

}  // namespace
}  // namespace kranter::shell
