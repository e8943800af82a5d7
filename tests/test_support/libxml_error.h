#pragma once

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <string>

namespace kranter::test_support {

/// The first error libxml2 itself reports for `xml`, without its line end:
/// what a reply reader that passes the parser's words on must say, in
/// whatever wording the installed libxml2 has.
inline std::string LibxmlFirstError(const std::string& xml) {
  std::string first;
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  xmlSetStructuredErrorFunc(&first, [](void* user, xmlError* error) {
    auto* text = static_cast<std::string*>(user);
    if (text->empty() && error->message) *text = error->message;
  });
  xmlDocPtr doc = xmlCtxtReadMemory(context, xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  if (doc) xmlFreeDoc(doc);
  xmlFreeParserCtxt(context);
  while (!first.empty() && (first.back() == '\n' || first.back() == '\r')) first.pop_back();
  return first;
}

}  // namespace kranter::test_support
