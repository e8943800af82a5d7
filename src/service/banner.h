#pragma once

#include <string>

namespace kranter::service {

/// The ad request path on the advertising server.
inline constexpr const char kAdRequestPath[] = "/imp/pool/js/24396/938039";

/// What the banner step takes out of an ad snippet.
struct BannerAddresses {
  std::string image;  ///< the banner picture's address
  std::string link;   ///< the address a click opens; empty when the snippet has none
};

/// Cuts the snippet: the first 25 and the last 8 characters are dropped; the
/// image address runs from behind `src="` to the end (from the fifth
/// character when there is no `src="`); the banner address is what comes
/// before `" target="_blank">` (empty without it).
BannerAddresses CutBannerSnippet(const std::string& snippet);

/// The programme code of a banner address: the text between the first "?p="
/// and the first "&a=" after it.
std::string ProgrammeCode(const std::string& banner_link);

}  // namespace kranter::service
