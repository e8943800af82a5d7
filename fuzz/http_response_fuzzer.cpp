// Fuzz target for the HTTP response reader: any bytes, cut into pieces at
// places the input itself chooses, must give exactly what reading them in one
// piece gives (the same failure text, or the same status line, body, framing
// verdict and unused bytes), and never a body past its bound.
//
// Input: three bytes of piece sizes (1 to 16, used in turn), one byte whose
// lowest bit discards the body after the head, then the answer's bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "acquire/response_reader.h"
#include "base/error.h"

namespace {

using kranter::acquire::ResponseLimits;
using kranter::acquire::ResponseReader;

// Small bounds, so that short inputs reach every one of them.
constexpr ResponseLimits kLimits{64, 128, 512, 1024, 16};

struct Result {
  std::string error;
  std::string status_line;
  std::string body;
  bool done = false;
  bool reusable = false;
  bool doubtful = false;
  size_t unused = 0;

  bool operator==(const Result&) const = default;
};

[[noreturn]] void Abort(const char* what, const std::string& detail) {
  std::fprintf(stderr, "http_response_fuzzer: %s\n%s\n", what, detail.c_str());
  std::abort();
}

Result Read(std::string_view input, const std::vector<size_t>& pieces, bool discard) {
  Result result;
  ResponseReader reader(kLimits);
  try {
    size_t at = 0;
    for (size_t i = 0; at < input.size() && !reader.Done(); ++i) {
      std::string_view piece = input.substr(at, pieces.empty() ? input.size() : pieces[i % pieces.size()]);
      size_t used = 0;
      while (used < piece.size() && !reader.Done()) {
        size_t n = reader.Feed(piece.substr(used));
        if (n == 0) Abort("Feed made no progress", std::string(piece.substr(used)));
        used += n;
        if (discard && reader.HeadDone()) reader.DiscardBody();
      }
      at += used;
    }
    result.unused = input.size() - at;
    result.done = reader.Done() || reader.FeedEof();
  } catch (const kranter::KranterError& e) {
    result.error = e.what();
  }
  result.status_line = reader.StatusLine();
  // After a failure the body is whatever had arrived: not comparable.
  if (result.error.empty()) result.body = reader.Body();
  result.reusable = reader.ConnectionReusable();
  result.doubtful = reader.DoubtfulFraming();
  if (result.body.size() > kLimits.body) Abort("body past its bound", std::to_string(result.body.size()));
  if (discard && !result.body.empty()) Abort("a discarded body was kept", result.body);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  std::vector<size_t> pieces;
  for (size_t i = 0; i < 3; ++i) pieces.push_back(1 + (data[i] & 15));
  const bool discard = data[3] & 1;
  std::string_view input(reinterpret_cast<const char*>(data) + 4, size - 4);

  Result whole = Read(input, {}, discard);
  Result split = Read(input, pieces, discard);
  if (!(whole == split)) {
    Abort("reading in pieces differs from reading at once",
          "whole: " + whole.error + " | " + whole.status_line + "\nsplit: " + split.error + " | " +
              split.status_line);
  }
  return 0;
}
