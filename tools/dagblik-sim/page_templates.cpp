/*
 * Fills page markup by copying the text between {{...}} placeholders and appending each
 * placeholder's value from the caller's key list.
 */
#include "page_templates.h"

#include <stdexcept>

namespace dagblik_sim {
namespace {

constexpr std::string_view kOpen = "{{";
constexpr std::string_view kClose = "}}";

std::string_view ValueOf(std::string_view key, std::initializer_list<TemplateValue> values) {
  for (const TemplateValue& value : values) {
    // The first entry with a matching key wins, so a repeated key keeps its earlier value.
    if (value.key == key) return value.value;
  }
  throw std::logic_error("no value for template placeholder {{" + std::string(key) + "}}");
}

}  // namespace

std::string FillTemplate(std::string_view page_template, std::initializer_list<TemplateValue> values) {
  std::string out;
  out.reserve(page_template.size() * 2);
  size_t pos = 0;
  for (size_t open; (open = page_template.find(kOpen, pos)) != std::string_view::npos;) {
    size_t close = page_template.find(kClose, open);
    if (close == std::string_view::npos) throw std::logic_error("unclosed template placeholder");
    out.append(page_template.substr(pos, open - pos));
    // The key is the text strictly between the braces: with "{{title}}" at 10, close is 17 and the
    // key is substr(12, 5), "title".
    out.append(ValueOf(page_template.substr(open + kOpen.size(), close - open - kOpen.size()), values));
    pos = close + kClose.size();
  }
  out.append(page_template.substr(pos));
  return out;
}

}  // namespace dagblik_sim
