#include "acquire/http_client.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "acquire/response_reader.h"
#include "base/error.h"
#include "base/text.h"

namespace kranter::acquire {

using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr char kUserAgent[] = "Mozilla/3.0 (compatible; Indy Library)";
constexpr std::string_view kUnsafeBytes("\r\n\0", 3);

std::string SocketErrorText(int code, const std::string& text) {
  return "Socket Error # " + std::to_string(code) + "\r\n" + text;
}

// A socket failure: the caller's text, with the code and whether the server
// had answered anything yet (a kept connection that fails before that is retried).
struct SocketFailure : KranterError {
  SocketFailure(int error, const std::string& text, bool no_answer_yet = false)
      : KranterError(SocketErrorText(error, text)), code(error), before_answer(no_answer_yet) {}
  int code;
  bool before_answer;
};

[[noreturn]] void FailErrno(int error) { throw SocketFailure{error, std::strerror(error)}; }

bool IsUnsafe(std::string_view text) { return text.find_first_of(kUnsafeBytes) != std::string_view::npos; }

// Closes a descriptor unless it is handed on.
class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

/// The end of the whole fetch, and the idle limit that each wait for the
/// server also has to respect.
class Deadline {
 public:
  Deadline(const HttpTimeouts& timeouts, const NetworkWaitHook& hook)
      : idle_(timeouts.idle), end_(SteadyClock::now() + timeouts.total), hook_(hook) {}

  SteadyClock::time_point IdleEnd() const { return SteadyClock::now() + idle_; }

  /// Waits until `fd` is ready for `events`, until `phase_end` at most and
  /// never past the end of the fetch; running out of time is a time-out error.
  /// With a wait hook the wait goes in slices, the hook called after each.
  void WaitFor(int fd, short events, SteadyClock::time_point phase_end) const {
    for (;;) {
      auto left =
          std::chrono::ceil<std::chrono::milliseconds>(std::min(phase_end, end_) - SteadyClock::now());
      if (left.count() <= 0) FailErrno(ETIMEDOUT);
      const int64_t slice = hook_ ? std::min<int64_t>(left.count(), kNetworkWaitSliceMs) : left.count();
      pollfd p{fd, events, 0};
      int ready = ::poll(&p, 1, int(std::min<int64_t>(slice, INT_MAX)));
      if (ready > 0) return;
      if (ready < 0 && errno != EINTR) FailErrno(errno);
      if (hook_ && hook_()) throw KranterError(kOperationAborted);
    }
  }

