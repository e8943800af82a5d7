/*
 * Checks the cookie helpers and CookieStore against one fixed moment, so every expiry outcome is
 * fixed. It covers header parsing, lenient date reading, path matching and default paths. It then
 * checks which cookies the store sends per host and path and in what order, how cookies are
 * deleted and expire, and the store's bounds per answer and per host.
 */
#include "acquire/cookie_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kranter::acquire {
namespace {

using std::chrono::seconds;

// 2021-06-09 10:18:14 UTC, a fixed "now".
const Clock::time_point kNow{seconds(1623233894)};

// From the cases: the default path is the request path up to its last slash, and a Path that is
// empty or lacks a leading slash falls back to it. The last Path wins and Domain is ignored. An
// empty name, no "=", a leading ";" or a CR, LF or zero byte drops the header.
TEST(CookieStoreTest, ParsesSetCookieHeaders) {
  struct Case {
    std::string header;
    std::string request_path;
    bool kept;
    std::string name = "", value = "", path = "";
  };
  // A 4096-byte header ("a=" and 4094 bytes) is kept and a 4097-byte one is dropped, which pins
  // the length bound.
  const std::vector<Case> cases = {
      {"sessie=abc", "/rubriek.jsp", true, "sessie", "abc", "/"},
      {"sessie=abc", "/news/12/x.jsp", true, "sessie", "abc", "/news/12"},
      {" a = 1 ; Path=/x ; HttpOnly", "/", true, "a", "1", "/x"},
      {"a=1; path=relative", "/d/e", true, "a", "1", "/d"},
      {"a=1; Path=", "/d/e", true, "a", "1", "/d"},
      {"a=1; Path=/p; Path=/q", "/", true, "a", "1", "/q"},
      {"a=b=c; Domain=other.nl", "/", true, "a", "b=c", "/"},
      {"leeg=", "/", true, "leeg", "", "/"},
      {"a=\"quoted\"", "/", true, "a", "\"quoted\"", "/"},
      {"=waarde", "/", false},
      {"geen-is-teken", "/", false},
      {"; a=1", "/", false},
      {"a=1\rSet-Cookie: b=2", "/", false},
      {"a=1\nX: y", "/", false},
      {std::string("a=1\0b", 5), "/", false},
      {"a=" + std::string(4094, 'v'), "/", true, "a", std::string(4094, 'v'), "/"},
      {"a=" + std::string(4095, 'v'), "/", false},
  };
  for (const Case& c : cases) {
    auto cookie = ParseSetCookie(c.header, c.request_path, kNow);
    SCOPED_TRACE(c.header.substr(0, 40));
    // ASSERT stops the case before the cookie is read when the kept verdict is wrong.
    ASSERT_EQ(cookie.has_value(), c.kept);
    if (!c.kept) continue;
    EXPECT_EQ(cookie->name, c.name);
    EXPECT_EQ(cookie->value, c.value);
    EXPECT_EQ(cookie->path, c.path);
  }
}

// The accepted forms include the comma day form, the two-digit-year form, the form with the year
// last, and a loose lower-case form with a one-digit hour. An out-of-range hour, day or year, or a
// missing day, is refused.
TEST(CookieStoreTest, ReadsCookieDatesLeniently) {
  const std::vector<std::pair<std::string, int64_t>> cases = {
      {"Wed, 09 Jun 2021 10:18:14 GMT", 1623233894},
      {"Wednesday, 09-Jun-21 10:18:14 GMT", 1623233894},
      {"Sun Nov  6 08:49:37 1994", 784111777},
      {"6 nov 1994 8:49:37", 784111777},
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"Fri, 01 Jan 1960 00:00:00 GMT", 0},           // before 1970: simply in the past
      {"Fri, 31 Dec 9999 23:59:59 GMT", 7258118400},  // far future: kept for the run
      {"", -1},
      {"morgen", -1},
      {"Wed, 09 Jun 2021 24:00:00 GMT", -1},
      {"Wed, 32 Jun 2021 10:18:14 GMT", -1},
      {"Wed, 09 Jun 1600 10:18:14 GMT", -1},
      {"Wed, 09 2021 10:18:14 GMT", -1},
  };
  for (const auto& [text, expected] : cases) {
    auto date = ParseCookieDate(text);
    // A negative expectation marks a text that must not parse.
    if (expected < 0) {
      EXPECT_FALSE(date.has_value()) << text;
    } else {
      ASSERT_TRUE(date.has_value()) << text;
      EXPECT_EQ(std::chrono::duration_cast<seconds>(date->time_since_epoch()).count(), expected) << text;
    }
  }
}

