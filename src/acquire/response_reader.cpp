/*
 * Parses one HTTP/1.x response incrementally as a state machine. Feed passes each slice of bytes
 * either to FeedLine, for the status, header, chunk-size and trailer lines, or to FeedBody, for
 * body bytes. Each finished line goes through OnLine to the handler of the current state. When the
 * empty line that ends the final head arrives, ChooseFraming picks length, chunked or until-close
 * framing from the gathered fields and sets the next state, and Feed returns right there. Each
 * bound in ResponseLimits is checked as bytes arrive, and every failure passes through Fail, which
 * leaves the reader in kFailed so that later Feed calls throw as well.
 */
#include "acquire/response_reader.h"

#include <algorithm>
#include <limits>

#include "base/error.h"
#include "base/text.h"

namespace kranter::acquire {
namespace {

// Fail puts this before each of its messages.
constexpr char kPrefix[] = "Invalid HTTP response: ";

// A piece of received text fit to quote in a message: short, one line.
std::string Quote(std::string_view s) {
  // Keeps at most the first 40 bytes and marks a cut with "...", so a 50-byte value shows its
  // first 40 bytes. Control bytes, CR and LF among them, become '?' so the message stays on one
  // line.
  std::string out = "\"" + std::string(s.substr(0, 40)) + (s.size() > 40 ? "...\"" : "\"");
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  }
  return out;
}

// Decimal digits only; saturates far above any body bound instead of overflowing.
bool ParseLength(std::string_view text, uint64_t* value) {
  // An empty text is not a number, so "Content-Length: " with no digits fails instead of reading
  // as 0.
  if (text.empty()) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    // Once v passes 10^18 it stops growing, and 10^18 * 10 + 9 still fits in 64 bits. A longer
    // digit string therefore stays far above any body bound and fails the limit check in
    // ChooseFraming instead of wrapping to a small value.
    v = v > 1'000'000'000'000'000ULL ? v : v * 10 + uint64_t(c - '0');
  }
  *value = v;
  return true;
}

}  // namespace

