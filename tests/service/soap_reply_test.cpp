/*
 * Tests the SOAP reply path: how ParseSoapFlag reads flag text, how CheckHttpReply gates on status
 * and Content-Type, and the bounds ReadSoapBody puts on depth and size. It also covers the refusal
 * of DOCTYPE, how parser errors are reported, and the round trip from BuildSoapRequest through
 * ReadSoapBody and XmlContent. Small helpers turn a thrown KranterError into its message, so each
 * case compares one string, with "ok" for success.
 */
#include "service/soap_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "service/soap_request.h"
#include "test_support/libxml_error.h"

namespace kranter::service {
namespace {

// Appears in every expected status message, because CheckHttpReply builds its text from the
// endpoint it is given.
const std::string kEndpoint = "http://127.0.0.1:1/soap/IKranter";

// The reply's error text, or "ok".
std::string CheckOutcome(const HttpReply& reply) {
  try {
    CheckHttpReply(reply, kEndpoint);
    return "ok";
  } catch (const KranterError& e) {
    return e.what();
  }
}

// Like CheckOutcome, but for ReadSoapBody called with true and no parameter names, the arguments
// every depth, size and DOCTYPE case below uses.
std::string BodyOutcome(const std::string& body) {
  try {
    ReadSoapBody(body, true, {});
    return "ok";
  } catch (const KranterError& e) {
    return e.what();
  }
}

// Wraps inner in depth levels of <e>: depth 2 around "x" gives <e><e>x</e></e>. A depth of zero or
// less gives inner alone, since neither loop runs.
std::string Nested(int depth, const std::string& inner) {
  std::string xml;
  for (int i = 0; i < depth; ++i) xml += "<e>";
  xml += inner;
  for (int i = 0; i < depth; ++i) xml += "</e>";
  return xml;
}

// An envelope with `levels` elements in all: envelope, body, response, result, then plain nesting.
std::string EnvelopeOfDepth(int levels) {
  // The frame spends four levels. With the bound of 256 named in the messages below,
  // EnvelopeOfDepth(256) puts 252 <e> levels around x.
  return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><r><return>" +
         Nested(levels - 4, "x") + "</return></r></s:Body></s:Envelope>";
}

TEST(SoapReplyTest, FlagValues) {
  // Only "false" in any letter case and "0" read as false, each after trimming spaces, tabs and
  // line ends. Every other text reads as true, including empty, blank, "00" and "f".
  const std::vector<std::pair<std::string, bool>> cases = {
      {"true", true},     {"false", false}, {"  FALSE ", false}, {"False", false},   {"0", false},
      {"\t0\r\n", false}, {"1", true},      {"TRUE", true},      {"no", true},       {"", true},
      {"   ", true},      {"00", true},     {"f", true},         {"false-ish", true}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(ParseSoapFlag(text), expected) << "'" << text << "'";
}

TEST(SoapReplyTest, StatusAndContentTypeChecks) {
  struct Case {
    int status;
    std::string status_text;
    std::optional<std::string> content_type;
    std::string expected;
  };
  // Statuses 200 to 299 pass, and so does 500. Any other status fails as "text (status) -
  // 'endpoint'", even with empty text. Bare text/html and Text/Plain are refused. A missing or
  // empty type passes, as do any type with a parameter, application/soap+xml and text/htm.
  const std::vector<Case> cases = {
      {200, "OK", "text/xml", "ok"},
      {299, "Odd", "text/xml", "ok"},
      {300, "Multiple Choices", "text/xml", "Multiple Choices (300) - '" + kEndpoint + "'"},
      {404, "Not Found", "text/html", "Not Found (404) - '" + kEndpoint + "'"},
      {500, "Internal Server Error", "text/xml", "ok"},
      {501, "Not Implemented", std::nullopt, "Not Implemented (501) - '" + kEndpoint + "'"},
      {503, "", std::nullopt, " (503) - '" + kEndpoint + "'"},
      {200, "OK", std::nullopt, "ok"},
      {200, "OK", "", "ok"},
      {200, "OK", "text/html",
       "Received content of invalid Content-Type setting: text/html - SOAP expects \"text/xml\""},
      {500, "Error", "Text/Plain",
       "Received content of invalid Content-Type setting: Text/Plain - SOAP expects \"text/xml\""},
      {200, "OK", "text/html; charset=utf-8", "ok"},
      {200, "OK", "text/plain;charset=x", "ok"},
      {200, "OK", "text/xml; charset=utf-8", "ok"},
      {200, "OK", "application/soap+xml", "ok"},
      {200, "OK", "text/htm", "ok"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckOutcome({c.status, c.status_text, c.content_type, ""}), c.expected)
        << c.status << " " << c.content_type.value_or("(none)");
  }
}

TEST(SoapReplyTest, StatusIsCheckedBeforeContentTypeAndBody) {
  // Both the HTML type and the body would fail later checks, yet the status message is the one
  // expected, so the status is tested first.
  HttpReply reply{404, "Not Found", "text/html", "<html>niet gevonden</html>"};
  try {
    ReadSoapReply(reply, kEndpoint, true, {});
    FAIL() << "no failure";
  } catch (const KranterError& e) {
    EXPECT_EQ(std::string(e.what()), "Not Found (404) - '" + kEndpoint + "'");
  }
}

TEST(SoapReplyTest, NestingUpToTheBoundIsRead) {
  // Exactly kMaxSoapReplyDepth levels parse, and the result keeps the nested markup as text. One
  // level more is refused, and 100,000 levels get the same message.
  SoapReply reply = ReadSoapBody(EnvelopeOfDepth(kMaxSoapReplyDepth), true, {});
  ASSERT_TRUE(reply.result);
  EXPECT_EQ(*reply.result, Nested(kMaxSoapReplyDepth - 4, "x"));
  EXPECT_EQ(BodyOutcome(EnvelopeOfDepth(kMaxSoapReplyDepth + 1)),
            "SOAP reply refused: elements nested deeper than 256 levels");
  EXPECT_EQ(BodyOutcome(EnvelopeOfDepth(100'000)),
            "SOAP reply refused: elements nested deeper than 256 levels");
}

TEST(SoapReplyTest, SizeBound) {
  const std::string head =
      "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><r><return>";
  const std::string tail = "</return></r></s:Body></s:Envelope>";
  // Padding with 'a' makes the document exactly kMaxSoapReplyBytes long. That length is accepted,
  // and one trailing space more is refused.
  std::string fits = head + std::string(kMaxSoapReplyBytes - head.size() - tail.size(), 'a') + tail;
  ASSERT_EQ(fits.size(), kMaxSoapReplyBytes);
  SoapReply reply = ReadSoapBody(fits, true, {});
  ASSERT_TRUE(reply.result);
  EXPECT_EQ(reply.result->size(), kMaxSoapReplyBytes - head.size() - tail.size());
  EXPECT_EQ(BodyOutcome(fits + " "), "SOAP reply refused: larger than 4194304 bytes");
}

TEST(SoapReplyTest, DocumentTypeDeclarationsAreRefused) {
  const std::string refused =
      "SOAP reply refused: it holds a document type declaration (DOCTYPE), which SOAP does not allow";
  const std::string envelope =
      "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><r><return>&e;</return></r>"
      "</s:Body></s:Envelope>";
  // Every form is refused with the same message: a bare declaration, an internal entity, an
  // external system identifier, an external HTTP entity, and entities nested ten-fold at each
  // level.
  const std::vector<std::string> cases = {
      "<!DOCTYPE s:Envelope>" + envelope,
      "<?xml version=\"1.0\"?>\n<!DOCTYPE s:Envelope [<!ENTITY e \"boem\">]>" + envelope,
      "<!DOCTYPE s:Envelope SYSTEM \"file:///etc/passwd\">" + envelope,
      "<!DOCTYPE s:Envelope [<!ENTITY e SYSTEM \"http://127.0.0.1:1/x\">]>" + envelope,
      "<!DOCTYPE a [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>" +
          envelope,
  };
  for (const std::string& body : cases) EXPECT_EQ(BodyOutcome(body), refused) << body;
}

TEST(SoapReplyTest, ParserErrorsReachTheCallerNotStderr) {
  // An unclosed element, a stray high byte in a UTF-8 document, an unknown encoding, an undefined
  // entity, non-XML text and two root elements.
  const std::vector<std::string> cases = {
      "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body></s:Envelope>",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xE9</a>",
      "<?xml version=\"1.0\" encoding=\"bogus-enc\"?><a/>",
      "<a>&onbekend;</a>",
      "niet eens xml",
      "<a/><b/>",
  };
  for (const std::string& body : cases) {
    // Capturing stderr shows the parser's message comes back only in the exception, as one
    // non-empty line without a trailing newline.
    testing::internal::CaptureStderr();
    std::string outcome = BodyOutcome(body);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(outcome, "ok") << body;
    EXPECT_FALSE(outcome.empty()) << body;
    EXPECT_NE(outcome.back(), '\n') << body;
    EXPECT_EQ(printed, "") << body;
  }
  // For a mismatched end tag, the message equals libxml's own first error for the same input.
  EXPECT_EQ(BodyOutcome("<a></b>"), test_support::LibxmlFirstError("<a></b>"));
}

TEST(SoapReplyTest, BodiesWithoutDocumentElement) {
  // None of these has a document element, so each fails with "Invalid SOAP Response" rather than a
  // parser message.
  for (const std::string body :
       {" ", "\r\n", "<?xml version=\"1.0\"?>", "<?xml version=\"1.0\"?>\n<!-- niets -->\n"}) {
    EXPECT_EQ(BodyOutcome(body), "Invalid SOAP Response") << "'" << body << "'";
  }
}

// Every byte the code page can carry survives a request's encoding and a
// reply's decoding: what one side escapes, the other reads back.
TEST(SoapReplyTest, RequestValuesReadBackUnchanged) {
  std::string all;
  // Bytes 1 to 255 with NUL left out. Control bytes other than tab, newline and carriage return
  // come back as '?', and every other byte comes back unchanged.
  for (int b = 1; b < 256; ++b) all += char(b);
  std::string expected;
  for (char c : all) expected += (uint8_t(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') ? '?' : c;
  // ReadSoapBody with false and three names returns one value per name, in the order asked. The
  // empty parameter comes back present but empty.
  const std::vector<SoapParam> params = {{"tekst", all}, {"leeg", ""}, {"vlag", "false", true}};
  SoapReply reply = ReadSoapBody(BuildSoapRequest("echo", params), false, {"tekst", "leeg", "vlag"});
  ASSERT_EQ(reply.params.size(), 3u);
  ASSERT_TRUE(reply.params[0] && reply.params[1] && reply.params[2]);
  EXPECT_EQ(*reply.params[0], expected);
  EXPECT_EQ(*reply.params[1], "");
  EXPECT_EQ(*reply.params[2], "false");
}

TEST(SoapReplyTest, XmlContentEscapes) {
  // XmlContent escapes &, < and >, so "]]>" loses only its ">", and leaves quotes alone. A
  // carriage return becomes &#13;, while tab and newline stay. Other control bytes, NUL included,
  // become '?', and single high bytes become UTF-8 sequences.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a&b", "a&amp;b"},
      {"<x>", "&lt;x&gt;"},
      {"]]>", "]]&gt;"},
      {"\"'", "\"'"},
      {"r\r\nn\tt", "r&#13;\nn\tt"},
      {std::string("nul\0bel\a", 8), "nul?bel?"},
      {"caf\xE9 \x80 \x81", "caf\xC3\xA9 \xE2\x82\xAC \xC2\x81"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(XmlContent(text), expected) << text;
}

}  // namespace
}  // namespace kranter::service
