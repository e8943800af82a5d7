/*
 * Integration tests that run the simulator's HTTP server on a loopback port and compare what a
 * real httplib client receives with what the site model renders directly. The fixture wires a
 * SiteModel, a SimClock at tick 0, a ServiceModel and an AdModel into the server. It listens on a
 * background thread, then stops and joins that thread after each test. The tests cover page bytes
 * and headers, not-found handling, the visitor cookie, both article addresses and the advance and
 * status control routes.
 */
#include "sim_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include "ad_model.h"
#include "news_routes.h"
#include "service_model.h"
#include "sim_clock.h"
#include "sim_world.h"
#include "site_model.h"

namespace dagblik_sim {
namespace {

// The simulator's server on a free loopback port, with a frozen clock so the
// pages can be compared with what the model renders.
class SimServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Routes are registered before the listener starts, so no request reaches an unconfigured
    // server.
    ConfigureSimServer(server_, {site_, clock_, service_, ads_}, /*verbose=*/false);
    // Binding to any free port avoids clashes with other runs. A non-positive result means binding
    // failed.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    // listen_after_bind blocks, so it runs on its own thread. The spin that follows waits until
    // the server reports running, so the first request does not race the start.
    listener_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  void TearDown() override {
    // stop makes listen_after_bind return, and only then can the thread be joined without hanging.
    server_.stop();
    listener_.join();
  }

  // A fresh client per request keeps no idle connection that would hold up
  // the server's stop.
  httplib::Result Get(const std::string& target, const httplib::Headers& headers = {}) {
    httplib::Client client("127.0.0.1", port_);
    // Decompression is off, so the body is compared exactly as sent and the missing
    // Content-Encoding header is meaningful.
    client.set_decompress(false);
    return client.Get(target.c_str(), headers);
  }
  httplib::Result Post(const std::string& target) {
    httplib::Client client("127.0.0.1", port_);
    return client.Post(target.c_str());
  }

  // The server and the expectations use this same model object, so both render from identical
  // state.
  SiteModel site_{SiteConfig{5, 600, true}};
  SimClock clock_{0};
  ServiceModel service_{{}};
  AdModel ads_{{}};
  httplib::Server server_;
  std::thread listener_;
  int port_ = 0;
};

TEST_F(SimServerTest, ServesEveryPageByteForByteAsWindows1252Html) {
  // Each address is paired with the page index the model renders for it. Index 0 is the front
  // page, and each rubriek n and c pair maps to one section page. A mismatched pair is a 404, as
  // the next test shows.
  const std::pair<std::string, int> targets[] = {
      {"/", 0},
      {"/rubriek.jsp?n=100&c=10", 1},
      {"/rubriek.jsp?n=99&c=30", 2},
      {"/rubriek.jsp?n=224&c=50", 3},
      {"/rubriek.jsp?n=125&c=60", 4},
      {"/rubriek.jsp?n=127&c=71", 5},
      {"/rubriek.jsp?n=149&c=40", 6},
      {"/rubriek.jsp?n=169&c=73", 7},
      {"/rubriek.jsp?n=211&c=77", 8},
  };
  for (const auto& [target, page] : targets) {
    httplib::Result result = Get(target);
    ASSERT_TRUE(result) << target;
    EXPECT_EQ(result->status, 200) << target;
    EXPECT_EQ(result->get_header_value("Content-Type"), "text/html; charset=windows-1252");
    EXPECT_FALSE(result->has_header("Content-Encoding"));
    // Rendered at tick 0 because the clock stays there unless advanced.
    EXPECT_EQ(result->body, site_.RenderPage(page, 0)) << target;
  }
}

TEST_F(SimServerTest, UnknownPagesAndArticlesAreNotFound) {
  // Each of these gives 404: a known n with the wrong c, a missing c, no query at all, a
  // non-numeric or unpublished article number, and an unknown file.
  for (const char* target : {"/rubriek.jsp?n=100&c=30", "/rubriek.jsp?n=100", "/rubriek.jsp",
                             "/news.jsp?n=abc&c=10", "/news.jsp?n=1&c=10", "/index.html"}) {
    httplib::Result result = Get(target);
    ASSERT_TRUE(result) << target;
    EXPECT_EQ(result->status, 404) << target;
    EXPECT_NE(result->body.find("Pagina niet gevonden"), std::string::npos) << target;
  }
}

TEST_F(SimServerTest, FrontPageGivesAVisitorCookieAndKeepsAReturningVisitorsOne) {
  httplib::Result first = Get("/");
  ASSERT_TRUE(first);
  std::string cookie = first->get_header_value("Set-Cookie");
  ASSERT_EQ(cookie.rfind("dagblik_bezoek=", 0), 0u) << cookie;
  ASSERT_NE(cookie.find("; path=/"), std::string::npos) << cookie;
  std::string pair = cookie.substr(0, cookie.find(';'));

  // A request without a cookie gets a new visitor number each time. Sending the name=value pair
  // back makes the server repeat the same Set-Cookie. Section pages set no cookie.
  EXPECT_NE(Get("/")->get_header_value("Set-Cookie"), cookie) << "a new visitor, a new number";
  EXPECT_EQ(Get("/", {{"Cookie", pair}})->get_header_value("Set-Cookie"), cookie);
  EXPECT_FALSE(Get("/rubriek.jsp?n=100&c=10")->has_header("Set-Cookie"));
}

TEST_F(SimServerTest, ArticleIsServedAtTheReaderAddressAndTheLinkAddress) {
  // Three from the newest is a headline already published at tick 0. The same article is expected
  // at the query address and at the /news/number/category/slug.html address that page links use.
  Headline headline = site_.HeadlineAt(site_.HeadlineCount(0) - 3, 0);
  std::string number = std::to_string(headline.number);
  std::string category = std::to_string(headline.category->number);
  for (const std::string& target : {"/news.jsp?n=" + number + "&c=" + category,
                                    "/news/" + number + "/" + category + "/" + headline.slug + ".html"}) {
    httplib::Result result = Get(target);
    ASSERT_TRUE(result) << target;
    EXPECT_EQ(result->status, 200) << target;
    EXPECT_EQ(result->body, *site_.RenderArticle(headline.number, 0)) << target;
  }
}

TEST_F(SimServerTest, AdvanceMovesTheSiteOnForEveryPage) {
  httplib::Result advanced = Post("/_sim/advance?ticks=25");
  ASSERT_TRUE(advanced);
  EXPECT_EQ(advanced->status, 200);
  // Advancing 25 ticks adds one headline per tick: 600 initial plus 25 gives 625. The status route
  // then reports the same text.
  EXPECT_EQ(advanced->body.rfind("tick 25\nheadlines 625\n", 0), 0u) << advanced->body;
  EXPECT_EQ(Get("/")->body, site_.RenderPage(kFrontPage, 25));
  EXPECT_EQ(Get("/_sim/status")->body, advanced->body);

  // A negative or missing tick count is a bad request.
  EXPECT_EQ(Post("/_sim/advance?ticks=-1")->status, 400);
  EXPECT_EQ(Post("/_sim/advance")->status, 400);
}

}  // namespace
}  // namespace dagblik_sim
