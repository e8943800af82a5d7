/*
 * Reads the operation name and text parameters out of SOAP requests by scanning tags rather than
 * parsing XML, and writes RPC-style reply and fault envelopes. NextTag is the single scanner: it
 * finds the next start or end tag and steps over comments, CDATA, processing instructions and
 * declarations. FindStartTag, OperationTag and SoapParameter each call it repeatedly, resuming
 * from the previous tag's end. Extracted content goes through ContentText, which keeps CDATA raw
 * and decodes the rest with DecodeXmlText, while outgoing text goes through EscapeXmlText before
 * Envelope wraps it.
 */
#include "soap_message.h"

#include <cstdint>

namespace dagblik_sim {
namespace {

// One tag found by the scan.
struct Tag {
  // A view into the scanned text, valid only while that text lives.
  std::string_view name;  ///< qualified name, prefix included
  size_t begin = 0;       ///< position of '<'
  size_t end = 0;         ///< position after '>'
  bool closing = false;
  // Set when the character before '>' is '/', as in <x/>; such a tag has neither content nor an
  // end tag.
  bool self_closing = false;
};

// A name ends at whitespace, '/' or '>', so both <a/> and <a b="1"> give the name a.
bool IsNameEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>'; }

// Drops everything up to the first colon: SOAP-ENV:Body gives Body, and a name without a colon
// comes back whole.
std::string_view LocalName(std::string_view name) {
  size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Position after the '>' that closes the tag opened at `pos`, skipping
// quoted attribute values; npos when the text ends first.
size_t TagEnd(std::string_view xml, size_t pos) {
  // Remembers which quote opened a value, so a '>' inside "a>b" does not end the tag and a single
  // quote inside double quotes counts as plain text.
  char quote = 0;
  for (; pos < xml.size(); ++pos) {
    char c = xml[pos];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return pos + 1;
    }
  }
  return std::string_view::npos;
}

// Skips a construct that starts with `open` at `pos`; npos when unterminated.
size_t SkipPast(std::string_view xml, size_t pos, std::string_view close) {
  // The search starts after the opener, so the opener's own characters cannot be taken for the
  // terminator.
  size_t found = xml.find(close, pos);
  return found == std::string_view::npos ? found : found + close.size();
}

// The next start or end tag at or after `pos`, skipping declarations,
// processing instructions, comments and CDATA.
std::optional<Tag> NextTag(std::string_view xml, size_t pos) {
  // An unterminated construct ends the scan with nothing, and so does a tag with an empty name
  // such as < a> or <>.
  while ((pos = xml.find('<', pos)) != std::string_view::npos) {
    std::string_view rest = xml.substr(pos);
    size_t skip_to = 0;
    if (rest.starts_with("<!--")) {
      skip_to = SkipPast(xml, pos + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      skip_to = SkipPast(xml, pos + 9, "]]>");
    } else if (rest.starts_with("<?")) {
      skip_to = SkipPast(xml, pos + 2, "?>");
    } else if (rest.starts_with("<!")) {
      // Declarations such as DOCTYPE end at the next '>' that is not inside quotes.
      skip_to = TagEnd(xml, pos + 2);
    } else {
      Tag tag;
      tag.begin = pos;
      tag.closing = rest.starts_with("</");
      size_t name_begin = pos + (tag.closing ? 2 : 1);
      size_t name_end = name_begin;
      while (name_end < xml.size() && !IsNameEnd(xml[name_end])) ++name_end;
      tag.end = TagEnd(xml, name_end);
      if (tag.end == std::string_view::npos || name_end == name_begin) return std::nullopt;
      tag.name = xml.substr(name_begin, name_end - name_begin);
      // tag.end - 2 is the character just before '>', which is '/' in <a/>. An end tag is never
      // marked self-closing.
      tag.self_closing = !tag.closing && xml[tag.end - 2] == '/';
      return tag;
    }
    if (skip_to == std::string_view::npos) return std::nullopt;
    pos = skip_to;
  }
  return std::nullopt;
}

// The first start tag with local name `local` at or after `pos`.
std::optional<Tag> FindStartTag(std::string_view xml, size_t pos, std::string_view local) {
  std::optional<Tag> tag = NextTag(xml, pos);
  while (tag && (tag->closing || LocalName(tag->name) != local)) tag = NextTag(xml, tag->end);
  return tag;
}

// The first start tag after the body's start tag: the operation element.
std::optional<Tag> OperationTag(std::string_view body) {
  std::optional<Tag> envelope_body = FindStartTag(body, 0, "Body");
  if (!envelope_body || envelope_body->self_closing) return std::nullopt;
  std::optional<Tag> first = NextTag(body, envelope_body->end);
  // An end tag right after Body means an empty body, which holds no operation.
  if (!first || first->closing) return std::nullopt;
  return first;
}

// One byte below 0x80, two below 0x800, three below 0x10000, otherwise four. Example: 0xE9 gives
// the bytes C3 A9.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The code point of a character reference body such as "#233" or "#xE9".
std::optional<uint32_t> CharacterReference(std::string_view ref) {
  if (ref.size() < 2 || ref[0] != '#') return std::nullopt;
  bool hex = ref[1] == 'x' || ref[1] == 'X';
  std::string_view digits = ref.substr(hex ? 2 : 1);
  // Eight digits keep the value within 32 bits: eight hex digits fit exactly, and eight decimal
  // digits stay below 100000000.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : digits) {
    int digit = c >= '0' && c <= '9'          ? c - '0'
                : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                              : -1;
    if (digit < 0) return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
  }
  bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  // Zero, values beyond 0x10FFFF and surrogate halves are refused, so DecodeXmlText leaves the
  // reference as text. Example: "#xE9" gives 233.
  if (value == 0 || value > 0x10FFFF || surrogate) return std::nullopt;
  return value;
}

std::optional<char> NamedEntity(std::string_view name) {
  if (name == "amp") return '&';
  if (name == "lt") return '<';
  if (name == "gt") return '>';
  if (name == "quot") return '"';
  if (name == "apos") return '\'';
  return std::nullopt;
}

// Element content: text decoded, CDATA sections as they are.
std::string ContentText(std::string_view content) {
  // Example: a&amp;<![CDATA[<b>]]> gives a&<b>, because text before each section is decoded and
  // the section itself is copied raw. An unterminated CDATA is left to DecodeXmlText as ordinary
  // text.
  std::string out;
  size_t pos = 0;
  while (pos < content.size()) {
    size_t cdata = content.find("<![CDATA[", pos);
    if (cdata == std::string_view::npos) break;
    size_t close = content.find("]]>", cdata + 9);
    if (close == std::string_view::npos) break;
    out += DecodeXmlText(content.substr(pos, cdata - pos));
    out.append(content.substr(cdata + 9, close - cdata - 9));
    pos = close + 3;
  }
  out += DecodeXmlText(content.substr(pos));
  return out;
}

// Declares the SOAP-ENV, xsd, xsi and SOAP-ENC prefixes that replies use. body_content is inserted
// as given, so callers escape any text first.
std::string Envelope(std::string_view body_content) {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  out += "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" + std::string(kEnvelopeNamespace) +
         "\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
         " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
         " xmlns:SOAP-ENC=\"" +
         std::string(kEncodingNamespace) + "\">\n";
  out += "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"" + std::string(kEncodingNamespace) + "\">\n";
  out += body_content;
  out += "</SOAP-ENV:Body>\n</SOAP-ENV:Envelope>\n";
  return out;
}

}  // namespace

std::string SoapOperation(std::string_view soap_action, std::string_view body) {
  std::string_view action = soap_action;
  auto trim = [](std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '"')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '"')) text.remove_suffix(1);
    return text;
  };
  action = trim(action);
  size_t hash = action.rfind('#');
  // Example: "urn:x#Op" gives Op. A header with no '#' or nothing after it falls back to the body.
  if (hash != std::string_view::npos && hash + 1 < action.size()) {
    return std::string(action.substr(hash + 1));
  }
  std::optional<Tag> operation = OperationTag(body);
  return operation ? std::string(LocalName(operation->name)) : std::string();
}

