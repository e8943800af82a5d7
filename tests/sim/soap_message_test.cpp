/*
 * Tests for the SOAP helpers the simulator uses to read requests and write replies: picking the
 * operation name, reading named parameters, decoding and escaping XML text, and building responses
 * and faults. Request bodies are written by hand with comments, namespace prefixes, attributes,
 * CDATA and character references to show what the text-level reader tolerates. The response checks
 * feed replies back through the same readers, so writing and reading stay consistent with each
 * other.
 */
#include "soap_message.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace dagblik_sim {
namespace {

TEST(SoapMessageTest, OperationComesFromTheActionElseFromTheBody) {
  // The body holds a decoy element inside a comment and a prefixed Body with attributes. The
  // fallback must skip the comment and take the first element inside Body.
  const std::string body =
      "<?xml version=\"1.0\"?><!-- a comment <NS1:wrong/> --><env:Envelope "
      "xmlns:env=\"x\"><env:Header/><env:Body a=\"1\">\n  <NS1:showadd xmlns:NS1=\"u\">"
      "<nummer/></NS1:showadd></env:Body></env:Envelope>";
  struct Case {
    std::string action;
    std::string body;
    std::string operation;
  };
  // The action is trimmed of spaces and quotes, and the text after its last '#' is used. An empty
  // action, or one ending in '#', falls back to the body. A Body that is empty, self-closed or
  // absent gives an empty name.
  const Case cases[] = {
      {"\"urn:KranterIntf-IKranter#checkversie\"", body, "checkversie"},
      {"urn:KranterIntf-IKranter#checkversie", body, "checkversie"},
      {" \"urn:Other-Service#sessienummer\" ", body, "sessienummer"},
      {"\"urn:a#b#bannerklik\"", body, "bannerklik"},
      {"", body, "showadd"},
      {"\"\"", body, "showadd"},
      {"\"urn:KranterIntf-IKranter#\"", body, "showadd"},
      {"", "<Envelope><Body><about/></Body></Envelope>", "about"},
      {"", "<Envelope><Body></Body></Envelope>", ""},
      {"", "<Envelope><Body/><x/></Envelope>", ""},
      {"", "<Envelope><Header><a/></Header></Envelope>", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SoapOperation(c.action, c.body), c.operation) << c.action << " | " << c.body;
  }
}

TEST(SoapMessageTest, ParametersAreReadFromInsideTheOperationElement) {
  // Parameters are looked up inside the operation element, so the envelope's xmlns:nummer
  // attribute must not match.
  const std::string body =
      "<SOAP-ENV:Envelope xmlns:nummer=\"decoy\"><SOAP-ENV:Body>"
      "<NS1:serienummer3 xmlns:NS1=\"urn:KranterIntf-IKranter\">"
      "<nummer xsi:type=\"xsd:string\">K-000007</nummer>"
      "<computernaam xsi:type=\"xsd:string\"/>"
      "<username xsi:type='xsd:string' note=\"a > b\"></username>"
      "<windowsversie xsi:type=\"xsd:string\">Windows XP </windowsversie>"
      "<versie>0&amp;1 &lt;2&gt; &quot;3&quot; &apos;4&apos; &#233;&#xE9;&#XC9;</versie>"
      "<p:block>ja</p:block>"
      "<programma><![CDATA[a<b&amp;]]> en &amp;</programma>"
      "<serienummer\n>K-1</serienummer>"
      "</NS1:serienummer3></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  struct Case {
    std::string name;
    std::optional<std::string> value;
  };
  // Matching is by exact, case-sensitive local name: p:block is found as block, but Nummer and
  // umm, which occurs inside nummer, are not. References decode to UTF-8, CDATA is kept raw and
  // spaces in values are preserved. An empty or self-closed element gives an empty string, and an
  // absent one gives nullopt.
  const Case cases[] = {
      {"nummer", "K-000007"},
      {"computernaam", ""},
      {"username", ""},
      {"windowsversie", "Windows XP "},
      {"versie", "0&1 <2> \"3\" '4' \xC3\xA9\xC3\xA9\xC3\x89"},
      {"block", "ja"},
      {"programma", "a<b&amp; en &"},
      {"serienummer", "K-1"},
      {"sessienummer", std::nullopt},
      {"Nummer", std::nullopt},
      {"umm", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SoapParameter(body, c.name), c.value) << c.name;
  }
  // An opening tag with no closing tag yields nothing, while a bare element outside any envelope
  // still yields its text.
  EXPECT_EQ(SoapParameter("<nummer>open", "nummer"), std::nullopt) << "no end tag";
  EXPECT_EQ(SoapParameter("<nummer>4</nummer>", "nummer"), "4") << "no envelope at all";
}