 private:
  std::chrono::milliseconds idle_;
  SteadyClock::time_point end_;
  const NetworkWaitHook& hook_;
};

// ---- Address and request -------------------------------------------------

struct Target {
  std::string host;  // as written; an IPv6 literal keeps its brackets
  int port = 80;
  std::string path_and_query;  // "/" when the address has no path
  std::string path;            // without the query, for cookies
};

// A junk snippet can hand over megabytes as an address; the log line that
// quotes it stays short.
constexpr size_t kQuotedAddressBytes = 200;

[[noreturn]] void BadAddress(const std::string& address, const std::string& why) {
  const std::string quoted =
      address.size() <= kQuotedAddressBytes ? address : address.substr(0, kQuotedAddressBytes) + "...";
  throw KranterError("Cannot fetch \"" + quoted + "\": " + why);
}

bool ParsePort(std::string_view text, int* port) {
  if (text.empty() || text.size() > 5 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  *port = std::stoi(std::string(text));
  return *port >= 1 && *port <= 65535;
}

Target SplitAddress(const std::string& address) {
  if (address.empty()) throw KranterError("Cannot fetch an empty address");
  // Refused before anything is sent: these bytes would end the request line early.
  if (IsUnsafe(address)) throw KranterError("Cannot fetch an address that holds a line break or zero byte");
  if (address.size() < 7 || !text::EqualsIgnoreCase(std::string_view(address).substr(0, 7), "http://")) {
    BadAddress(address, "only http:// addresses can be fetched");
  }
  std::string_view rest = std::string_view(address).substr(7);
  rest = rest.substr(0, rest.find('#'));  // a fragment is never sent
  size_t authority_end = std::min(rest.find('/'), rest.find('?'));
  std::string_view authority = rest.substr(0, authority_end);
  rest = authority_end == std::string_view::npos ? "" : rest.substr(authority_end);
  if (authority.find('@') != std::string_view::npos)
    BadAddress(address, "user names in addresses are not supported");

  if (authority.empty()) BadAddress(address, "no host name");
  Target target;
  size_t host_end = authority.front() == '[' ? authority.find(']') : authority.find(':');
  if (authority.front() == '[' && host_end != std::string_view::npos) ++host_end;
  target.host = std::string(authority.substr(0, host_end));
  std::string_view port = host_end >= authority.size() ? "" : authority.substr(host_end);
  if (target.host.empty() || target.host == "[") BadAddress(address, "no host name");
  if (!port.empty() &&
      (port.front() != ':' || (port.size() > 1 && !ParsePort(port.substr(1), &target.port)))) {
    BadAddress(address, "invalid port");
  }
  target.path_and_query = (rest.empty() || rest.front() == '?') ? "/" + std::string(rest) : std::string(rest);
  target.path = target.path_and_query.substr(0, target.path_and_query.find('?'));
  return target;
}

void CheckProxy(const ProxySettings& proxy) {
  if (IsUnsafe(proxy.host)) throw KranterError("The proxy server name holds a line break or zero byte");
  if (proxy.port < 0 || proxy.port > 65535) {
    throw KranterError("The proxy port " + std::to_string(proxy.port) + " is not between 0 and 65535");
  }
}

void AddHeader(std::string* request, std::string_view name, std::string_view value) {
  if (IsUnsafe(value)) {
    throw KranterError("Refused to send a " + std::string(name) +
                       " header that holds a line break or zero byte");
  }
  *request += std::string(name) + ": " + std::string(value) + "\r\n";
}

// The request bytes, headers in their fixed order.
std::string BuildRequest(const Target& target, const ProxySettings& proxy, const std::string& cookie) {
  const std::string port = std::to_string(target.port);
  std::string request = "GET ";
  if (!proxy.host.empty()) request += "http://" + target.host + ":" + port;
  request += target.path_and_query + " HTTP/1.1\r\n";
  AddHeader(&request, "Content-Type", "text/html");
  AddHeader(&request, "Host", target.port == 80 ? target.host : target.host + ":" + port);
  AddHeader(&request, "Accept", "text/html, */*");
  AddHeader(&request, "User-Agent", kUserAgent);
  if (!proxy.host.empty() && !proxy.username.empty()) {
    AddHeader(&request, "Proxy-Authorization",
              "Basic " + text::Base64Encode(proxy.username + ":" + proxy.password));
  }
  if (!cookie.empty()) AddHeader(&request, "Cookie", cookie);
  return request + "\r\n";
}

// ---- Sockets --------------------------------------------------------------

int OpenConnection(const std::string& host, int port, std::chrono::milliseconds connect_timeout,
                   const Deadline& deadline) {
  const auto connect_end = SteadyClock::now() + connect_timeout;
  // An IPv6 literal is resolved without its brackets.
  const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
  const std::string name = bracketed ? host.substr(1, host.size() - 2) : host;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // getaddrinfo cannot be given a time; the system resolver's own retry limits bound it.
  int rc = ::getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc == EAI_SYSTEM) FailErrno(errno);
  if (rc != 0) throw SocketFailure{rc < 0 ? -rc : rc, ::gai_strerror(rc)};
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);

  int error = ECONNREFUSED;
  for (addrinfo* ai = found; ai; ai = ai->ai_next) {
    OwnedFd fd(::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol));
    if (fd.get() < 0) {
      error = errno;
      continue;
    }
    if (::connect(fd.get(), ai->ai_addr, ai->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) {
        error = errno;
        continue;
      }
      deadline.WaitFor(fd.get(), POLLOUT, connect_end);
      socklen_t size = sizeof error;
      if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
      if (error != 0) continue;
    }
    int on = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd.release();
  }
  FailErrno(error);
}

// A kept connection is worth reusing only when the server has neither closed
// it nor sent anything unasked since the last answer.
bool StillOpen(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 0;
}

