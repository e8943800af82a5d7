#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kranter::acquire {

using Clock = std::chrono::system_clock;

/// One cookie as a "Set-Cookie" (or "Set-Cookie2") header gave it.
struct SetCookie {
  std::string name;
  std::string value;
  std::string path;  ///< the Path attribute, or the default path of the request
  /// When it stops being sent; nullopt keeps it for the run. A moment in the
  /// past (Max-Age of 0 or less, an Expires date gone by) deletes it.
  std::optional<Clock::time_point> expires;
};

/// Parses one Set-Cookie header value received for a request to
/// `request_path` (the path without its query) at moment `now`. Returns
/// nullopt for a header that must be ignored: no "=" in its first part, an
/// empty name, longer than kMaxCookieBytes, or holding a CR, LF or zero byte.
std::optional<SetCookie> ParseSetCookie(std::string_view header, std::string_view request_path,
                                        Clock::time_point now);

/// The date of an Expires attribute, read the lenient way browsers do
/// ("Wed, 09 Jun 2021 10:18:14 GMT", "Wednesday, 09-Jun-21 10:18:14 GMT", ...).
std::optional<Clock::time_point> ParseCookieDate(std::string_view text);

/// The default cookie path of a request path: up to its last "/", or "/".
std::string DefaultCookiePath(std::string_view request_path);
/// Whether a request to `request_path` carries a cookie stored with `cookie_path`.
bool PathMatches(std::string_view request_path, std::string_view cookie_path);

/// The page client's cookies, in memory for the life of the client.
///
/// Cookies are kept per host, exactly as the host was requested (letters
/// compared without case), and go back only to that host: a Domain attribute
/// is not honoured, so a cookie never reaches another host or a subdomain.
/// A cookie replaces the stored one of the same host, name and path.
class CookieStore {
 public:
  static constexpr size_t kMaxCookieBytes = 4096;  ///< a longer Set-Cookie header is dropped
  static constexpr size_t kMaxPerAnswer = 50;      ///< further cookies of one answer are dropped
  static constexpr size_t kMaxPerHost = 50;        ///< beyond this the oldest cookie goes

  /// Takes the "Set-Cookie" headers of one answer from `host` to a request for
  /// `request_path`, in the order received.
  void AddAll(std::string_view host, std::string_view request_path, const std::vector<std::string>& headers,
              Clock::time_point now = Clock::now());
  /// The value of the "Cookie" header for a request to `host` and
  /// `request_path`: "name=value; name2=value2", longer paths first, then
  /// older cookies first; empty when no cookie matches.
  std::string HeaderFor(std::string_view host, std::string_view request_path,
                        Clock::time_point now = Clock::now());

  size_t size() const { return cookies_.size(); }

 private:
  struct Stored {
    std::string host;  // lower case
    SetCookie cookie;
    uint64_t created;
  };

  void Add(std::string host, SetCookie cookie, Clock::time_point now);
  void DropExpired(Clock::time_point now);

  std::vector<Stored> cookies_;
  uint64_t next_created_ = 0;
};

}  // namespace kranter::acquire