// A cookie path matches only as a prefix that ends at a slash: "/news" covers "/news/1" but not
// "/newsletter", and "/news/" does not cover "/news".
TEST(CookieStoreTest, MatchesPaths) {
  struct Case {
    const char* request_path;
    const char* cookie_path;
    bool matches;
  };
  for (const Case& c : std::vector<Case>{{"/", "/", true},
                                         {"/rubriek.jsp", "/", true},
                                         {"/news", "/news", true},
                                         {"/news/1", "/news", true},
                                         {"/news/1", "/news/", true},
                                         {"/newsletter", "/news", false},
                                         {"/news", "/news/", false},
                                         {"/", "/news", false}}) {
    EXPECT_EQ(PathMatches(c.request_path, c.cookie_path), c.matches)
        << c.request_path << " " << c.cookie_path;
  }
  // The default path drops everything from the last slash onward; a path with one slash or none
  // gives "/".
  for (const auto& [path, expected] : std::vector<std::pair<std::string, std::string>>{
           {"", "/"}, {"/", "/"}, {"/a.jsp", "/"}, {"/a/b.jsp", "/a"}, {"/a/b/", "/a/b"}, {"x/y", "/"}}) {
    EXPECT_EQ(DefaultCookiePath(path), expected) << path;
  }
}

// Hosts compare without regard to case. The header lists longer paths first and, within one path,
// keeps the order in which cookies were first stored, so "sessie=2" keeps its place before
// "oud=x".
TEST(CookieStoreTest, SendsMatchingCookiesLongestPathFirst) {
  CookieStore store;
  store.AddAll("www.dagblik.nl", "/", {"sessie=1", "rubriek=10; Path=/rubriek.jsp", "oud=x"}, kNow);
  // Same host in other letters; "sessie" is replaced where it stood.
  store.AddAll("WWW.Dagblik.NL", "/news/5/a.jsp", {"nieuws=5", "sessie=2; Path=/"}, kNow);
  store.AddAll("ads.kranter.nl", "/", {"ad=1"}, kNow);

  EXPECT_EQ(store.HeaderFor("www.dagblik.nl", "/", kNow), "sessie=2; oud=x");
  EXPECT_EQ(store.HeaderFor("www.dagblik.nl", "/rubriek.jsp", kNow), "rubriek=10; sessie=2; oud=x");
  EXPECT_EQ(store.HeaderFor("www.dagblik.nl", "/news/5/b.jsp", kNow), "nieuws=5; sessie=2; oud=x");
  EXPECT_EQ(store.HeaderFor("dagblik.nl", "/", kNow), "");  // no Domain matching: host only
  EXPECT_EQ(store.HeaderFor("ads.kranter.nl", "/", kNow), "ad=1");
}

TEST(CookieStoreTest, ExpiryAndDeletion) {
  struct Case {
    const char* name;
    std::vector<std::string> second_answer;
    Clock::time_point asked_at;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"kept without expiry", {}, kNow + seconds(86400 * 365), "a=1; b=1"},
      {"Max-Age=0 deletes", {"a=1; Max-Age=0"}, kNow, "b=1"},
      {"negative Max-Age deletes", {"a=1; max-age=-1"}, kNow, "b=1"},
      {"Expires in the past deletes", {"a=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT"}, kNow, "b=1"},
      {"delete needs the same path", {"a=1; Path=/x; Max-Age=0"}, kNow, "a=1; b=1"},
      {"Max-Age wins over Expires",
       {"a=2; Max-Age=60; Expires=Thu, 01 Jan 1970 00:00:00 GMT"},
       kNow,
       "a=2; b=1"},
      {"Max-Age runs out", {"a=2; Max-Age=60"}, kNow + seconds(61), "b=1"},
      {"Expires runs out", {"a=2; Expires=Wed, 09 Jun 2021 10:19:14 GMT"}, kNow + seconds(61), "b=1"},
      {"unreadable Max-Age ignored", {"a=2; Max-Age=soon"}, kNow + seconds(61), "a=2; b=1"},
  };
  // Each case starts a fresh store holding a and b at "/" and then applies one more answer; a
  // cookie is deleted only by an answer with the same name and path.
  for (const Case& c : cases) {
    CookieStore store;
    store.AddAll("h", "/", {"a=1", "b=1"}, kNow);
    store.AddAll("h", "/", c.second_answer, kNow);
    EXPECT_EQ(store.HeaderFor("h", "/", c.asked_at), c.expected) << c.name;
  }
}

// Of 60 cookies in one answer, only the first kMaxPerAnswer survive: c49 is there and c50 is not.
TEST(CookieStoreTest, BoundsCookiesPerAnswerAndPerHost) {
  std::vector<std::string> many;
  for (int i = 0; i < 60; ++i) many.push_back("c" + std::to_string(i) + "=1");
  CookieStore store;
  store.AddAll("h", "/", many, kNow);
  EXPECT_EQ(store.size(), CookieStore::kMaxPerAnswer);
  std::string header = store.HeaderFor("h", "/", kNow);
  EXPECT_NE(header.find("c49=1"), std::string::npos);
  EXPECT_EQ(header.find("c50=1"), std::string::npos);

  // The size check after one more cookie holds only while kMaxPerHost equals kMaxPerAnswer: the
  // new cookie pushes out c0, the first one stored.
  store.AddAll("h", "/", {"nieuw=1"}, kNow);  // the oldest makes way
  header = store.HeaderFor("h", "/", kNow);
  EXPECT_EQ(store.size(), CookieStore::kMaxPerHost);
  EXPECT_EQ(header.find("c0=1"), std::string::npos);
  // The new cookie shares the path of the rest and comes last as the latest stored; "nieuw=1" is 7
  // bytes long.
  EXPECT_EQ(header.substr(header.size() - 7), "nieuw=1");
}

}  // namespace
}  // namespace kranter::acquire