std::optional<std::string> SoapParameter(std::string_view body, std::string_view name) {
  std::optional<Tag> operation = OperationTag(body);
  // Without an operation element the search starts at position 0.
  size_t from = operation ? operation->end : 0;
  std::optional<Tag> start = FindStartTag(body, from, name);
  if (!start) return std::nullopt;
  if (start->self_closing) return std::string();
  // The value ends at the matching end tag; a nested element of the same
  // name does not occur in the requests this reads.
  std::optional<Tag> tag = NextTag(body, start->end);
  while (tag && !(tag->closing && tag->name == start->name)) tag = NextTag(body, tag->end);
  if (!tag) return std::nullopt;
  return ContentText(body.substr(start->end, tag->begin - start->end));
}

std::string DecodeXmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  // Example: a&amp;b&x;c gives a&b&x;c. A recognised reference is replaced and scanning resumes
  // after its ';'. An unrecognised one keeps its '&', and scanning resumes just after that '&'. A
  // '&' with no later ';' also stays.
  for (size_t amp; (amp = text.find('&', pos)) != std::string_view::npos;) {
    out.append(text.substr(pos, amp - pos));
    size_t semicolon = text.find(';', amp + 1);
    std::string_view ref =
        semicolon == std::string_view::npos ? std::string_view() : text.substr(amp + 1, semicolon - amp - 1);
    std::optional<char> named = ref.empty() ? std::nullopt : NamedEntity(ref);
    std::optional<uint32_t> code = ref.empty() ? std::nullopt : CharacterReference(ref);
    if (named) {
      out += *named;
    } else if (code) {
      AppendUtf8(out, *code);
    } else {
      out += '&';
      pos = amp + 1;
      continue;
    }
    pos = semicolon + 1;
  }
  out.append(text.substr(pos));
  return out;
}