// Splits on each comma and compares every trimmed item, so "keep-alive, Close" holds "close".
bool HasToken(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    size_t comma = list.find(',');
    if (text::EqualsIgnoreCase(text::Trim(list.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

ResponseReader::ResponseReader(ResponseLimits limits) : limits_(limits) {}

void ResponseReader::Fail(const std::string& message) {
  state_ = State::kFailed;
  throw KranterError(kPrefix + message);
}

size_t ResponseReader::Feed(std::string_view data) {
  // Once a reader has thrown, it keeps throwing, so no caller goes on from half-parsed state.
  if (state_ == State::kFailed) Fail("read on after a failure");
  size_t used = 0;
  // Stops at kDone, so bytes that belong to a following answer stay unused and are left to the
  // caller.
  while (used < data.size() && state_ != State::kDone) {
    // Noting HeadDone before the step lets the test at the end of the loop find the step that
    // finished the final head.
    const bool head_was_done = HeadDone();
    std::string_view rest = data.substr(used);
    switch (state_) {
      case State::kStatusLine:
        used += FeedLine(rest, limits_.status_line, "status line");
        break;
      case State::kHeaders:
      case State::kTrailers:
        used += FeedLine(rest, limits_.header_line, "header line");
        break;
      case State::kChunkSize:
        used += FeedLine(rest, limits_.chunk_size_line, "chunk size line");
        break;
      case State::kChunkDataEnd:
        // A limit of 0 allows only an empty line apart from the CR slack, so anything other than
        // CRLF or LF after chunk data fails as "no line end after chunk data".
        used += FeedLine(rest, 0, "line end after chunk data");
        break;
      default:
        used += FeedBody(rest);
    }
    // Returning just past the final head lets the caller call DiscardBody before any body byte is
    // kept.
    if (!head_was_done && HeadDone()) break;
  }
  return used;
}

bool ResponseReader::FeedEof() {
  // Only an until-close body ends cleanly at EOF. In every other unfinished state the answer was
  // cut short, and the result is false.
  if (state_ == State::kUntilClose) state_ = State::kDone;
  return state_ == State::kDone;
}

// Gathers one line; lines end in LF with an optional CR before it.
size_t ResponseReader::FeedLine(std::string_view data, size_t limit, const char* what) {
  size_t lf = data.find('\n');
  size_t piece = lf == std::string_view::npos ? data.size() : lf;
  // One byte of slack for the CR that may precede the LF.
  if (line_.size() + piece > limit + 1) {
    // With limit 0 (the line end after chunk data), any stray byte means the expected line end is
    // missing, so the message says so instead of naming a length.
    if (limit == 0) Fail(std::string("no ") + what);
    Fail(std::string(what) + " longer than " + std::to_string(limit) + " bytes");
  }
  // Because the check runs before each append, line_ never holds more than limit + 1 bytes, even
  // for a line that arrives in many pieces and never ends.
  line_.append(data.substr(0, piece));
  if (lf == std::string_view::npos) return data.size();
  // Counted with its LF and any CR, because header_section includes line ends.
  const size_t raw_size = line_.size() + 1;
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  // This check is exact now that the CR is gone: a line of limit + 1 bytes without a CR fails
  // here.
  if (line_.size() > limit) {
    if (limit == 0) Fail(std::string("no ") + what);
    Fail(std::string(what) + " longer than " + std::to_string(limit) + " bytes");
  }
  // The line is moved out and line_ cleared before OnLine runs, so the next line starts empty;
  // clear() gives the moved-from string a known state.
  std::string line = std::move(line_);
  line_.clear();
  // Only header and trailer lines count here. The status line has its own bound, and the count
  // starts again for each head and for the trailers.
  if (state_ == State::kHeaders || state_ == State::kTrailers) CountHeadBytes(raw_size);
  OnLine(std::move(line));
  return lf + 1;
}

void ResponseReader::CountHeadBytes(size_t n) {
  head_bytes_ += n;
  if (head_bytes_ > limits_.header_section) {
    Fail("header section longer than " + std::to_string(limits_.header_section) + " bytes");
  }
}

void ResponseReader::OnLine(std::string line) {
  switch (state_) {
    case State::kStatusLine:
      // Stray line ends before an answer (left by a sloppy earlier one) are skipped.
      if (!line.empty()) OnStatusLine(std::move(line));
      break;
    case State::kHeaders:
      if (line.empty()) {
        OnHeadEnd();
      } else {
        OnHeaderLine(line);
      }
      break;
    case State::kTrailers:
      // Trailer fields are read for their bounds only; nothing uses them.
      if (line.empty()) state_ = State::kDone;
      break;
    case State::kChunkSize:
      OnChunkSizeLine(line);
      break;
    default:  // kChunkDataEnd: FeedLine has seen the empty line it wanted
      state_ = State::kChunkSize;
  }
}

void ResponseReader::OnStatusLine(std::string line) {
  // "HTTP/x.y" then a blank, then a three-digit code alone or before a blank.
  size_t blank = line.find(' ');
  // For example, in "HTTP/1.1 404 Not Found" the blank is at 8, bytes 9 to 11 are the code and
  // byte 12 is a blank; "HTTP/1.1 200" with nothing after it also passes.
  bool ok = line.compare(0, 5, "HTTP/") == 0 && blank != std::string::npos && line.size() >= blank + 4 &&
            (line.size() == blank + 4 || line[blank + 4] == ' ');
  int code = 0;
  // Because ok gates the loop, line is never indexed past its end when the checks above failed.
  for (size_t i = blank + 1; ok && i < blank + 4; ++i) {
    ok = line[i] >= '0' && line[i] <= '9';
    code = code * 10 + (line[i] - '0');
  }
  if (!ok) Fail("malformed status line " + Quote(line));
  status_code_ = code;
  // Compares only the text before the first blank; SaysClose uses the flag.
  http10_ = line.compare(0, blank, "HTTP/1.0") == 0;
  status_line_ = std::move(line);
  // Fields and the byte count start again for each head, since a "100" head is followed by another
  // head.
  headers_.clear();
  head_bytes_ = 0;
  state_ = State::kHeaders;
}

void ResponseReader::OnHeaderLine(const std::string& line) {
  // OnLine never passes an empty line here, so front() is valid.
  if (line.front() == ' ' || line.front() == '\t') {
    // An obsolete folded line continues the previous field.
    if (!headers_.empty()) headers_.back().value += " " + std::string(text::Trim(line));
    return;
  }
  size_t colon = line.find(':');
  if (colon == std::string::npos) return;  // not a field; ignored as browsers do
  std::string_view name = text::Trim(std::string_view(line).substr(0, colon));
  // A line such as ": x", whose name is empty, is dropped.
  if (name.empty()) return;
  // Name and value are trimmed. Repeated names stay as separate fields in order: Find returns the
  // first, and ChooseFraming reads them all.
  headers_.push_back({std::string(name), std::string(text::Trim(std::string_view(line).substr(colon + 1)))});
}

void ResponseReader::OnHeadEnd() {
  // Only 100 is skipped as interim. Any other 1xx becomes the final head with no body, and
  // ConnectionReusable then refuses the connection.
  if (status_code_ == 100) {
    state_ = State::kStatusLine;
    status_line_.clear();
    headers_.clear();
    return;
  }
  ChooseFraming();
}

void ResponseReader::ChooseFraming() {
  // Feed's early return waits for this flag.
  head_done_ = true;
  bool chunked = false;
  std::vector<std::pair<std::string_view, uint64_t>> lengths;
  for (const HeaderField& field : headers_) {
    if (text::EqualsIgnoreCase(field.name, "Transfer-Encoding"))
      chunked = chunked || HasToken(field.value, "chunked");
    if (!text::EqualsIgnoreCase(field.name, "Content-Length")) continue;
    std::string_view list = field.value;
    // One field may list several values; each one must be a number, and values from every
    // Content-Length field are gathered.
    for (size_t comma = 0; comma != std::string_view::npos; list.remove_prefix(comma + 1)) {
      comma = list.find(',');
      std::string_view text = text::Trim(list.substr(0, comma));
      uint64_t value = 0;
      if (!ParseLength(text, &value)) Fail("Content-Length " + Quote(text) + " is not a number");
      lengths.emplace_back(text, value);
      if (comma == std::string_view::npos) break;
    }
  }
  // For example, "Content-Length: 10, 10" is not doubtful, but 10 and 12 are. Doubt only blocks
  // reuse; the first value still frames the body.
  for (const auto& length : lengths) doubtful_ = doubtful_ || length.second != lengths.front().second;
  doubtful_ = doubtful_ || (chunked && !lengths.empty());

  const bool no_body = status_code_ < 200 || status_code_ == 204 || status_code_ == 304;
  // Only the first value counts, and 0 falls through to the tests below. So "Content-Length: 0"
  // together with chunked coding is read as chunks, and without it the body is empty.
  const uint64_t length = lengths.empty() ? 0 : lengths.front().second;
  // The first and the last branch both end the answer; the order of the tests decides.
  if (no_body) {  // NOLINT(bugprone-branch-clone)
    state_ = State::kDone;
  } else if (length >= 1) {
    if (length > limits_.body) {
      Fail("Content-Length " + std::string(lengths.front().first) + " exceeds the limit of " +
           std::to_string(limits_.body) + " bytes");
    }
    framing_ = Framing::kLength;
    remaining_ = length;
    state_ = State::kBodyLength;
  } else if (chunked) {
    framing_ = Framing::kChunked;
    state_ = State::kChunkSize;
  } else if (lengths.empty()) {
    framing_ = Framing::kUntilClose;
    state_ = State::kUntilClose;
  } else {
    // Content-Length of 0 and no chunked coding: the answer ends with its head.
    state_ = State::kDone;
  }
}

void ResponseReader::OnChunkSizeLine(const std::string& line) {
  // The size in hexadecimal, then optional blanks and ";" extensions.
  std::string_view text = text::Trim(std::string_view(line).substr(0, line.find(';')));
  // An empty size, as in ";ext" or a blank line, fails like any other text that is not
  // hexadecimal.
  if (text.empty()) Fail("chunk size " + Quote(line) + " is not hexadecimal");
  uint64_t size = 0;
  for (char c : text) {
    int digit = text::HexValue(c);
    if (digit < 0) Fail("chunk size " + Quote(line) + " is not hexadecimal");
    // Testing before the shift keeps size exact: a 17th significant hex digit fails instead of
    // wrapping.
    if (size > (std::numeric_limits<uint64_t>::max() >> 4)) Fail("chunk size " + Quote(line) + " overflows");
    size = (size << 4) | uint64_t(digit);
  }
  // The zero-size chunk ends the data. Trailers follow and get a fresh header_section budget.
  if (size == 0) {
    head_bytes_ = 0;
    state_ = State::kTrailers;
    return;
  }
  // KeepBody keeps body_size_ at or below limits_.body, so this subtraction never wraps. The whole
  // chunk is checked up front, before any of its bytes arrive.
  if (size > limits_.body - body_size_) Fail("body longer than " + std::to_string(limits_.body) + " bytes");
  remaining_ = size;
  state_ = State::kChunkData;
}

size_t ResponseReader::FeedBody(std::string_view data) {
  if (state_ == State::kUntilClose) {
    KeepBody(data);
    return data.size();
  }
  // Takes no more than what is still framed, so the line end after a chunk, or the bytes of a next
  // answer, are left for the next state or the caller.
  size_t n = size_t(std::min<uint64_t>(data.size(), remaining_));
  KeepBody(data.substr(0, n));
  remaining_ -= n;
  // A finished chunk still owes its line end, while a finished length body ends the answer.
  if (remaining_ == 0) state_ = state_ == State::kBodyLength ? State::kDone : State::kChunkDataEnd;
  return n;
}

void ResponseReader::KeepBody(std::string_view bytes) {
  // Checked even when the body is discarded, so an until-close body is bounded too.
  if (bytes.size() > limits_.body - body_size_)
    Fail("body longer than " + std::to_string(limits_.body) + " bytes");
  body_size_ += bytes.size();
  if (!discard_body_) body_.append(bytes);
}

const std::string* ResponseReader::Find(std::string_view name) const {
  for (const HeaderField& field : headers_) {
    if (text::EqualsIgnoreCase(field.name, name)) return &field.value;
  }
  return nullptr;
}

bool ResponseReader::SaysClose() const {
  // A "close" in either Connection or Proxy-Connection decides at once; keep-alive matters only
  // for HTTP/1.0.
  bool keep_alive = false;
  for (const HeaderField& field : headers_) {
    if (!text::EqualsIgnoreCase(field.name, "Connection") &&
        !text::EqualsIgnoreCase(field.name, "Proxy-Connection"))
      continue;
    if (HasToken(field.value, "close")) return true;
    keep_alive = keep_alive || HasToken(field.value, "keep-alive");
  }
  // An HTTP/1.0 server closes unless it promised otherwise.
  return http10_ && !keep_alive;
}

// Until-close framing is excluded because such a body ends only when the server closes the
// connection.
bool ResponseReader::ConnectionReusable() const {
  // A final 1xx (a protocol switch, say) leaves the connection in an unknown state.
  return Done() && framing_ != Framing::kUntilClose && !doubtful_ && status_code_ >= 200 && !SaysClose();
}

}  // namespace kranter::acquire
