#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dagblik_sim {

/// Namespace of the maker's service; actions are this, '#' and the operation.
inline constexpr std::string_view kServiceNamespace = "urn:KranterIntf-IKranter";
inline constexpr std::string_view kEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr std::string_view kEncodingNamespace = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr const char* kSoapContentType = "text/xml; charset=utf-8";

// Reading requests. The service only needs the operation and a few text
// parameters, so this is a tolerant scan rather than an XML parser: it accepts
// any prefixes, attributes, whitespace and element order.

/// The operation a request asks for: the part of the SOAPAction header after
/// its last '#' (quotes and blanks around it dropped), or, when the header
/// names none, the local name of the first element inside the body element.
/// Empty when neither gives a name.
std::string SoapOperation(std::string_view soap_action, std::string_view body);

/// The text of the first element with local name `name` inside the operation
/// element (inside the whole document when there is none), entities and
/// character references decoded and CDATA taken as is. An empty or
/// self-closing element gives empty text; no such element gives nothing.
std::optional<std::string> SoapParameter(std::string_view body, std::string_view name);

/// `text` with the five predefined XML entities and decimal and hexadecimal
/// character references replaced (the latter as UTF-8). An unknown or
/// malformed reference stays as it is.
std::string DecodeXmlText(std::string_view text);

/// `text` made safe as XML character content: & < > escaped, and the control
/// characters XML 1.0 cannot carry replaced by '?'.
std::string EscapeXmlText(std::string_view text);

// Writing replies, in the RPC/encoded style of the service's clients.

/// One element of a response: a text or a boolean.
struct SoapValue {
  std::string name;
  std::string value;
  bool boolean = false;  ///< typed xsd:boolean instead of xsd:string
};

/// The reply envelope with NS1:<operation>Response holding `values` in order
/// (an empty response element when there are none).
std::string SoapResponse(std::string_view operation, const std::vector<SoapValue>& values);

/// The reply envelope holding a SOAP-ENV:Fault with these code and string.
std::string SoapFault(std::string_view fault_code, std::string_view fault_string);

}  // namespace dagblik_sim
