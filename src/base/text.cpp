#include "base/text.h"

#include <algorithm>
#include <charconv>

#include "base/error.h"

namespace kranter::text {

int32_t StrToInt(std::string_view text) {
  std::string_view rest = text.substr(std::min(text.find_first_not_of(' '), text.size()));
  const bool negative = rest.starts_with('-');
  if (negative || rest.starts_with('+')) rest.remove_prefix(1);
  int base = 10;
  if (rest.starts_with('$') || rest.starts_with('x') || rest.starts_with('X')) {
    rest.remove_prefix(1);
    base = 16;
  } else if (rest.starts_with("0x") || rest.starts_with("0X")) {
    rest.remove_prefix(2);
    base = 16;
  }
  // Unsigned, so that from_chars takes no second sign.
  uint64_t magnitude = 0;
  const char* end = rest.data() + rest.size();
  const auto [stop, error] = std::from_chars(rest.data(), end, magnitude, base);
  const uint64_t most = base == 16 ? 0xFFFFFFFF : uint64_t{0x7FFFFFFF} + (negative ? 1 : 0);
  if (error != std::errc() || stop != end || magnitude > most || (base == 16 && rest.size() > 8)) {
    throw KranterError("'" + std::string(text) + "' is not a valid integer value");
  }
  // Two's complement negation, so that "-$80000000" wraps to itself as it must
  // for a 32-bit pattern.
  const auto pattern = static_cast<uint32_t>(magnitude);
  return static_cast<int32_t>(negative ? 0u - pattern : pattern);
}

}  // namespace kranter::text
