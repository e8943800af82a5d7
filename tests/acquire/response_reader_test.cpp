/*
 * Drives ResponseReader through whole HTTP answers and checks the body, connection reuse,
 * doubtful-framing flag and error it ends with. ReadInPieces is the shared harness: it cuts the
 * raw bytes into fixed-size pieces, calls Feed on each piece until the piece is used up or the
 * reader is Done, and calls FeedEof if the bytes run out first. Framing cases are replayed at
 * several piece sizes so that breaks fall inside heads, line ends and chunk sizes. Limit cases
 * check the exact refusal message one byte either side of each size bound.
 */
#include "acquire/response_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "base/error.h"

namespace kranter::acquire {
namespace {

// Everything one read reports; error stays empty when the answer was accepted, and otherwise holds
// "cut short" or the thrown message.
struct Result {
  std::string status_line;
  std::string body;
  bool reusable = false;
  bool doubtful = false;
  size_t unused = 0;  // bytes after the end of the answer
  std::string error;
};

// Feeds `raw` in pieces of `piece` bytes, as a socket might deliver it, and
// reports the end of the stream when the answer still wants more.
Result ReadInPieces(const std::string& raw, size_t piece) {
  Result result;
  ResponseReader reader;
  try {
    size_t at = 0;
    // Stopping at Done leaves the bytes after the answer unfed, so they end up counted in unused.
    while (at < raw.size() && !reader.Done()) {
      std::string_view chunk = std::string_view(raw).substr(at, piece);
      // Feed returns how many bytes it took, which can be fewer than offered (it stops after the
      // head), so the inner loop offers the rest again until the piece is gone or the reader is
      // done.
      size_t used = 0;
      while (used < chunk.size() && !reader.Done()) used += reader.Feed(chunk.substr(used));
      at += used;
    }
    result.unused = raw.size() - at;
    // An answer framed until close ends only at end of stream, so FeedEof returning true accepts
    // it; false means the stream stopped mid-answer, an empty stream included.
    if (!reader.Done() && !reader.FeedEof()) result.error = "cut short";
  } catch (const KranterError& e) {
    result.error = e.what();
  }
  // Read after the try block, so a refused answer still reports whatever the reader had reached.
  result.status_line = reader.StatusLine();
  result.body = reader.Body();
  result.reusable = reader.ConnectionReusable();
  result.doubtful = reader.DoubtfulFraming();
  return result;
}

// All 256 byte values in order; those above 127 check that the body passes through byte for byte.
std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += char(b);
  return bytes;
}

TEST(ResponseReaderTest, FramesBodiesInAnySplit) {
  struct Case {
    const char* name;
    std::string raw;
    std::string body;
    bool reusable;
    bool doubtful;
  };
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  // The cases pin the framing rules: 204, 304 and 1xx answers carry no body and a 1xx head is
  // skipped; with neither length nor chunking the body runs to end of stream and the connection is
  // not reused; close in Connection or Proxy-Connection, or HTTP/1.0 without keep-alive, forbids
  // reuse; conflicting framing is marked doubtful and not reusable, a nonzero length winning over
  // chunked, a zero length yielding to it, and the first of two different lengths counting.
  const std::vector<Case> cases = {
      {"length", ok + "Content-Length: 5\r\n\r\nhello", "hello", true, false},
      {"chunked with extension and trailer",
       ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;x=1\r\n world\r\n0\r\nX-T: 1\r\n\r\n",
       "hello world", true, false},
      {"chunked upper-case hex, bare LF lines", ok + "transfer-encoding: Chunked\n\nA\n0123456789\n0\n\n",
       "0123456789", true, false},
      {"until close", ok + "Server: x\r\n\r\nall of it", "all of it", false, false},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\n", "", true, false},
      {"not modified without length", "HTTP/1.1 304 Not Modified\r\n\r\n", "", true, false},
      {"zero length", ok + "Content-Length: 0\r\n\r\n", "", true, false},
      {"continue skipped", "HTTP/1.1 100 Continue\r\nX: 1\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nhi", "hi",
       true, false},
      {"bytes above 127 unchanged", ok + "Content-Length: 256\r\n\r\n" + AllBytes(), AllBytes(), true, false},
      {"repeated equal lengths", ok + "Content-Length: 3, 3\r\nContent-Length: 3\r\n\r\nabc", "abc", true,
       false},
      {"connection close", ok + "Content-Length: 1\r\nConnection: close\r\n\r\nx", "x", false, false},
      {"proxy connection close", ok + "Content-Length: 1\r\nProxy-Connection: Keep-Alive, Close\r\n\r\nx",
       "x", false, false},
      {"HTTP/1.0 closes", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx", "x", false, false},
      {"HTTP/1.0 keep-alive", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\nConnection: keep-alive\r\n\r\nx", "x",
       true, false},
      {"length wins over chunked", ok + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\nhello",
       "hello", false, true},
      {"zero length leaves chunked",
       ok + "Content-Length: 0\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", "ok", false, true},
      {"different lengths: the first counts", ok + "Content-Length: 3\r\nContent-Length: 5\r\n\r\nabc", "abc",
       false, true},
      {"folded header line", ok + "Content-Length:\r\n 2\r\n\r\nhi", "hi", true, false},
      {"stray line ends before the status line", "\r\n\r\n" + ok + "Content-Length: 1\r\n\r\nz", "z", true,
       false},
  };
  for (const Case& c : cases) {
    // One-byte pieces part every CR from its LF, 7 lands on irregular boundaries, and the whole
    // size checks a single Feed.
    for (size_t piece : {size_t(1), size_t(2), size_t(7), c.raw.size()}) {
      Result r = ReadInPieces(c.raw, piece);
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      EXPECT_EQ(r.error, "");
      EXPECT_EQ(r.body, c.body);
      EXPECT_EQ(r.reusable, c.reusable);
      EXPECT_EQ(r.doubtful, c.doubtful);
      EXPECT_EQ(r.unused, 0u);
    }
  }
}

TEST(ResponseReaderTest, StopsAfterTheHeadAndAtTheEnd) {
  const std::string head = "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\n";
  const std::string raw = head + "gone" + "HTTP/1.1 200 OK\r\n";
  ResponseReader reader;
  // Given everything, Feed stops right after the blank line ending the head, so status and headers
  // can be read before deciding about the body; header lookup ignores case.
  ASSERT_EQ(reader.Feed(raw), head.size());
  EXPECT_TRUE(reader.HeadDone());
  EXPECT_FALSE(reader.Done());
  EXPECT_EQ(reader.StatusLine(), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(reader.StatusCode(), 404);
  ASSERT_NE(reader.Find("content-LENGTH"), nullptr);
  // After DiscardBody the 4 body bytes are consumed but not kept, and Feed stops before the next
  // status line.
  reader.DiscardBody();
  EXPECT_EQ(reader.Feed(std::string_view(raw).substr(head.size())), 4u);
  EXPECT_TRUE(reader.Done());
  EXPECT_EQ(reader.Body(), "");
  EXPECT_TRUE(reader.ConnectionReusable());
}

TEST(ResponseReaderTest, CutShortAnswersAreNotComplete) {
  for (const std::string raw :
       {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc", "HTTP/1.1 200 OK\r\nContent-",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", ""}) {
    // A piece one byte longer than the text hands it all to one Feed; the empty text is never fed
    // and goes straight to FeedEof.
    EXPECT_EQ(ReadInPieces(raw, raw.size() + 1).error, "cut short") << raw;
  }
}

TEST(ResponseReaderTest, RefusesBrokenAndOversizedAnswers) {
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
  const std::string kib = std::string(1024, 'a');
  // Four lines with 60 KiB values bring the head to about 240 KiB, each line under the 64 KiB line
  // bound and the head under the 256 KiB section bound; one more 20 KiB line passes it.
  std::string big_head = ok;
  for (int i = 0; i < 4; ++i)
    big_head += "X-" + std::to_string(i) + ": " + std::string(60 * 1024, 'h') + "\r\n";
  const std::string body_16m(16 * 1024 * 1024, 'b');
  struct Case {
    const char* name;
    std::string raw;
    std::string error;  // empty: the answer is accepted
  };
  const std::vector<Case> cases = {
      {"status line at its bound",
       "HTTP/1.1 200 " + std::string(8192 - 13, 'r') + "\r\nContent-Length: 0\r\n\r\n", ""},
      {"status line past its bound", "HTTP/1.1 200 " + std::string(8192 - 12, 'r') + "\r\n",
       "Invalid HTTP response: status line longer than 8192 bytes"},
      {"header line at its bound", ok + "X: " + std::string(65536 - 3, 'v') + "\r\nContent-Length: 0\r\n\r\n",
       ""},
      {"header line past its bound", ok + "X: " + std::string(65536 - 2, 'v') + "\r\n",
       "Invalid HTTP response: header line longer than 65536 bytes"},
      {"header section near its bound", big_head + "Content-Length: 0\r\n\r\n", ""},
      {"header section past its bound", big_head + "Y: " + std::string(20 * 1024, 'h') + "\r\n\r\n",
       "Invalid HTTP response: header section longer than 262144 bytes"},
      {"body at its bound", ok + "Content-Length: 16777216\r\n\r\n" + body_16m, ""},
      {"length past the bound, refused before the body", ok + "Content-Length: 16777217\r\n\r\n",
       "Invalid HTTP response: Content-Length 16777217 exceeds the limit of 16777216 bytes"},
      {"huge length", ok + "Content-Length: 99999999999999999999999999\r\n\r\n",
       "Invalid HTTP response: Content-Length 99999999999999999999999999 exceeds the limit of 16777216 "
       "bytes"},
      {"body until close past its bound", ok + "\r\n" + body_16m + "!",
       "Invalid HTTP response: body longer than 16777216 bytes"},
      {"chunks past the body bound", chunked + "800000\r\n" + body_16m.substr(0, 0x800000) + "\r\n800001\r\n",
       "Invalid HTTP response: body longer than 16777216 bytes"},
      {"chunk size line at its bound", chunked + std::string(4095, '0') + "1\r\nx\r\n0\r\n\r\n", ""},
      {"chunk size line past its bound", chunked + std::string(4096, '0') + "1\r\n",
       "Invalid HTTP response: chunk size line longer than 4096 bytes"},
      {"chunk size not hexadecimal", chunked + "zz\r\n",
       "Invalid HTTP response: chunk size \"zz\" is not hexadecimal"},
      {"chunk size with sign", chunked + "-5\r\n",
       "Invalid HTTP response: chunk size \"-5\" is not hexadecimal"},
      {"chunk size with prefix", chunked + "0x5\r\n",
       "Invalid HTTP response: chunk size \"0x5\" is not hexadecimal"},
      {"empty chunk size", chunked + "\r\n", "Invalid HTTP response: chunk size \"\" is not hexadecimal"},
      {"chunk size overflows", chunked + "10000000000000000\r\n",
       "Invalid HTTP response: chunk size \"10000000000000000\" overflows"},
      {"chunk data too long", chunked + "2\r\nabc\r\n",
       "Invalid HTTP response: no line end after chunk data"},
      {"length not a number", ok + "Content-Length: 5x\r\n\r\n",
       "Invalid HTTP response: Content-Length \"5x\" is not a number"},
      {"negative length", ok + "Content-Length: -1\r\n\r\n",
       "Invalid HTTP response: Content-Length \"-1\" is not a number"},
      {"not HTTP", "FOO 200 OK\r\n\r\n", "Invalid HTTP response: malformed status line \"FOO 200 OK\""},
      {"four-digit code", "HTTP/1.1 2000 OK\r\n\r\n",
       "Invalid HTTP response: malformed status line \"HTTP/1.1 2000 OK\""},
      {"no code", "HTTP/1.1\r\n\r\n", "Invalid HTTP response: malformed status line \"HTTP/1.1\""},
  };
  for (const Case& c : cases) {
    // Pieces of 1000 still break heads and chunk lines, while a 16 MiB body takes about seventeen
    // thousand Feed calls instead of sixteen million.
    for (size_t piece : {size_t(1000), c.raw.size()}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      EXPECT_EQ(ReadInPieces(c.raw, piece).error, c.error);
    }
  }
}

}  // namespace
}  // namespace kranter::acquire
