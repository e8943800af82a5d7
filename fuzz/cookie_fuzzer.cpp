// Fuzz target for the cookie parser and store: any Set-Cookie texts are
// either dropped or stored, and what goes back in a Cookie header never holds
// a line break or zero byte, whatever the headers held.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "acquire/cookie_store.h"

namespace {

using kranter::acquire::Clock;
using kranter::acquire::CookieStore;
using kranter::acquire::ParseCookieDate;
using kranter::acquire::ParseSetCookie;

[[noreturn]] void Abort(const char* what, const std::string& detail) {
  std::fprintf(stderr, "cookie_fuzzer: %s\n%s\n", what, detail.c_str());
  std::abort();
}

bool HasUnsafeByte(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Input: request path, then Set-Cookie values, separated by 0xFF bytes
  // (so that CR, LF and zero bytes can appear inside the values).
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t end = input.find('\xFF', start);
    parts.push_back(input.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const std::string_view path = parts.front();
  const Clock::time_point now{std::chrono::seconds(1'600'000'000)};

  std::vector<std::string> headers;
  for (size_t i = 1; i < parts.size(); ++i) {
    headers.emplace_back(parts[i]);
    ParseCookieDate(parts[i]);
    auto cookie = ParseSetCookie(parts[i], path, now);
    if (!cookie) continue;
    if (cookie->name.empty()) Abort("stored a cookie without a name", std::string(parts[i]));
    if (cookie->path.empty() || cookie->path.front() != '/')
      Abort("cookie path is not absolute", cookie->path);
    if (HasUnsafeByte(cookie->name + cookie->value)) Abort("kept an unsafe byte", std::string(parts[i]));
  }

  CookieStore store;
  store.AddAll("www.dagblik.nl", path, headers, now);
  store.AddAll("www.dagblik.nl", "/", headers, now);
  if (store.size() > CookieStore::kMaxPerHost) Abort("more cookies than a host may keep", "");
  for (std::string_view asked : {path, std::string_view("/"), std::string_view("/rubriek.jsp")}) {
    std::string header = store.HeaderFor("WWW.DAGBLIK.NL", asked, now);
    if (HasUnsafeByte(header)) Abort("Cookie header holds an unsafe byte", header);
    if (!store.HeaderFor("ads.kranter.nl", asked, now).empty()) Abort("cookie sent to another host", header);
  }
  return 0;
}
