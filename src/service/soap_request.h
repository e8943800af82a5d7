#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kranter::service {

/// SOAP 1.1 and XML Schema namespaces as requests declare them and replies are checked against.
inline constexpr char kSoapEnvelopeNs[] = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr char kSoapEncodingNs[] = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr char kXsdNs[] = "http://www.w3.org/2001/XMLSchema";
inline constexpr char kXsiNs[] = "http://www.w3.org/2001/XMLSchema-instance";
/// Namespace of the service's operations: "urn:" + unit + "-" + interface.
inline constexpr char kServiceNs[] = "urn:KranterIntf-IKranter";

/// One parameter of an operation as it travels in a request.
struct SoapParam {
  std::string name;
  std::string value;  ///< Windows-1252 text; for a flag "true" or "false"
  bool flag = false;  ///< typed xsd:boolean instead of xsd:string
};

/// The SOAPAction of an operation: the service namespace, "#" and the operation name.
std::string SoapAction(std::string_view operation);

/// The request body for `operation` in RPC style with SOAP encoding, in UTF-8:
/// an XML declaration with version only, the envelope declaring SOAP-ENV, xsd,
/// xsi and SOAP-ENC in that order, no header, the body with its encodingStyle,
/// and the operation element (prefix NS1, declared on itself) with one child
/// per parameter in the order given. An empty value gives an empty element.
std::string BuildSoapRequest(std::string_view operation, const std::vector<SoapParam>& params);

/// `text` (Windows-1252) as UTF-8 character content: &, < and > escaped, a
/// carriage return written as a reference so that line-end handling of the
/// receiving parser keeps it, and the control characters that XML 1.0 cannot
/// carry at all replaced by '?'.
std::string XmlContent(std::string_view text);

}  // namespace kranter::service
