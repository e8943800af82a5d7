#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kranter::service {

/// What one HTTP exchange brought back, as far as reading a SOAP reply needs it.
struct HttpReply {
  int status = 0;
  std::string status_text;                  ///< the reason phrase of the status line
  std::optional<std::string> content_type;  ///< the Content-Type value, trimmed; none when absent
  std::string body;
};

/// The values a reply carries for the caller, in Windows-1252. A value is
/// absent when the reply does not carry it; the caller then keeps its own.
struct SoapReply {
  std::optional<std::string> result;
  std::vector<std::optional<std::string>> params;  ///< one per parameter name asked for, same order
};

/// Bounds that keep a hostile or broken reply from exhausting memory or stack.
inline constexpr size_t kMaxSoapReplyBytes = 4 * 1024 * 1024;
inline constexpr int kMaxSoapReplyDepth = 256;  ///< the envelope is at depth 1

/// The checks made before the body is looked at; throws KranterError:
/// - a status of 300 or more other than 500: "<status text> (<code>) - '<endpoint>'";
/// - a Content-Type of exactly "text/plain" or "text/html" (any letter case,
///   no parameters): "Received content of invalid Content-Type setting: <value>
///   - SOAP expects "text/xml"".
/// A failure here is one of the exchange, after which the connection is not kept.
void CheckHttpReply(const HttpReply& reply, std::string_view endpoint);

/// Reads a SOAP 1.1 reply body (bytes in the encoding its XML declaration
/// names). `wants_result` is whether the operation returns a value;
/// `param_names` are the operation's parameter names in order, matched exactly
/// against the children of the response element. Empty body, no body element
/// or an empty body element: nothing is carried. Throws KranterError with the
/// parser's error text, the fault string of a fault, or the text of a broken
/// envelope or missing result. Never touches files or the network.
SoapReply ReadSoapBody(std::string_view body, bool wants_result, const std::vector<std::string>& param_names);

/// CheckHttpReply, then ReadSoapBody.
SoapReply ReadSoapReply(const HttpReply& reply, std::string_view endpoint, bool wants_result,
                        const std::vector<std::string>& param_names);

/// A reply's flag text: trimmed; "true" or "1" (any case) is true, "false" or
/// "0" is false, anything else, empty text included, is true.
bool ParseSoapFlag(std::string_view text);

}  // namespace kranter::service
