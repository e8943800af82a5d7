/*
 * Builds the text of a SOAP 1.1 request by string concatenation. BuildSoapRequest writes the
 * envelope and passes each parameter value through XmlContent, which escapes it and converts it
 * from Windows-1252 to UTF-8; SoapAction gives the value of the action header.
 */
#include "service/soap_request.h"

#include "base/cp1252.h"

namespace kranter::service {

std::string SoapAction(std::string_view operation) {
  return std::string(kServiceNs) + "#" + std::string(operation);
}

// Escaping works on Windows-1252 bytes before conversion, and the escapes are ASCII, so they come
// through unchanged. For example, "a<b\r" becomes "a&lt;b&#13;". Quotes stay as they are, since
// values appear only as element content.
std::string XmlContent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\r':
        out += "&#13;";
        break;
      case '\t':
      case '\n':
        out += c;
        break;
      default:
        // XML 1.0 has no way to carry C0 controls, not even as references;
        // a '?' keeps the request well-formed, as for any unmappable character.
        out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    }
  }
  return Cp1252ToUtf8(out);
}

std::string BuildSoapRequest(std::string_view operation, const std::vector<SoapParam>& params) {
  // The operation and parameter names are inserted as given, so they must already be valid XML
  // names.
  std::string op(operation);
  std::string body = "<?xml version=\"1.0\"?>\n";
  body += "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" + std::string(kSoapEnvelopeNs) + "\" xmlns:xsd=\"" + kXsdNs +
          "\" xmlns:xsi=\"" + kXsiNs + "\" xmlns:SOAP-ENC=\"" + kSoapEncodingNs + "\">";
  body += "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"" + std::string(kSoapEncodingNs) + "\">";
  body += "<NS1:" + op + " xmlns:NS1=\"" + kServiceNs + "\">";
  for (const SoapParam& p : params) {
    body += "<" + p.name + " xsi:type=\"" + (p.flag ? "xsd:boolean" : "xsd:string") + "\"";
    // An empty value gives a self-closing element.
    body += p.value.empty() ? "/>" : ">" + XmlContent(p.value) + "</" + p.name + ">";
  }
  body += "</NS1:" + op + "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  return body;
}

}  // namespace kranter::service
