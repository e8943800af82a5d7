/*
 * Parses Set-Cookie headers and keeps the cookies per host for one client. ParseSetCookie turns a
 * header into a name, value, path and expiry with the help of ParseCookieDate, ParseMaxAge and
 * DefaultCookiePath. AddAll hands each result to Add, which replaces, deletes or appends it in one
 * vector kept in creation order. HeaderFor drops expired cookies, then joins the ones that match
 * the host and path, longest path first.
 */
#include "acquire/cookie_store.h"

#include <algorithm>
#include <array>

#include "acquire/response_reader.h"
#include "base/text.h"

namespace kranter::acquire {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Leading digits of `token`: between `min` and `max` of them, and whatever
// follows must start with a non-digit. Returns -1 when that does not hold.
int LeadingNumber(std::string_view token, size_t min, size_t max, size_t* used = nullptr) {
  // The loop may take one digit past max so that a longer run is caught. With max 2, "123" returns
  // -1, while "09:" gives 9 with used set to 2.
  size_t n = 0;
  int value = 0;
  while (n < token.size() && IsDigit(token[n]) && n <= max) value = value * 10 + (token[n++] - '0');
  if (n < min || n > max) return -1;
  if (used) *used = n;
  return value;
}

// Reads one- or two-digit hours, minutes and seconds separated by ':'. "10:18:14" gives 10, 18 and
// 14, while "09" fails because no colon follows. hms is written even on failure, so its values
// count only after a true result.
bool ParseTime(std::string_view token, int* hms) {
  for (int part = 0; part < 3; ++part) {
    size_t used = 0;
    hms[part] = LeadingNumber(token, 1, 2, &used);
    if (hms[part] < 0) return false;
    token.remove_prefix(used);
    if (part < 2) {
      if (token.empty() || token.front() != ':') return false;
      token.remove_prefix(1);
    }
  }
  return true;
}

// ':' (0x3A) and the digits are not delimiters, so "10:18:14" stays one token. Letters, control
// bytes other than tab, and bytes above 0x7E also stay inside tokens.
bool IsDateDelimiter(unsigned char c) {
  return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Starting the year in March puts any leap day last, so the day of the year needs no leap test.
  // For 1970-01-01: y is 1969, era 4, yoe 369, doy 306 and doe 135080, and 584388 + 135080 -
  // 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// A moment the clock can hold: years past 2200 mean "for the run", dates
// before 1970 are simply gone by.
Clock::time_point ClampedMoment(int64_t seconds_since_epoch) {
  constexpr int64_t kLatest = 7'258'118'400;  // 2200-01-01
  return Clock::time_point(std::chrono::seconds(std::clamp<int64_t>(seconds_since_epoch, 0, kLatest)));
}

// "-"? DIGIT+, saturating at a century; nullopt for anything else.
std::optional<int64_t> ParseMaxAge(std::string_view text) {
  bool negative = !text.empty() && text.front() == '-';
  text.remove_prefix(negative);
  if (text.empty() || !std::all_of(text.begin(), text.end(), IsDigit)) return std::nullopt;
  int64_t seconds = 0;
  // Capping at each step keeps seconds*10 far from overflow however many digits come. "-0" yields
  // 0, which counts as a deletion.
  for (char c : text) seconds = std::min<int64_t>(seconds * 10 + (c - '0'), 3'200'000'000);
  return negative ? -seconds : seconds;
}

}  // namespace

std::optional<Clock::time_point> ParseCookieDate(std::string_view text) {
  static constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                               "jul", "aug", "sep", "oct", "nov", "dec"};
  int hms[3] = {-1, -1, -1};
  int day = -1, month = -1, year = -1;
  bool have_time = false;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsDateDelimiter(static_cast<unsigned char>(text[i]))) ++i;
    size_t start = i;
    while (i < text.size() && !IsDateDelimiter(static_cast<unsigned char>(text[i]))) ++i;
    std::string_view token = text.substr(start, i - start);
    if (token.empty()) continue;
    // Each field is taken from the first token that can be it, in this order.
    auto month_at = std::find(kMonths.begin(), kMonths.end(), text::AsciiLower(token.substr(0, 3)));
    if (!have_time && ParseTime(token, hms)) {
      have_time = true;
    } else if (day < 0 && LeadingNumber(token, 1, 2) >= 0) {
      day = LeadingNumber(token, 1, 2);
    } else if (month < 0 && token.size() >= 3 && month_at != kMonths.end()) {
      month = int(month_at - kMonths.begin()) + 1;
    } else if (year < 0) {
      year = LeadingNumber(token, 2, 4);
    }
  }
  if (year >= 70 && year <= 99) year += 1900;
  if (year >= 0 && year <= 69) year += 2000;
  if (!have_time || day < 1 || day > 31 || month < 1 || year < 1601 || hms[0] > 23 || hms[1] > 59 ||
      hms[2] > 59) {
    return std::nullopt;
  }
  return ClampedMoment(DaysFromCivil(year, month, day) * 86400 + int64_t{hms[0]} * 3600 +
                       int64_t{hms[1]} * 60 + hms[2]);
}

std::string DefaultCookiePath(std::string_view request_path) {
  size_t last = request_path.rfind('/');
  // "/news/a/b" gives "/news/a"; "/news" gives "/" because its last slash is its first byte; an
  // empty or relative path gives "/". Every result starts with "/".
  if (request_path.empty() || request_path.front() != '/' || last == 0) return "/";
  return std::string(request_path.substr(0, last));
}