std::string EscapeXmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Bytes are tested one at a time, so UTF-8 sequences, whose bytes are all 0x80 or above, pass
  // unchanged.
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      out += '?';
    } else {
      out += c;
    }
  }
  return out;
}

std::string SoapResponse(std::string_view operation, const std::vector<SoapValue>& values) {
  // NS1 is declared on the response element itself. Each value.name must already be a valid
  // element name, since only value.value is escaped.
  std::string element = "NS1:" + std::string(operation) + "Response";
  std::string content = "<" + element + " xmlns:NS1=\"" + std::string(kServiceNamespace) + "\"";
  if (values.empty()) {
    // No values gives a self-closing response element.
    content += "/>\n";
    return Envelope(content);
  }
  content += ">\n";
  for (const SoapValue& value : values) {
    // No whitespace inside a value: readers take it exactly as it stands.
    content += "<" + value.name + " xsi:type=\"xsd:" + (value.boolean ? "boolean" : "string") + "\">" +
               EscapeXmlText(value.value) + "</" + value.name + ">\n";
  }
  content += "</" + element + ">\n";
  return Envelope(content);
}

std::string SoapFault(std::string_view fault_code, std::string_view fault_string) {
  // Both texts are escaped, and the fault takes the place of the operation response inside Body.
  return Envelope("<SOAP-ENV:Fault>\n<faultcode>" + EscapeXmlText(fault_code) +
                  "</faultcode>\n<faultstring>" + EscapeXmlText(fault_string) +
                  "</faultstring>\n</SOAP-ENV:Fault>\n");
}

}  // namespace dagblik_sim
