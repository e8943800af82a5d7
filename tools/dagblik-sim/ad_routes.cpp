/*
 * Registers the three advertising endpoints on an httplib server. Each handler holds the AdModel
 * by reference and calls into it. Snippet requests advance the rotation, with addresses built from
 * the port the request came in on. Banner images and sponsor pages answer 404 with a small HTML
 * page when the model returns nothing.
 */
#include "ad_routes.h"

#include <httplib.h>

#include <optional>
#include <string>

#include "ad_model.h"
#include "text_codec.h"

namespace dagblik_sim {
namespace {

constexpr const char* kSnippetContentType = "application/x-javascript";
constexpr const char* kImageContentType = "image/gif";

constexpr std::string_view kAdNotFoundPage =
    "<html><head><title>Advertentie niet gevonden</title></head>\n"
    "<body><h1>Advertentie niet gevonden</h1></body>\n</html>\n";

// The addresses in a snippet must lead back here, on whichever port the
// reader reached us; loopback is the only host we listen on.
std::string BaseAddress(const httplib::Request& request) {
  // local_port is the port this connection arrived on, so the generated links work whichever port
  // the server was started on.
  return "http://127.0.0.1:" + std::to_string(request.local_port);
}

}  // namespace

void AddAdRoutes(httplib::Server& server, AdModel& ads) {
  server.Get(std::string(kAdRequestPath),
             [&ads](const httplib::Request& request, httplib::Response& response) {
               // A real ad server answers every impression afresh.
               response.set_header("Cache-Control", "no-cache");
               // Each request advances the rotation, so repeated fetches cycle through the
               // banners.
               response.set_content(ads.NextSnippet(BaseAddress(request)), kSnippetContentType);
             });
  server.Get(
      R"(/ads/banner/(\d{1,3})\.gif)", [&ads](const httplib::Request& request, httplib::Response& response) {
        // The pattern allows at most three digits, so the value fits an int. A number outside the
        // sponsor list, such as 0 or 999, gets nothing back from BannerImage.
        std::optional<int64_t> number = ParseWholeNumber(request.matches[1].str());
        std::optional<std::string> image = number ? ads.BannerImage(static_cast<int>(*number)) : std::nullopt;
        if (!image) {
          response.status = 404;
          // The error body is HTML, so it is sent with the sponsor page content type rather than
          // image/gif.
          response.set_content(std::string(kAdNotFoundPage), kSponsorContentType);
          return;
        }
        response.set_content(*image, kImageContentType);
      });
  server.Get("/ads/klik", [&ads](const httplib::Request& request, httplib::Response& response) {
    // A missing or unknown p matches no sponsor and falls through to the 404 below.
    std::optional<std::string> page = ads.SponsorPage(request.get_param_value("p"));
    if (!page) {
      response.status = 404;
      response.set_content(std::string(kAdNotFoundPage), kSponsorContentType);
      return;
    }
    response.set_content(*page, kSponsorContentType);
  });
}

}  // namespace dagblik_sim
