#pragma once

// A service request as the program sends it, for the simulator's tests: the
// envelope, the NS1 operation element, one typed child per parameter in order,
// values escaped.

#include <string>
#include <utility>
#include <vector>

#include "soap_message.h"

namespace dagblik_sim::test_support {

using Params = std::vector<std::pair<std::string, std::string>>;

inline std::string RequestBody(const std::string& operation, const Params& params) {
  std::string body =
      "<?xml version=\"1.0\"?>\n<SOAP-ENV:Envelope "
      "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">"
      "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
      "<NS1:" +
      operation + " xmlns:NS1=\"urn:KranterIntf-IKranter\">";
  for (const auto& [name, value] : params) {
    const char* type = name == "continue" ? "xsd:boolean" : "xsd:string";
    body += "<" + name + " xsi:type=\"" + type + "\">" + EscapeXmlText(value) + "</" + name + ">";
  }
  return body + "</NS1:" + operation + "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

}  // namespace dagblik_sim::test_support