// Reads one answer from a socket into a ResponseReader.
class AnswerReader {
 public:
  AnswerReader(int fd, const Deadline& deadline) : fd_(fd), deadline_(deadline) {}

  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent > 0) {
        bytes.remove_prefix(size_t(sent));
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        deadline_.WaitFor(fd_, POLLOUT, deadline_.IdleEnd());
      } else if (errno != EINTR) {
        Fail(errno);
      }
    }
  }

  void ReadHead() {
    Pump([this] { return reader.HeadDone(); });
  }
  void ReadRest() {
    Pump([this] { return reader.Done(); });
  }
  bool Reusable() const { return reader.ConnectionReusable() && pending_.empty(); }

  ResponseReader reader;

 private:
  template <typename Enough>
  void Pump(Enough enough) {
    while (!enough()) {
      if (pending_.empty() && !Receive()) {
        if (reader.FeedEof()) return;
        Fail(ECONNRESET);  // the server closed before the answer was complete
      }
      pending_.erase(0, reader.Feed(pending_));
    }
  }

  bool Receive() {
    char buffer[64 * 1024];
    for (;;) {
      ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
      if (got > 0) {
        answered_ = true;
        pending_.assign(buffer, size_t(got));
        return true;
      }
      if (got == 0) return false;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        deadline_.WaitFor(fd_, POLLIN, deadline_.IdleEnd());
      } else if (errno != EINTR) {
        Fail(errno);
      }
    }
  }

  [[noreturn]] void Fail(int error) { throw SocketFailure{error, std::strerror(error), !answered_}; }

  int fd_;
  const Deadline& deadline_;
  std::string pending_;  // received, not yet fed
  bool answered_ = false;
};

struct Outcome {
  bool success = false;
  std::string text;  // the body, or the status line of a failure
  bool reusable = false;
};

Outcome Exchange(int fd, const std::string& request, const Target& target, CookieStore& cookies,
                 const Deadline& deadline) {
  AnswerReader answer(fd, deadline);
  answer.Send(request);
  answer.ReadHead();
  ResponseReader& reader = answer.reader;

  std::vector<std::string> set_cookies;
  for (const HeaderField& field : reader.Headers()) {
    if (text::EqualsIgnoreCase(field.name, "Set-Cookie") ||
        text::EqualsIgnoreCase(field.name, "Set-Cookie2")) {
      set_cookies.push_back(field.value);
    }
  }
  cookies.AddAll(target.host, target.path, set_cookies);

  const int code = reader.StatusCode();
  if (code >= 200 && code <= 299 && !reader.Find("Location")) {
    answer.ReadRest();
    return {true, reader.TakeBody(), answer.Reusable()};
  }
  // A failed answer's body is read only to keep the connection; a body that
  // runs until close is not worth waiting for, and trouble in it only costs
  // the connection, never the status line as the failure text.
  Outcome failure{false, reader.StatusLine(), false};
  if (reader.BodyUntilClose()) return failure;
  reader.DiscardBody();
  try {
    answer.ReadRest();
    failure.reusable = answer.Reusable();
  } catch (const SocketFailure&) {
  } catch (const KranterError&) {
  }
  return failure;
}

}  // namespace

// ---- The client -------------------------------------------------------------

HttpClient::HttpClient() = default;

HttpClient::~HttpClient() { Disconnect(); }

void HttpClient::Disconnect() {
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
}

std::string HttpClient::Get(const std::string& address) {
  const Target target = SplitAddress(address);
  const bool via_proxy = !proxy.host.empty();
  if (via_proxy) CheckProxy(proxy);
  const std::string request = BuildRequest(target, proxy, cookies_.HeaderFor(target.host, target.path));
  const std::string host = via_proxy ? proxy.host : target.host;
  const int port = via_proxy ? proxy.port : target.port;
  const Deadline deadline(timeouts, wait_hook);

  for (int attempt = 0;; ++attempt) {
    const bool reused = socket_ >= 0 && socket_host_ == host && socket_port_ == port && StillOpen(socket_);
    Outcome outcome;
    try {
      if (!reused) {
        Disconnect();
        socket_ = OpenConnection(host, port, timeouts.connect, deadline);
        socket_host_ = host;
        socket_port_ = port;
      }
      outcome = Exchange(socket_, request, target, cookies_, deadline);
    } catch (const SocketFailure& failure) {
      Disconnect();
      // A kept connection that the server dropped just as the request went out
      // gets one more try on a fresh connection.
      if (reused && attempt == 0 && failure.before_answer && failure.code != ETIMEDOUT) continue;
      throw;
    } catch (const KranterError&) {
      Disconnect();
      throw;
    }
    if (!outcome.reusable) Disconnect();
    if (!outcome.success) throw KranterError(outcome.text);
    return std::move(outcome.text);
  }
}

}  // namespace kranter::acquire
