#include "acquire/http_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "test_support/loopback_server.h"

namespace kranter::acquire {
namespace {

using std::chrono::milliseconds;
using test_support::LoopbackServer;
using test_support::ScriptedReply;

// Extra headers go before Content-Length and must each end in CRLF; the length always matches the
// body.
std::string Ok(const std::string& body, const std::string& headers = "") {
  return "HTTP/1.1 200 OK\r\n" + headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         body;
}

// The request the client must send, byte for byte; `extra` goes after User-Agent.
std::string Request(const std::string& request_line, const std::string& host, const std::string& extra = "") {
  // The headers come in this fixed order, with Content-Type even on a GET, and any Cookie or
  // Proxy-Authorization line after User-Agent, followed by the blank line.
  return request_line + "\r\nContent-Type: text/html\r\nHost: " + host +
         "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n" + extra +
         "\r\n";
}

// A client whose waits are short enough that a fault fails the test instead of stalling it.
struct TestClient : HttpClient {
  explicit TestClient(ProxySettings settings = {}) {
    proxy = std::move(settings);
    // The three limits are, in order, the connect wait, the wait for each read and the total, as
    // GivesUpAfterItsTimeLimits shows by shortening each one in turn.
    timeouts = {milliseconds(5000), milliseconds(5000), milliseconds(20000)};
  }
};

// The body, or "failed: " and the error text.
std::string Outcome(HttpClient& client, const std::string& address) {
  // Only KranterError is turned into text; any other exception still fails the test.
  try {
    return client.Get(address);
  } catch (const KranterError& e) {
    return std::string("failed: ") + e.what();
  }
}

// A port on 127.0.0.1 where nothing listens.
int UnusedPort() {
  // The probe closes when the function returns, so its port no longer listens.
  LoopbackServer probe;
  return probe.port();
}

TEST(HttpClientTest, SendsExactRequestsDirectAndThroughProxy) {
  // ServeOthers answers every path with "x", so the same server can stand in for both the origin
  // and the proxy (via_server).
  LoopbackServer server;
  server.ServeOthers({Ok("x")});
  const std::string self = "127.0.0.1:" + std::to_string(server.port());
  const ProxySettings via_server{"127.0.0.1", server.port(), "", ""};
  struct Case {
    const char* name;
    ProxySettings proxy;
    std::string address;
    std::string expected;
  };
  // From the cases: a direct request sends the path and query as written, or "/" when there is no
  // path. It drops the fragment and names host and port in Host. Through a proxy, the request line
  // carries the full address with its port, 80 included, while Host leaves out port 80. A proxy
  // with an empty server name is not used, and credentials are sent only when a user name is set,
  // even if the password is empty.
  const std::vector<Case> cases = {
      {"front page", {}, server.Url("/"), Request("GET / HTTP/1.1", self)},
      {"no path", {}, "http://" + self, Request("GET / HTTP/1.1", self)},
      {"query as written",
       {},
       server.Url("/rubriek.jsp?n=100&c=10"),
       Request("GET /rubriek.jsp?n=100&c=10 HTTP/1.1", self)},
      {"query without path, fragment dropped",
       {},
       "http://" + self + "?x=%41#top",
       Request("GET /?x=%41 HTTP/1.1", self)},
      {"scheme in capitals", {}, "HTTP://" + self + "/a%20b", Request("GET /a%20b HTTP/1.1", self)},
      {"proxy port without server: direct, no credentials",
       {"", 8080, "jan", "geheim"},
       server.Url("/"),
       Request("GET / HTTP/1.1", self)},
      {"proxy, port 80 written in the request line only", via_server, "http://www.dagblik.nl/",
       Request("GET http://www.dagblik.nl:80/ HTTP/1.1", "www.dagblik.nl")},
      {"proxy, no path", via_server, "http://www.dagblik.nl",
       Request("GET http://www.dagblik.nl:80/ HTTP/1.1", "www.dagblik.nl")},
      {"proxy, other port", via_server, "http://www.dagblik.nl:8080/rubriek.jsp?n=100&c=10",
       Request("GET http://www.dagblik.nl:8080/rubriek.jsp?n=100&c=10 HTTP/1.1", "www.dagblik.nl:8080")},
      {"proxy, IPv6 literal", via_server, "http://[::1]:81/x",
       Request("GET http://[::1]:81/x HTTP/1.1", "[::1]:81")},
      {"proxy credentials",
       {"127.0.0.1", server.port(), "jan", "geheim"},
       "http://www.dagblik.nl/",
       Request("GET http://www.dagblik.nl:80/ HTTP/1.1", "www.dagblik.nl",
               "Proxy-Authorization: Basic amFuOmdlaGVpbQ==\r\n")},
      {"proxy user without password",
       {"127.0.0.1", server.port(), "a", ""},
       "http://www.dagblik.nl/",
       Request("GET http://www.dagblik.nl:80/ HTTP/1.1", "www.dagblik.nl",
               "Proxy-Authorization: Basic YTo=\r\n")},
      {"proxy password without user: no credentials",
       {"127.0.0.1", server.port(), "", "geheim"},
       "http://www.dagblik.nl/",
       Request("GET http://www.dagblik.nl:80/ HTTP/1.1", "www.dagblik.nl")},
  };
  for (const Case& c : cases) {
    TestClient client(c.proxy);
    EXPECT_EQ(Outcome(client, c.address), "x") << c.name;
    // The server is shared, so the last recorded request belongs to this case.
    EXPECT_EQ(server.Requests().back().bytes, c.expected) << c.name;
  }
}

TEST(HttpClientTest, StatusDecidesSuccessAndRedirectsAreNotFollowed) {
  std::string all_bytes;
  // All 256 byte values, to show that the body comes back byte for byte.
  for (int b = 0; b < 256; ++b) all_bytes += char(b);
  struct Case {
    const char* name;
    ScriptedReply reply;
    std::string expected;
  };
  // From the cases: only a 2xx answer without a Location header succeeds. 100 Continue is skipped
  // but 101 fails, and a failure reports the status line. Bodies are read by Content-Length, by
  // chunks or up to the close, bare line feeds included. A declared length of 16777217 is over the
  // 16777216-byte limit, and an answer cut short reads as a connection reset.
  const std::vector<Case> cases = {
      {"length", {Ok("hello")}, "hello"},
      {"chunked joined",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"},
       "abcde"},
      {"until close", {"HTTP/1.1 200 OK\r\n\r\nto the end", true}, "to the end"},
      {"no content", {"HTTP/1.1 204 No Content\r\n\r\n"}, ""},
      {"zero length", {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}, ""},
      {"other 2xx", {"HTTP/1.1 203 Non-Authoritative Information\r\nContent-Length: 2\r\n\r\nok"}, "ok"},
      {"continue skipped", {"HTTP/1.1 100 Continue\r\n\r\n" + Ok("after")}, "after"},
      {"every byte value unchanged", {Ok(all_bytes)}, all_bytes},
      {"moved",
       {"HTTP/1.1 301 Moved Permanently\r\nLocation: /elders\r\nContent-Length: 3\r\n\r\nweg"},
       "failed: HTTP/1.1 301 Moved Permanently"},
      {"found",
       {"HTTP/1.1 302 Found\r\nLocation: http://elders.nl/\r\nContent-Length: 0\r\n\r\n"},
       "failed: HTTP/1.1 302 Found"},
      {"not modified", {"HTTP/1.1 304 Not Modified\r\n\r\n"}, "failed: HTTP/1.1 304 Not Modified"},
      {"not found",
       {"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot here!"},
       "failed: HTTP/1.1 404 Not Found"},
      {"not found, bare LF, body until close",
       {"HTTP/1.0 404 Niet gevonden\n\nweg", true},
       "failed: HTTP/1.0 404 Niet gevonden"},
      {"proxy wants credentials",
       {"HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n"},
       "failed: HTTP/1.1 407 Proxy Authentication Required"},
      {"success with Location", {Ok("body", "Location: /elders\r\n")}, "failed: HTTP/1.1 200 OK"},
      {"protocol switch",
       {"HTTP/1.1 101 Switching Protocols\r\n\r\n"},
       "failed: HTTP/1.1 101 Switching Protocols"},
      {"failed status with broken body",
       {"HTTP/1.1 500 Fout\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"},
       "failed: HTTP/1.1 500 Fout"},
      {"cut short",
       {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true},
       "failed: Socket Error # 104\r\nConnection reset by peer"},
      {"closed without an answer", {"", true}, "failed: Socket Error # 104\r\nConnection reset by peer"},
      {"length past the bound",
       {"HTTP/1.1 200 OK\r\nContent-Length: 16777217\r\n\r\n"},
       "failed: Invalid HTTP response: Content-Length 16777217 exceeds the limit of 16777216 bytes"},
      {"not HTTP",
       {"SSH-2.0-OpenSSH\r\n\r\n"},
       "failed: Invalid HTTP response: malformed status line \"SSH-2.0-OpenSSH\""},
  };
  LoopbackServer server;
  for (size_t i = 0; i < cases.size(); ++i) {
    // Each case gets its own path on one server and a new client, so a request count that rises by
    // exactly one shows that no redirect was followed.
    const std::string path = "/case" + std::to_string(i);
    server.Serve(path, cases[i].reply);
    TestClient client;
    EXPECT_EQ(Outcome(client, server.Url(path)), cases[i].expected) << cases[i].name;
    EXPECT_EQ(server.Requests().size(), i + 1) << cases[i].name << ": exactly one request, nothing followed";
  }
}

TEST(HttpClientTest, SocketFailuresCarryTheSystemText) {
  LoopbackServer server;
  const std::string refused = "failed: Socket Error # 111\r\nConnection refused";
  // A port that nothing listens on, also used below as an unreachable proxy.
  const int nobody = UnusedPort();
  struct Case {
    const char* name;
    ProxySettings proxy;
    std::string address;
  };
  for (const Case& c : std::vector<Case>{
           {"nothing listens", {}, "http://127.0.0.1:" + std::to_string(nobody) + "/"},
           {"proxy unreachable", {"127.0.0.1", nobody, "", ""}, server.Url("/")},
           {"proxy port 0", {"127.0.0.1", 0, "", ""}, server.Url("/")},
       }) {
    TestClient client(c.proxy);
    EXPECT_EQ(Outcome(client, c.address), refused) << c.name;
  }
  // The second and third cases ask for the server's own address; no connection reaching it shows
  // that the client did not go direct when its proxy failed.
  EXPECT_EQ(server.Connections(), 0);
}

TEST(HttpClientTest, RefusesBadAddressesAndUnsafeBytesBeforeSending) {
  LoopbackServer server;
  const ProxySettings via_server{"127.0.0.1", server.port(), "", ""};
  struct Case {
    std::string address;
    ProxySettings proxy;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"", via_server, "Cannot fetch an empty address"},
      {server.Url("/a\r\nX-Extra: 1"), via_server,
       "Cannot fetch an address that holds a line break or zero byte"},
      {server.Url("/a\nb"), via_server, "Cannot fetch an address that holds a line break or zero byte"},
      {server.Url(std::string("/a\0b", 4)), via_server,
       "Cannot fetch an address that holds a line break or zero byte"},
      {"https://www.dagblik.nl/", via_server,
       "Cannot fetch \"https://www.dagblik.nl/\": only http:// addresses can be fetched"},
      {"www.dagblik.nl/", via_server,
       "Cannot fetch \"www.dagblik.nl/\": only http:// addresses can be fetched"},
      {"http://", via_server, "Cannot fetch \"http://\": no host name"},
      {"http://:8080/", via_server, "Cannot fetch \"http://:8080/\": no host name"},
      {"http://h:0/", via_server, "Cannot fetch \"http://h:0/\": invalid port"},
      {"http://h:65536/", via_server, "Cannot fetch \"http://h:65536/\": invalid port"},
      {"http://h:8a/", via_server, "Cannot fetch \"http://h:8a/\": invalid port"},
      {"http://jan:pw@h/", via_server,
       "Cannot fetch \"http://jan:pw@h/\": user names in addresses are not supported"},
      {"ftp://" + std::string(194, 'x'), via_server,
       "Cannot fetch \"ftp://" + std::string(194, 'x') + "\": only http:// addresses can be fetched"},
      {"ftp://" + std::string(10'000'000, 'x'), via_server,
       "Cannot fetch \"ftp://" + std::string(194, 'x') + "...\": only http:// addresses can be fetched"},
      {"http://www.dagblik.nl/",
       {"127.0.0.1\r\nX: y", server.port(), "", ""},
       "The proxy server name holds a line break or zero byte"},
      {"http://www.dagblik.nl/",
       {std::string("127.0.0.1\0.evil", 15), server.port(), "", ""},
       "The proxy server name holds a line break or zero byte"},
      {"http://www.dagblik.nl/",
       {"127.0.0.1", 70000, "", ""},
       "The proxy port 70000 is not between 0 and 65535"},
  };
  for (const Case& c : cases) {
    TestClient client(c.proxy);
    EXPECT_EQ(Outcome(client, c.address), "failed: " + c.error);
  }
  EXPECT_EQ(server.Connections(), 0);
}

// A close request must not wait out a stalled fetch: the hook is called while
// the fetch waits, ends it when it says so, and the next fetch works.
TEST(HttpClientTest, AWaitHookIsCalledWhileWaitingAndCanEndTheWait) {
  // The first reply is empty and does not close the connection, so the first fetch waits. The hook
  // returns true on its fourth call, which ends that fetch with "Operation aborted". The second
  // fetch gets the next reply on a new connection, making two connections in all.
  LoopbackServer server;
  server.Serve("/", std::vector<ScriptedReply>{{""}, {Ok("daar")}});
  TestClient client;
  int calls = 0;
  client.wait_hook = [&] { return ++calls == 4; };
  EXPECT_EQ(Outcome(client, server.Url("/")), "failed: Operation aborted");
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(Outcome(client, server.Url("/")), "daar");
  EXPECT_EQ(server.Connections(), 2);
}

TEST(HttpClientTest, KeepsTheConnectionUnlessTheAnswerForbids) {
  struct Case {
    const char* name;
    ScriptedReply first;
    int connection_of_second;
  };
  const std::string chunk = "Transfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n";
  // From the cases: a connection survives a length-framed or chunked answer, even one with a
  // failed status. It is not kept when the answer asks to close, comes from HTTP/1.0 without
  // keep-alive, has both a length and chunks or two different lengths, or leaves extra bytes. Nor
  // is it kept when the body runs until close, the server closed it, or the answer could not be
  // read.
  const std::vector<Case> cases = {
      {"kept", {Ok("1")}, 1},
      {"kept after chunked", {"HTTP/1.1 200 OK\r\n" + chunk}, 1},
      {"kept after a failed status with a body",
       {"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nweg!"},
       1},
      {"Connection: close", {Ok("1", "Connection: close\r\n")}, 2},
      {"Proxy-Connection: close", {Ok("1", "Proxy-Connection: close\r\n")}, 2},
      {"HTTP/1.0 without keep-alive", {"HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n1"}, 2},
      {"length and chunked", {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n" + chunk}, 2},
      {"two different lengths", {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n12"}, 2},
      {"bytes after the answer", {Ok("1") + "HTTP/1.1 200 OK\r\n"}, 2},
      {"failed status, body until close", {"HTTP/1.1 500 Fout\r\n\r\nmeer"}, 2},
      {"server closed it silently", {Ok("1"), true}, 2},
      {"broken answer", {"HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n"}, 2},
  };
  // Each case gets its own server, so connection 1 for the second request means the first
  // connection was reused, and 2 means a new one was opened.
  for (const Case& c : cases) {
    LoopbackServer server;
    server.Serve("/first", c.first);
    server.Serve("/next", {Ok("next")});
    TestClient client;
    // The first outcome is ignored; only the connection that the second request used matters.
    Outcome(client, server.Url("/first"));
    EXPECT_EQ(Outcome(client, server.Url("/next")), "next") << c.name;
    EXPECT_EQ(server.Requests().back().connection, c.connection_of_second) << c.name;
  }
}

TEST(HttpClientTest, RetriesOnceWhenAKeptConnectionWasDropped) {
  LoopbackServer server;
  // The second request finds its kept connection closed without an answer.
  server.Serve("/", std::vector<ScriptedReply>{{Ok("1")}, {"", true}, {Ok("2")}});
  TestClient client;
  EXPECT_EQ(Outcome(client, server.Url("/")), "1");
  EXPECT_EQ(Outcome(client, server.Url("/")), "2");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  // The client resends the same bytes once, on a fresh connection, and gets the third reply.
  EXPECT_EQ(requests[1].bytes, requests[2].bytes);
  EXPECT_EQ(requests[1].connection, 1);
  EXPECT_EQ(requests[2].connection, 2);
}

TEST(HttpClientTest, CookiesGoBackToTheirHostAndPath) {
  LoopbackServer server;
  const std::string self = "127.0.0.1:" + std::to_string(server.port());
  // Both Set-Cookie and Set-cookie2 headers are read, and header names are matched in any mix of
  // capitals.
  server.Serve("/", {Ok("voorpagina",
                        "Set-Cookie: sessie=abc; Path=/\r\nSet-cookie2: rubriek=10; Path=/rubriek.jsp\r\n")});
  server.Serve("/news/5/a.jsp",
               {"HTTP/1.1 404 Not Found\r\nSET-COOKIE: nieuws=5\r\nContent-Length: 0\r\n\r\n"});
  // The first header deletes sessie; the second holds a bare CR and is dropped, so slecht is never
  // sent back.
  server.Serve("/uit", {Ok("", "Set-Cookie: sessie=; Max-Age=0\r\nSet-Cookie: slecht=1\rX: y\r\n")});
  server.ServeOthers({Ok("")});
  TestClient client;
  struct Step {
    std::string path;
    std::string cookie;  // the Cookie value the request carries, empty for none
  };
  // The cookie from the 404 on /news/5/a.jsp gets the default path "/news/5", so it goes to
  // /news/5/b.jsp but not to /news/6/b.jsp; after /uit only rubriek=10 is left.
  const std::vector<Step> steps = {
      {"/", ""},
      {"/rubriek.jsp?n=100&c=10", "rubriek=10; sessie=abc"},
      {"/news/5/a.jsp", "sessie=abc"},  // fails with 404, and still sets its cookie
      {"/news/5/b.jsp", "nieuws=5; sessie=abc"},
      {"/news/6/b.jsp", "sessie=abc"},
      {"/uit", "sessie=abc"},
      {"/rubriek.jsp", "rubriek=10"},
  };
  for (const Step& step : steps) {
    Outcome(client, server.Url(step.path));
    EXPECT_EQ(server.Requests().back().bytes,
              Request("GET " + step.path + " HTTP/1.1", self,
                      step.cookie.empty() ? "" : "Cookie: " + step.cookie + "\r\n"))
        << step.path;
  }
}

TEST(HttpClientTest, CookiesThroughAProxyBelongToTheRequestedHost) {
  LoopbackServer proxy;
  // The proxy sees absolute request lines, so its replies are keyed by the full address with its
  // port.
  proxy.Serve("http://www.dagblik.nl:80/", {Ok("", "Set-Cookie: sessie=abc\r\n")});
  proxy.ServeOthers({Ok("")});
  TestClient client({"127.0.0.1", proxy.port(), "jan", "geheim"});
  const std::string credentials = "Proxy-Authorization: Basic amFuOmdlaGVpbQ==\r\n";
  Outcome(client, "http://www.dagblik.nl/");
  Outcome(client, "http://ads.kranter.nl/");
  // Cookies are filed under the requested host, not under the proxy, so the other host gets only
  // the credentials while the first host gets sessie back.
  EXPECT_EQ(proxy.Requests().back().bytes,
            Request("GET http://ads.kranter.nl:80/ HTTP/1.1", "ads.kranter.nl", credentials));
  Outcome(client, "http://www.dagblik.nl/rubriek.jsp?n=99&c=30");
  EXPECT_EQ(proxy.Requests().back().bytes,
            Request("GET http://www.dagblik.nl:80/rubriek.jsp?n=99&c=30 HTTP/1.1", "www.dagblik.nl",
                    credentials + "Cookie: sessie=abc\r\n"));
}

TEST(HttpClientTest, GivesUpAfterItsTimeLimits) {
  const std::string timed_out = "failed: Socket Error # 110\r\nConnection timed out";
  struct Case {
    const char* name;
    ScriptedReply reply;
    HttpTimeouts timeouts;
  };
  // Each case shortens one limit: the read wait for silence and for a stalled body, and the total
  // for an answer sent slowly enough that no single wait reaches 2 s. Every limit reports the same
  // timed-out text.
  const std::vector<Case> cases = {
      {"nothing answered", {""}, {milliseconds(2000), milliseconds(200), milliseconds(5000)}},
      {"stalls in the body",
       {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"},
       {milliseconds(2000), milliseconds(200), milliseconds(5000)}},
      {"trickles past the total",
       {Ok(std::string(200, 'x')), false, milliseconds(10)},
       {milliseconds(2000), milliseconds(2000), milliseconds(300)}},
  };
  for (const Case& c : cases) {
    LoopbackServer server;
    server.Serve("/", c.reply);
    HttpClient client;
    client.timeouts = c.timeouts;
    EXPECT_EQ(Outcome(client, server.Url("/")), timed_out) << c.name;
  }

  // A listener whose backlog is full lets connection attempts hang unanswered.
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Bound to port 0 on loopback, so the system picks a free port, which getsockname then reads
  // back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  // With a backlog of 0, three non-blocking connects take up the queue, and the client's next
  // attempt hangs until its 200 ms connect limit runs out.
  std::vector<int> fillers;
  for (int i = 0; i < 3; ++i) {
    fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), size);
  }
  HttpClient client;
  client.timeouts = {milliseconds(200), milliseconds(2000), milliseconds(5000)};
  EXPECT_EQ(Outcome(client, "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/"), timed_out)
      << "connecting";
  // Closing the fillers and the listener frees the port for later tests.
  for (int fd : fillers) ::close(fd);
  ::close(listener);
}

}  // namespace
}  // namespace kranter::acquire