TEST(SoapMessageTest, DecodingLeavesWhatIsNoReferenceAlone) {
  struct Case {
    std::string text;
    std::string decoded;
  };
  // Only one level is decoded, so &amp;amp; becomes &amp;. Unknown or upper-case names, empty or
  // malformed numeric references, surrogates, values above the Unicode range and zero stay as
  // written, as does an ampersand with no semicolon.
  const Case cases[] = {
      {"a &amp;amp; b", "a &amp; b"},
      {"&#65;&#x42;&#X43;", "ABC"},
      {"&#x20AC; &#128512;", "\xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"&nbsp; &AMP; &#; &#x; &#12a; &#xD800; &#x110000; &#0;",
       "&nbsp; &AMP; &#; &#x; &#12a; &#xD800; &#x110000; &#0;"},
      {"R&D", "R&D"},
      {"eind &amp", "eind &amp"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeXmlText(c.text), c.decoded) << c.text;
}

TEST(SoapMessageTest, EscapedTextDecodesToItselfExceptForForbiddenControls) {
  // Markup, the CDATA end sequence, a multi-byte character, and tab, carriage return and newline
  // must all survive escaping and decoding unchanged.
  const std::string text = "K&B <a href=\"x\">'s</a> ]]> \xC3\xA9\t\r\n";
  std::string escaped = EscapeXmlText(text);
  EXPECT_EQ(escaped.find('<'), std::string::npos);
  EXPECT_EQ(escaped.find("]]>"), std::string::npos);
  EXPECT_EQ(DecodeXmlText(escaped), text);
  // Other control bytes, including an embedded NUL, become '?' because XML 1.0 cannot carry them.
  // The explicit length keeps the NUL inside the string.
  EXPECT_EQ(EscapeXmlText(std::string("a\x01"
                                      "b\x1F"
                                      "c\0d",
                                      7)),
            "a?b?c?d");
}

TEST(SoapMessageTest, ResponsesCarryTypedValuesExactlyAndFaultsTheirTexts) {
  // The third field marks a value as boolean. The string value keeps its leading, trailing and
  // doubled spaces exactly.
  std::string reply =
      SoapResponse("checkversie", {{"return", " twee  spaties "}, {"continue", "false", true}});
  EXPECT_NE(reply.find("<NS1:checkversieResponse xmlns:NS1=\"urn:KranterIntf-IKranter\">"),
            std::string::npos);
  EXPECT_NE(reply.find("<return xsi:type=\"xsd:string\"> twee  spaties </return>"), std::string::npos);
  EXPECT_NE(reply.find("<continue xsi:type=\"xsd:boolean\">false</continue>"), std::string::npos);
  // Parameters appear in the order given.
  EXPECT_LT(reply.find("<return"), reply.find("<continue"));
  EXPECT_TRUE(reply.starts_with("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
  // Replies read back through the request readers: the operation is the name plus Response.
  EXPECT_EQ(SoapOperation("", reply), "checkversieResponse");
  EXPECT_EQ(SoapParameter(reply, "return"), " twee  spaties ");

  std::string empty = SoapResponse("bannerblock", {});
  // With no parameters the response element is self-closed.
  EXPECT_NE(empty.find("<NS1:bannerblockResponse xmlns:NS1=\"urn:KranterIntf-IKranter\"/>"),
            std::string::npos);

  std::string fault = SoapFault("SOAP-ENV:Client", "Fout: <x> & y");
  EXPECT_EQ(SoapOperation("", fault), "Fault");
  EXPECT_EQ(SoapParameter(fault, "faultcode"), "SOAP-ENV:Client");
  // The fault string is escaped when written and decoded when read, so its angle brackets and
  // ampersand come back intact.
  EXPECT_EQ(SoapParameter(fault, "faultstring"), "Fout: <x> & y");
}

}  // namespace
}  // namespace dagblik_sim
