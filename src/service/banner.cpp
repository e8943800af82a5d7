/*
 * Takes a picture address and a click address out of the ad snippet by fixed offsets and markers,
 * and a programme code out of a click address.
 */
#include "service/banner.h"

namespace kranter::service {

BannerAddresses CutBannerSnippet(const std::string& snippet) {
  // Snippets of 33 characters or fewer give an empty cut, so both addresses come out empty.
  std::string cut = snippet.size() > 33 ? snippet.substr(25, snippet.size() - 33) : "";
  BannerAddresses addresses;
  size_t src = cut.find("src=\"");
  addresses.image = src != std::string::npos ? cut.substr(src + 5) : (cut.size() > 4 ? cut.substr(4) : "");
  size_t end = cut.find("\" target=\"_blank\">");
  if (end != std::string::npos) addresses.link = cut.substr(0, end);
  return addresses;
}

std::string ProgrammeCode(const std::string& banner_link) {
  size_t p = banner_link.find("?p=");
  std::string kept = p != std::string::npos ? banner_link.substr(p + 3)
                                            : (banner_link.size() > 2 ? banner_link.substr(2) : "");
  size_t a = kept.find("&a=");
  // Without "&a=" the code is empty even when "?p=" was found; without "?p=", the first two
  // characters are dropped before the search.
  return a == std::string::npos ? "" : kept.substr(0, a);
}

}  // namespace kranter::service