bool PathMatches(std::string_view request_path, std::string_view cookie_path) {
  // "/foo" matches "/foo" and "/foo/bar" but not "/foobar". back() needs a non-empty cookie_path,
  // and every path the store keeps starts with "/".
  if (request_path.substr(0, cookie_path.size()) != cookie_path) return false;
  return request_path.size() == cookie_path.size() || cookie_path.back() == '/' ||
         request_path[cookie_path.size()] == '/';
}

std::optional<SetCookie> ParseSetCookie(std::string_view header, std::string_view request_path,
                                        Clock::time_point now) {
  if (header.size() > CookieStore::kMaxCookieBytes ||
      header.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    return std::nullopt;
  }
  size_t semicolon = header.find(';');
  std::string_view pair = header.substr(0, semicolon);
  size_t equals = pair.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  SetCookie cookie{std::string(text::Trim(pair.substr(0, equals))),
                   std::string(text::Trim(pair.substr(equals + 1))), DefaultCookiePath(request_path),
                   std::nullopt};
  if (cookie.name.empty()) return std::nullopt;

  std::optional<Clock::time_point> max_age;
  std::string_view attributes = semicolon == std::string_view::npos ? "" : header.substr(semicolon + 1);
  while (!attributes.empty()) {
    size_t end = attributes.find(';');
    std::string_view attribute = attributes.substr(0, end);
    attributes = end == std::string_view::npos ? "" : attributes.substr(end + 1);
    size_t eq = attribute.find('=');
    std::string_view name = text::Trim(attribute.substr(0, eq));
    std::string_view value = eq == std::string_view::npos ? "" : text::Trim(attribute.substr(eq + 1));
    if (text::EqualsIgnoreCase(name, "Path")) {
      cookie.path =
          (value.empty() || value.front() != '/') ? DefaultCookiePath(request_path) : std::string(value);
    } else if (text::EqualsIgnoreCase(name, "Expires")) {
      if (auto date = ParseCookieDate(value)) cookie.expires = date;
    } else if (text::EqualsIgnoreCase(name, "Max-Age")) {
      if (auto seconds = ParseMaxAge(value)) {
        // Zero or less deletes; anything else only needs to outlast the run.
        auto since_epoch = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
        // Max-Age=3600 expires one hour after the whole second of now. Max-Age of 0 or less gives
        // the epoch, which Add then treats as already past.
        max_age = *seconds <= 0 ? Clock::time_point() : ClampedMoment(since_epoch + *seconds);
      }
    }
    // Domain is deliberately not honoured (see CookieStore); Secure, HttpOnly
    // and the Set-Cookie2 attributes change nothing for this client.
  }
  // Set after the loop, so Max-Age wins over Expires whichever of the two comes first in the
  // header.
  if (max_age) cookie.expires = max_age;
  return cookie;
}

void CookieStore::AddAll(std::string_view host, std::string_view request_path,
                         const std::vector<std::string>& headers, Clock::time_point now) {
  size_t taken = 0;
  for (const std::string& header : headers) {
    // Ignored headers count toward the limit too, so the 51st header and any after it are never
    // parsed.
    if (taken++ == kMaxPerAnswer) break;
    if (auto cookie = ParseSetCookie(header, request_path, now))
      Add(text::AsciiLower(host), std::move(*cookie), now);
  }
}

void CookieStore::Add(std::string host, SetCookie cookie, Clock::time_point now) {
  auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const Stored& s) {
    return s.host == host && s.cookie.name == cookie.name && s.cookie.path == cookie.path;
  });
  // A cookie that has already expired only deletes the stored cookie of the same host, name and
  // path; it is not stored itself.
  if (cookie.expires && *cookie.expires <= now) {
    if (same != cookies_.end()) cookies_.erase(same);
    return;
  }
  if (same != cookies_.end()) {
    // Replacing in place keeps the entry's created number and its position, so its place in the
    // Cookie header and its age for eviction stay the same.
    same->cookie = std::move(cookie);
    return;
  }
  cookies_.push_back({host, std::move(cookie), next_created_++});
  auto of_host = [&](const Stored& s) { return s.host == host; };
  if (size_t(std::count_if(cookies_.begin(), cookies_.end(), of_host)) > kMaxPerHost) {
    // push_back only appends and erase keeps the order, so the host's first entry is its oldest. A
    // 51st cookie for one host evicts that host's earliest cookie.
    cookies_.erase(std::find_if(cookies_.begin(), cookies_.end(), of_host));  // stored in creation order
  }
}

void CookieStore::DropExpired(Clock::time_point now) {
  std::erase_if(cookies_, [&](const Stored& s) { return s.cookie.expires && *s.cookie.expires <= now; });
}

std::string CookieStore::HeaderFor(std::string_view host, std::string_view request_path,
                                   Clock::time_point now) {
  // Done first so that an expired cookie is never sent.
  DropExpired(now);
  const std::string lower_host = text::AsciiLower(host);
  std::vector<const Stored*> matching;
  for (const Stored& s : cookies_) {
    if (s.host == lower_host && PathMatches(request_path, s.cookie.path)) matching.push_back(&s);
  }
  // created numbers are unique, so the order is total. For a request to "/a/b", a cookie with path
  // "/a" comes before one with path "/" whatever their ages.
  std::stable_sort(matching.begin(), matching.end(), [](const Stored* a, const Stored* b) {
    if (a->cookie.path.size() != b->cookie.path.size()) return a->cookie.path.size() > b->cookie.path.size();
    return a->created < b->created;
  });
  std::string header;
  for (const Stored* s : matching) {
    if (!header.empty()) header += "; ";
    header += s->cookie.name + "=" + s->cookie.value;
  }
  return header;
}

}  // namespace kranter::acquire
