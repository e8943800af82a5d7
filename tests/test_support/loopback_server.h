#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kranter::test_support {

/// One scripted answer of a LoopbackServer, sent exactly as written.
struct ScriptedReply {
  std::string bytes;                  ///< may be incomplete, or empty to answer nothing
  bool close_after = false;           ///< close the connection once the bytes are out
  std::chrono::milliseconds pace{0};  ///< when set, send byte by byte with this pause
};

/// One request as the server received it.
struct RecordedRequest {
  std::string bytes;   ///< request line and headers with the empty line, exactly as received
  std::string target;  ///< the request line's target, as sent (absolute through a proxy)
  int connection;      ///< 1 for the first connection accepted, 2 for the next, ...
  std::string body;    ///< the Content-Length bytes after the head; empty without that header
};

/// A tiny HTTP server on 127.0.0.1 (a port of the system's choice) for tests
/// of clients that speak plain HTTP/1.1: it records every request byte for
/// byte and answers from a script keyed by path and query. A request that
/// reaches it in proxy form ("GET http://host:port/path ...") is answered by
/// the script of its path, so the same server also stands in for a proxy.
/// Requests are taken up to their empty line, followed by as many body bytes
/// as their Content-Length says (none without it, as for GET).
class LoopbackServer {
 public:
  LoopbackServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0 || ::pipe(wake_) != 0) {
      throw std::runtime_error("loopback server: cannot listen");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
  }

  ~LoopbackServer() {
    stop_ = true;
    (void)!::write(wake_[1], "x", 1);
    thread_.join();
    for (const Connection& c : connections_) ::close(c.fd);
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
  }

  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  /// "http://127.0.0.1:<port>" followed by `path_and_query`.
  std::string Url(std::string_view path_and_query = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path_and_query);
  }

  /// Answers requests for `path_and_query` with `replies` in turn; the last one repeats.
  void Serve(const std::string& path_and_query, std::vector<ScriptedReply> replies) {
    std::lock_guard lock(mutex_);
    scripts_[path_and_query] = {std::move(replies), 0};
  }
  void Serve(const std::string& path_and_query, ScriptedReply reply) {
    Serve(path_and_query, std::vector<ScriptedReply>{std::move(reply)});
  }
  /// The answer to a request without a script; a bodiless 404 unless set.
  void ServeOthers(ScriptedReply reply) {
    std::lock_guard lock(mutex_);
    others_ = std::move(reply);
  }

  std::vector<RecordedRequest> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  int Connections() const { return accepted_; }

 private:
  struct Connection {
    int fd;
    int number;
    std::string received;
  };
  struct Script {
    std::vector<ScriptedReply> replies;
    size_t next;
  };

  void Run() {
    while (!stop_) {
      std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
      for (const Connection& c : connections_) fds.push_back({c.fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), -1) <= 0) continue;
      if (fds[1].revents & POLLIN) {
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) connections_.push_back({fd, ++accepted_, ""});
      }
      for (size_t i = 2; i < fds.size(); ++i) {
        if (fds[i].revents) Read(fds[i].fd);
      }
      std::erase_if(connections_, [](const Connection& c) { return c.fd < 0; });
    }
  }

  void Read(int fd) {
    Connection* c = nullptr;
    for (Connection& each : connections_) c = each.fd == fd ? &each : c;
    char buffer[4096];
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return Close(c);
    c->received.append(buffer, size_t(got));
    for (size_t end; c->fd >= 0 && (end = c->received.find("\r\n\r\n")) != std::string::npos;) {
      std::string request = c->received.substr(0, end + 4);
      size_t length = ContentLength(request);
      if (c->received.size() - request.size() < length) break;  // the body is still on its way
      std::string body = c->received.substr(request.size(), length);
      c->received.erase(0, request.size() + length);
      std::string target = request.substr(request.find(' ') + 1);
      target = target.substr(0, target.find(' '));
      RecordedRequest recorded{request, target, c->number, std::move(body)};
      ScriptedReply reply = Record(std::move(recorded));
      Send(c->fd, reply);
      if (reply.close_after) Close(c);
    }
  }

  // The value of the head's Content-Length header, 0 when absent or unreadable.
  static size_t ContentLength(const std::string& head) {
    for (size_t at = head.find("\r\n"); at != std::string::npos && at + 2 < head.size();
         at = head.find("\r\n", at + 2)) {
      std::string_view line(head.data() + at + 2, head.find("\r\n", at + 2) - at - 2);
      constexpr std::string_view kName = "content-length:";
      if (line.size() < kName.size()) continue;
      bool match = true;
      for (size_t i = 0; i < kName.size(); ++i) match = match && std::tolower(uint8_t(line[i])) == kName[i];
      if (!match) continue;
      size_t value = 0;
      for (char ch : line.substr(kName.size())) {
        if (ch >= '0' && ch <= '9') value = value * 10 + size_t(ch - '0');
      }
      return value;
    }
    return 0;
  }

  // Records the request and picks its answer.
  ScriptedReply Record(RecordedRequest request) {
    std::lock_guard lock(mutex_);
    std::string path = request.target;
    if (path.rfind("http://", 0) == 0) {
      size_t slash = path.find('/', 7);
      path = slash == std::string::npos ? "/" : path.substr(slash);
    }
    requests_.push_back(std::move(request));
    auto script = scripts_.find(requests_.back().target);
    if (script == scripts_.end()) script = scripts_.find(path);
    if (script == scripts_.end()) return others_;
    Script& s = script->second;
    return s.replies[std::min(s.next++, s.replies.size() - 1)];
  }

  // Sends without ever blocking the server for good: a client that stops
  // reading or goes away ends the sending, and so does the server's end.
  void Send(int fd, const ScriptedReply& reply) {
    std::string_view rest = reply.bytes;
    while (!rest.empty() && !stop_) {
      size_t piece = reply.pace.count() > 0 ? 1 : rest.size();
      ssize_t sent = ::send(fd, rest.data(), piece, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent > 0) {
        rest.remove_prefix(size_t(sent));
        if (reply.pace.count() > 0) std::this_thread::sleep_for(reply.pace);
      } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 50);
      } else {
        return;
      }
    }
  }

  void Close(Connection* c) {
    ::close(c->fd);
    c->fd = -1;
  }

  int listener_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
  std::vector<Connection> connections_;  // only the server thread touches these

  mutable std::mutex mutex_;
  std::map<std::string, Script> scripts_;
  ScriptedReply others_{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"};
  std::vector<RecordedRequest> requests_;
};

}  // namespace kranter::test_support
