/*
 * Registers the simulated news site's GET routes on an httplib server: the front page, section
 * pages addressed by two query numbers, and articles under a query address and a path address.
 * Every page is rendered by the SiteModel at the SimClock's current tick, and both are captured by
 * reference, so they must outlive the server. The front page also gives each new visitor a
 * numbered cookie.
 */
#include "news_routes.h"

#include <httplib.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "page_templates.h"
#include "sim_clock.h"
#include "site_model.h"
#include "text_codec.h"

namespace dagblik_sim {
namespace {

constexpr std::string_view kVisitorCookie = "dagblik_bezoek";

// An absent key gives nullopt; a present one gives whatever ParseWholeNumber makes of its text.
std::optional<int64_t> QueryNumber(const httplib::Request& request, const char* key) {
  if (!request.has_param(key)) return std::nullopt;
  return ParseWholeNumber(request.get_param_value(key));
}

void ServePage(httplib::Response& response, const std::string& html) {
  response.set_content(html, kSiteContentType);
}

void ServeNotFound(httplib::Response& response) {
  response.status = 404;
  response.set_content(std::string(kNotFoundPage), kSiteContentType);
}

// The visitor number the request already carries, if any.
std::optional<int64_t> VisitorOf(const httplib::Request& request) {
  std::string cookies = request.get_header_value("Cookie");
  std::string key = std::string(kVisitorCookie) + "=";
  size_t start = cookies.find(key);
  if (start == std::string::npos) return std::nullopt;
  start += key.size();
  // Without a following ';', end is npos and substr takes the rest, so "a=1; dagblik_bezoek=7"
  // gives "7".
  size_t end = cookies.find(';', start);
  return ParseWholeNumber(std::string_view(cookies).substr(start, end - start));
}

void ServeArticle(const SiteModel& site, const SimClock& clock, std::optional<int64_t> number,
                  httplib::Response& response) {
  // The site looks articles up by number alone, as the category in the
  // address is only a hint; a reader that sends a stale category still gets the page.
  std::optional<std::string> html;
  // A missing number leaves html empty, as does a number for which RenderArticle returns no page;
  // both lead to the 404.
  if (number) html = site.RenderArticle(*number, clock.Tick());
  if (html) {
    ServePage(response, *html);
  } else {
    ServeNotFound(response);
  }
}

}  // namespace

void AddNewsSiteRoutes(httplib::Server& server, const SiteModel& site, const SimClock& clock) {
  // Held on the heap and atomic because handlers may run on several worker threads at once, and
  // every copy of the lambda must share one counter; numbers start at 1.
  auto next_visitor = std::make_shared<std::atomic<int64_t>>(1);
  server.Get("/",
             [&site, &clock, next_visitor](const httplib::Request& request, httplib::Response& response) {
               int64_t visitor = VisitorOf(request).value_or(0);
               // Only a missing or non-positive cookie draws a new number; the cookie is set again
               // on every front-page response.
               if (visitor <= 0) visitor = (*next_visitor)++;
               response.set_header("Set-Cookie",
                                   std::string(kVisitorCookie) + "=" + std::to_string(visitor) + "; path=/");
               ServePage(response, site.RenderPage(kFrontPage, clock.Tick()));
             });
  server.Get("/rubriek\\.jsp", [&site, &clock](const httplib::Request& request, httplib::Response& response) {
    std::optional<int64_t> n = QueryNumber(request, "n");
    std::optional<int64_t> c = QueryNumber(request, "c");
    std::optional<int> section;
    if (n && c) section = FindSectionPage(*n, *c);
    if (!section) return ServeNotFound(response);
    ServePage(response, site.RenderPage(*section + 1, clock.Tick()));
  });
  server.Get("/news\\.jsp", [&site, &clock](const httplib::Request& request, httplib::Response& response) {
    ServeArticle(site, clock, QueryNumber(request, "n"), response);
  });
  server.Get(R"(/news/(\d{1,9})/\d{1,9}/[^/]+\.html)",
             [&site, &clock](const httplib::Request& request, httplib::Response& response) {
               // Only the first group, of at most nine digits, picks the article; the second
               // number and the file name are ignored, so /news/123/45/x.html serves article 123.
               ServeArticle(site, clock, ParseWholeNumber(request.matches[1].str()), response);
             });
}

}  // namespace dagblik_sim
