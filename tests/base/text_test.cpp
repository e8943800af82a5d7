/*
 * Checks StrToInt against a table of texts: each accepted one must give its 32-bit value, and each
 * refused one must throw a KranterError whose message quotes the text in single quotes.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"

namespace kranter::text {
namespace {

struct IntCase {
  std::string text;
  std::optional<int32_t> expected;  // nullopt: not a whole number
};

// The table fixes the grammar: only spaces may lead and nothing may trail; at most one sign comes
// before the digits or the hex introducer; hex takes at most 8 digits, leading zeros included,
// read as a 32-bit pattern, so $FFFFFFFF is -1 and -$80000000 wraps back to INT32_MIN; decimal
// must fit in int32.
TEST(StrToIntTest, ConvertsWholeNumbersAndRejectsEverythingElse) {
  // clang-format off
  const IntCase kCases[] = {
      // decimal, blanks and signs
      {"0", 0}, {"42", 42}, {" 42", 42}, {"   -7", -7}, {"+13", 13}, {"-0", 0}, {"0042", 42},
      {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
      // hexadecimal with each introducer, as a 32-bit pattern
      {"$000000FF", 255}, {"$ff", 255}, {"0x1f", 31}, {"0X1F", 31}, {"x1F", 31}, {"X1f", 31},
      {"-$FF", -255}, {"+$10", 16}, {" $A", 10}, {"$FFFFFFFF", -1}, {"$80000000", INT32_MIN},
      {"$7FFFFFFF", INT32_MAX}, {"-$80000000", INT32_MIN}, {"-x1", -1},
      // not whole numbers
      {"", std::nullopt}, {" ", std::nullopt}, {"abc", std::nullopt}, {"12a", std::nullopt},
      {"42 ", std::nullopt}, {"4 2", std::nullopt}, {"\t42", std::nullopt},
      {"1.5", std::nullopt}, {"1e3", std::nullopt}, {"--1", std::nullopt},
      {"+-1", std::nullopt}, {"- 1", std::nullopt}, {"+", std::nullopt},
      {"2147483648", std::nullopt}, {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt}, {"$", std::nullopt}, {"0x", std::nullopt},
      {"x", std::nullopt}, {"$123456789", std::nullopt}, {"$000000001", std::nullopt},
      {"$-1", std::nullopt}, {"$G", std::nullopt}, {"0x1g", std::nullopt},
      {"00x1", std::nullopt}, {"$ 1", std::nullopt}, {"0$1", std::nullopt},
      {"$+1", std::nullopt}, {"-+1", std::nullopt}, {"0x-1", std::nullopt},
  };
  // clang-format on
  for (const IntCase& c : kCases) {
    SCOPED_TRACE("text: [" + c.text + "]");
    if (c.expected) {
      EXPECT_EQ(StrToInt(c.text), *c.expected);
    } else {
      try {
        StrToInt(c.text);
        // Reached only when the text was accepted although the table says it must be refused.
        ADD_FAILURE() << "no error";
      } catch (const KranterError& e) {
        EXPECT_EQ(e.what(), "'" + c.text + "' is not a valid integer value");
      }
    }
  }
}

}  // namespace
}  // namespace kranter::text
