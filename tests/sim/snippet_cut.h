#pragma once

#include <string>

namespace dagblik_sim::test_support {

// The reader's rules for taking an ad snippet apart, restated here from its
// description so the tests check the snippet against the rules and not
// against the code that wrote it.

struct CutAddresses {
  std::string image;
  std::string link;
};

inline CutAddresses CutSnippet(const std::string& snippet) {
  // Characters 26 to L - 8, counted from 1.
  std::string cut = snippet.size() > 33 ? snippet.substr(25, snippet.size() - 33) : "";
  CutAddresses addresses;
  size_t src = cut.find("src=\"");
  if (src != std::string::npos) {
    addresses.image = cut.substr(src + 5);
  } else if (cut.size() > 4) {
    addresses.image = cut.substr(4);
  }
  size_t link_end = cut.find("\" target=\"_blank\">");
  if (link_end != std::string::npos) addresses.link = cut.substr(0, link_end);
  return addresses;
}

// The text between the first "?p=" and the first "&a=" after it.
inline std::string ProgrammeCodeOf(const std::string& link) {
  size_t p = link.find("?p=");
  std::string rest = p == std::string::npos ? (link.size() > 2 ? link.substr(2) : "") : link.substr(p + 3);
  size_t a = rest.find("&a=");
  return a == std::string::npos ? "" : rest.substr(0, a);
}

}  // namespace dagblik_sim::test_support
