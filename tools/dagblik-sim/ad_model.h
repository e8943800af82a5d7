#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "banner_art.h"

namespace dagblik_sim {

/// Where the reader asks for an ad snippet.
inline constexpr std::string_view kAdRequestPath = "/imp/pool/js/24396/938039";

/// The snippet is one JavaScript statement writing a linked banner image. The
/// reader takes it apart by position, not by parsing: it drops the first 25
/// and the last 8 characters, reads the banner address up to the first
/// kSnippetLinkEnd and the image address from behind the first kSnippetImageStart
/// to the end. So the prefix must be 25 characters and the suffix 8, the banner
/// address must start right after the prefix, and the image address must be
/// the last thing before the suffix.
inline constexpr std::string_view kSnippetPrefix = "document.write('<a href=\"";
inline constexpr std::string_view kSnippetLinkEnd = "\" target=\"_blank\">";
inline constexpr std::string_view kSnippetImageStart = "src=\"";
inline constexpr std::string_view kSnippetSuffix = "\"></a>')";
static_assert(kSnippetPrefix.size() == 25);
static_assert(kSnippetSuffix.size() == 8);

/// One advertiser's banner.
struct Sponsor {
  std::string_view programme;   ///< "p" of the click address, reported back by the reader
  std::string_view advertiser;  ///< "a" of the click address
  std::string_view name;        ///< as the sponsor page and the image's alt text show it
  std::string_view page_text;   ///< the sponsor page's pitch, HTML
  BannerArt art;
};

/// The banners in rotation; banner number N (from 1) is Sponsors()[N - 1].
const std::vector<Sponsor>& Sponsors();

struct AdConfig {
  bool bad_banner = false;  ///< serve an error text instead of each banner image
};

struct AdStats {
  int64_t snippets = 0;
  int64_t images = 0;
  int64_t clicks = 0;
};

/// The advertising server: hands out snippets in rotation, the banner images
/// and a page per sponsor. The images are drawn once at construction. Safe
/// for concurrent use.
class AdModel {
 public:
  explicit AdModel(AdConfig config);

  /// The next snippet in rotation. `base` is how the reader reaches this
  /// server, e.g. "http://127.0.0.1:8080", and starts both addresses in it.
  std::string NextSnippet(std::string_view base);

  /// The snippet for banner `number` (from 1).
  static std::string Snippet(int number, std::string_view base);

  /// Address a click on banner `number` opens, and of its image.
  static std::string ClickAddress(int number, std::string_view base);
  static std::string ImageAddress(int number, std::string_view base);

  /// Image bytes of banner `number`, or nothing for an unknown number. With
  /// bad_banner these are not a GIF at all.
  std::optional<std::string> BannerImage(int number);

  /// The sponsor page a banner click leads to, Windows-1252 HTML, or nothing
  /// for an unknown programme code.
  std::optional<std::string> SponsorPage(std::string_view programme);

  AdStats Stats() const;

 private:
  AdConfig config_;
  std::vector<std::string> images_;
  std::atomic<uint64_t> next_{0};
  std::atomic<int64_t> snippets_{0};
  std::atomic<int64_t> images_served_{0};
  std::atomic<int64_t> clicks_{0};
};

/// What --bad-banner serves in place of a picture: an ad server's error text
/// sent with an image type, as a misconfigured one would.
inline constexpr std::string_view kBrokenBannerBody =
    "<html><body><h1>500 Internal Server Error</h1>"
    "<p>banner storage unavailable</p></body></html>\n";

/// Content type of the sponsor pages.
inline constexpr const char* kSponsorContentType = "text/html; charset=windows-1252";

}  // namespace dagblik_sim
