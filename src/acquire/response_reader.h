#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kranter::acquire {

/// Bounds on what one answer may hold, so that a hostile or broken server
/// cannot make the client exhaust memory. Every length excludes the line end.
struct ResponseLimits {
  size_t status_line = 8 * 1024;
  size_t header_line = 64 * 1024;
  size_t header_section = 256 * 1024;  ///< all header lines of one head, line ends included
  size_t body = 16 * 1024 * 1024;
  size_t chunk_size_line = 4 * 1024;
};

struct HeaderField {
  std::string name;
  std::string value;
};

/// Reads one HTTP/1.x answer from bytes that arrive in pieces of any size.
///
/// Interim "100" heads are skipped. The body is framed as the page client
/// needs it: a Content-Length of 1 or more wins, else chunked coding, else
/// (no Content-Length at all) everything until the server closes; 1xx, 204
/// and 304 answers have no body. Every failure, a broken answer or a bound
/// passed, throws KranterError with a readable text; the reader is then spent.
class ResponseReader {
 public:
  explicit ResponseReader(ResponseLimits limits = {});

  /// Consumes bytes from the front of `data` and returns how many it used.
  /// It stops right after the final head (so the caller can decide between
  /// keeping and discarding the body) and at the end of the answer; bytes
  /// after the end are not used.
  size_t Feed(std::string_view data);
  /// The server closed the connection. Returns true when that completes the
  /// answer (a body that runs until close), false when the answer is cut short.
  bool FeedEof();

  /// The final head (not a "100") has been read.
  bool HeadDone() const { return head_done_; }
  /// The whole answer has been read.
  bool Done() const { return state_ == State::kDone; }

  /// From here on body bytes are counted against the bound but not kept.
  void DiscardBody() { discard_body_ = true; }
  /// The body ends only when the server closes the connection.
  bool BodyUntilClose() const { return framing_ == Framing::kUntilClose; }

  /// The status line of the final head, exactly as received without its line end.
  const std::string& StatusLine() const { return status_line_; }
  int StatusCode() const { return status_code_; }
  /// The header fields of the final head in order, names as received.
  const std::vector<HeaderField>& Headers() const { return headers_; }
  /// The first value of header `name` (case-insensitive), or nullptr.
  const std::string* Find(std::string_view name) const;

  const std::string& Body() const { return body_; }
  std::string TakeBody() { return std::move(body_); }

  /// The answer's framing left doubt about where it ends: Content-Length
  /// together with chunked coding, or two different Content-Length values.
  bool DoubtfulFraming() const { return doubtful_; }
  /// The connection may carry the next request: the answer is complete, its
  /// end was known without the server closing, its framing is beyond doubt,
  /// and the server did not ask to close it.
  bool ConnectionReusable() const;

 private:
  enum class State {
    kStatusLine,
    kHeaders,
    kBodyLength,
    kChunkSize,
    kChunkData,
    kChunkDataEnd,
    kTrailers,
    kUntilClose,
    kDone,
    kFailed
  };
  enum class Framing { kNone, kLength, kChunked, kUntilClose };

  size_t FeedLine(std::string_view data, size_t limit, const char* what);
  size_t FeedBody(std::string_view data);
  void OnLine(std::string line);
  void OnStatusLine(std::string line);
  void OnHeaderLine(const std::string& line);
  void OnHeadEnd();
  void OnChunkSizeLine(const std::string& line);
  void CountHeadBytes(size_t n);
  void ChooseFraming();
  bool SaysClose() const;
  void KeepBody(std::string_view bytes);
  [[noreturn]] void Fail(const std::string& message);

  ResponseLimits limits_;
  State state_ = State::kStatusLine;
  Framing framing_ = Framing::kNone;
  std::string line_;  // the unfinished line
  bool head_done_ = false;
  size_t head_bytes_ = 0;
  std::string status_line_;
  int status_code_ = 0;
  bool http10_ = false;
  std::vector<HeaderField> headers_;
  uint64_t remaining_ = 0;  // of the Content-Length body or the current chunk
  uint64_t body_size_ = 0;
  std::string body_;
  bool discard_body_ = false;
  bool doubtful_ = false;
};

/// Whether the comma-separated header value holds `token` (case-insensitive).
bool HasToken(std::string_view list, std::string_view token);

}  // namespace kranter::acquire
