/*
 * Runs the SOAP client against a loopback HTTP server inside the test process. The server answers
 * a path with scripted replies and records each request and each connection. Helpers build HTTP
 * replies and SOAP envelopes by hand, so that unusual and broken replies can be served. Invoke
 * runs one operation from known starting values and packs the result, the continue flag and the
 * error into an Outcome that compares as a whole. The tests check the exact request bytes, how
 * replies are read, connection reuse, the wait hook, network failures, the timeout, and the size
 * and nesting limits.
 */
#include "service/kranter_intf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "test_support/libxml_error.h"
#include "test_support/loopback_server.h"

namespace kranter::service {
namespace {

using std::chrono::milliseconds;
using test_support::LoopbackServer;
using test_support::RecordedRequest;
using test_support::ScriptedReply;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

// Every request must be a POST to this path, as SendsEachOperationExactly checks.
constexpr char kPath[] = "/soap/IKranter";

// Content-Length is taken from the body, so the client reads exactly that body. Each header passed
// in must end in "\r\n". For example, Http("HTTP/1.1 404 Not Found", "", "") gives the status
// line, "Content-Length: 0" and a blank line.
std::string Http(const std::string& status_line, const std::string& headers, const std::string& body) {
  return status_line + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         body;
}

// Defaults to a 200 reply of type text/xml, the type the client accepts without question.
std::string Xml(const std::string& body, const std::string& status_line = "HTTP/1.1 200 OK") {
  return Http(status_line, "Content-Type: text/xml\r\n", body);
}

// A reply envelope around the children of its Body.
std::string Envelope(const std::string& body_children) {
  // Only the SOAP-ENV and xsi prefixes are declared, and xsi is needed for the nil case in
  // ReadsReplies.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
         "<SOAP-ENV:Body>" +
         body_children + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// A response element holding `children`.
std::string Response(const std::string& children) {
  // The element name and namespace are fixed here. ReadsReplies shows that the client reads the
  // children and does not depend on the element's name.
  return Envelope("<NS1:antwoord xmlns:NS1=\"urn:KranterIntf-IKranter\">" + children + "</NS1:antwoord>");
}

// A network failure reads as libcurl's text (one line, whatever its wording
// in the installed version) followed by ours.
void ExpectLibraryTextThen(const std::string& error, const std::string& ours) {
  // The error must end with our suffix and be more than 3 characters longer than it, so that some
  // library text stands before it.
  EXPECT_THAT(error, EndsWith(ours));
  EXPECT_GT(error.size(), ours.size() + 3) << "no library text before ours: " << error;
  // The whole error must fit on one line.
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

// libcurl would send loopback traffic to a proxy named in the environment.
class KranterIntfTest : public testing::Test {
 protected:
  // Runs once before any client exists. The last argument 1 overwrites a no_proxy value already
  // set in the environment.
  static void SetUpTestSuite() { ::setenv("no_proxy", "127.0.0.1", 1); }

  // The second timeout is the one TimesOut shortens to 300 ms to make a stalled reply fail.
  KranterIntfTest() : client_(server_.Url(kPath)) {
    client_.SetTimeouts(milliseconds(5000), milliseconds(20000));
  }

  IKranter& Kranter() { return client_.GetIKranter(); }
  std::string Endpoint() const { return server_.Url(kPath); }

  // server_ is declared before client_, so it is built first, which the constructor's call to
  // server_.Url needs.
  LoopbackServer server_;
  HTTPRIO client_;
};

// The error text of a call, or "" when it succeeds.
std::string ErrorOf(const std::function<void()>& call) {
  // Only KranterError is caught; any other exception escapes and fails the test.
  try {
    call();
    return "";
  } catch (const KranterError& e) {
    return e.what();
  }
}

std::string HeaderValue(const std::string& head, const std::string& name) {
  // The search includes the leading "\r\n", so the status line never matches and the name must
  // start a line. The match is case-sensitive.
  size_t at = head.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "(absent)";
  at += name.size() + 4;
  // "(absent)" sets a missing header apart from an empty one.
  return head.substr(at, head.find("\r\n", at) - at);
}

TEST_F(KranterIntfTest, SendsEachOperationExactly) {
  // The single scripted reply answers all eight calls below.
  server_.Serve(kPath, ScriptedReply{Xml(Response("<return>x</return>"))});
  // Each request body must begin with this exact prefix, which declares all four namespaces and
  // puts encodingStyle on Body.
  const std::string head =
      "<?xml version=\"1.0\"?>\n"
      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">"
      "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">";
  const std::string tail = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
  struct Case {
    std::string operation;
    std::function<void(IKranter&)> call;
    std::string element;
  };
  // Empty strings go out as self-closing elements. The in-and-out sessienummer parameter sends its
  // current value. &, < and > are escaped. A byte above 0x7F in the text goes out as the
  // multi-byte UTF-8 sequence shown in the expected element.
  const std::vector<Case> cases = {
      {"about", [](IKranter& k) { k.about(); },
       "<NS1:about xmlns:NS1=\"urn:KranterIntf-IKranter\"></NS1:about>"},
      {"checkversie",
       [](IKranter& k) {
         // The starting value of go_on is sent as the continue element, true here and false in the
         // next case.
         bool go_on = true;
         k.checkversie("01.20.00", go_on);
       },
       "<NS1:checkversie xmlns:NS1=\"urn:KranterIntf-IKranter\"><versie "
       "xsi:type=\"xsd:string\">01.20.00</versie>"
       "<continue xsi:type=\"xsd:boolean\">true</continue></NS1:checkversie>"},
      {"checkversie",
       [](IKranter& k) {
         bool go_on = false;
         k.checkversie("", go_on);
       },
       "<NS1:checkversie xmlns:NS1=\"urn:KranterIntf-IKranter\"><versie xsi:type=\"xsd:string\"/>"
       "<continue xsi:type=\"xsd:boolean\">false</continue></NS1:checkversie>"},
      {"serienummer3",
       [](IKranter& k) { k.serienummer3("", "PC-Jos\xE9", "Jos\xE9 & <Co>", "Windows XP ", "01.20.00"); },
       "<NS1:serienummer3 xmlns:NS1=\"urn:KranterIntf-IKranter\"><nummer xsi:type=\"xsd:string\"/>"
       "<computernaam xsi:type=\"xsd:string\">PC-Jos\xC3\xA9</computernaam>"
       "<username xsi:type=\"xsd:string\">Jos\xC3\xA9 &amp; &lt;Co&gt;</username>"
       "<windowsversie xsi:type=\"xsd:string\">Windows XP </windowsversie>"
       "<versie xsi:type=\"xsd:string\">01.20.00</versie></NS1:serienummer3>"},
      {"sessienummer",
       [](IKranter& k) {
         std::string nummer;
         k.sessienummer(nummer, "4711");
       },
       "<NS1:sessienummer xmlns:NS1=\"urn:KranterIntf-IKranter\"><nummer xsi:type=\"xsd:string\"/>"
       "<serienummer xsi:type=\"xsd:string\">4711</serienummer></NS1:sessienummer>"},
      {"bannerklik", [](IKranter& k) { k.bannerklik("S-12", "\x80-bank"); },
       "<NS1:bannerklik xmlns:NS1=\"urn:KranterIntf-IKranter\"><sessienummer xsi:type=\"xsd:string\">S-12"
       "</sessienummer><programma xsi:type=\"xsd:string\">\xE2\x82\xAC-bank</programma></NS1:bannerklik>"},
      {"bannerblock", [](IKranter& k) { k.bannerblock("4711", "---"); },
       "<NS1:bannerblock xmlns:NS1=\"urn:KranterIntf-IKranter\"><nummer xsi:type=\"xsd:string\">4711</nummer>"
       "<block xsi:type=\"xsd:string\">---</block></NS1:bannerblock>"},
      {"showadd", [](IKranter& k) { k.showadd("4711"); },
       "<NS1:showadd xmlns:NS1=\"urn:KranterIntf-IKranter\"><nummer xsi:type=\"xsd:string\">4711</nummer>"
       "</NS1:showadd>"},
  };
  // The calls run in order, so requests[i] belongs to cases[i].
  for (const Case& c : cases) c.call(Kranter());

  std::vector<RecordedRequest> requests = server_.Requests();
  // Each call sends exactly one request.
  ASSERT_EQ(requests.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].operation);
    const RecordedRequest& r = requests[i];
    EXPECT_THAT(r.bytes, StartsWith("POST /soap/IKranter HTTP/1.1\r\n"));
    EXPECT_EQ(r.body, head + cases[i].element + tail);
    EXPECT_EQ(HeaderValue(r.bytes, "SOAPAction"), "\"urn:KranterIntf-IKranter#" + cases[i].operation + "\"");
    EXPECT_EQ(HeaderValue(r.bytes, "Content-Type"), "text/xml");
    EXPECT_EQ(HeaderValue(r.bytes, "User-Agent"), "Borland SOAP 1.1");
    EXPECT_EQ(HeaderValue(r.bytes, "Host"), "127.0.0.1:" + std::to_string(server_.port()));
    // Content-Length must match the recorded body byte for byte.
    EXPECT_EQ(HeaderValue(r.bytes, "Content-Length"), std::to_string(r.body.size()));
    // The request must carry no Expect header at all.
    EXPECT_EQ(HeaderValue(r.bytes, "Expect"), "(absent)");
    // SOAPAction must come before Content-Type in the header block.
    EXPECT_LT(r.bytes.find("\r\nSOAPAction: "), r.bytes.find("\r\nContent-Type: "));
  }
}

// The operations a reply is read for, each started from known values.
enum class Op { kShowadd, kCheckversie, kSessienummer };

// The defaulted == compares all three fields, so one EXPECT_EQ checks a whole reply. flag stays
// empty for operations other than checkversie.
struct Outcome {
  std::string result;  ///< the result text, or the in-and-out parameter's value
  std::string flag;    ///< `continue` after checkversie
  std::string error;   ///< "failed: " and the error text, or empty
  bool operator==(const Outcome&) const = default;
};

// gtest prints mismatched Outcomes through this.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "{result '" << o.result << "', flag '" << o.flag << "', error '" << o.error << "'}";
}

std::string Failed(const std::string& text) { return "failed: " + text; }

// go_on starts as true and nummer as "vorig", so a reply that leaves them untouched shows up as
// those values.
Outcome Invoke(IKranter& kranter, Op op) {
  Outcome outcome;
  bool go_on = true;
  std::string nummer = "vorig";
  try {
    switch (op) {
      case Op::kShowadd:
        outcome.result = kranter.showadd("4711");
        break;
      case Op::kCheckversie:
        outcome.result = kranter.checkversie("01.20.00", go_on);
        break;
      case Op::kSessienummer:
        kranter.sessienummer(nummer, "4711");
        break;
    }
  } catch (const KranterError& e) {
    outcome.error = Failed(e.what());
  }
  // These are read after the catch, so values left behind by a failed call are recorded too; a 404
  // on checkversie still gives flag "true".
  if (op == Op::kCheckversie) outcome.flag = go_on ? "true" : "false";
  if (op == Op::kSessienummer) outcome.result = nummer;
  return outcome;
}

TEST_F(KranterIntfTest, ReadsReplies) {
  // The fault string is taken with entities decoded. The "fault children in any case" case shows
  // that the Fault's namespace and the case of its child names do not matter. A Fault in a 200
  // reply is an error too, and a Fault with no fault string fails with empty text.
  const std::string fault =
      "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>Onbekend nummer &amp; zo"
      "</faultstring><detail/></SOAP-ENV:Fault>";
  // For a status other than 2xx with no fault, the error is the reason phrase, the code in
  // brackets and the quoted endpoint. A 302 is reported this way and not followed.
  const std::string not_found = Failed("Not Found (404) - '" + Endpoint() + "'");
  // Cases that use this add the response element as it was serialized, then a closing quote.
  const std::string missing = Failed("SOAP Response Packet: result element expected, received \"");
  struct Case {
    const char* name;
    Op op;
    std::string reply;
    Outcome expected;
  };
  // A child named return in any case wins; otherwise a lone child is the result. The flag is read
  // only from a lower-case continue element, trimmed and case-insensitive. "false" and "0" clear
  // it, other text such as "no" leaves it true, and the first continue counts. For sessienummer, a
  // missing nummer keeps "vorig", while an empty or nil nummer gives "". href="#id" resolves to
  // the element with that id anywhere in the body, and an href without # keeps the element's own
  // text.
  const std::vector<Case> cases = {
      {"fault in 500",
       Op::kShowadd,
       Xml(Envelope(fault), "HTTP/1.1 500 Internal Server Error"),
       {"", "", Failed("Onbekend nummer & zo")}},
      {"fault children in any case",
       Op::kCheckversie,
       Xml(Envelope("<F:Fault xmlns:F=\"urn:x\"><FAULTCODE>c</FAULTCODE><FaultString>Weg "
                    "\xC3\xA9\xC3\xA9n</FaultString>"
                    "</F:Fault>"),
           "HTTP/1.1 500 Internal Server Error"),
       {"", "true", Failed("Weg \xE9\xE9n")}},
      {"fault without fault string",
       Op::kSessienummer,
       Xml(Envelope("<Fault><faultcode>c</faultcode></Fault>")),
       {"vorig", "", Failed("")}},
      {"404",
       Op::kShowadd,
       Http("HTTP/1.1 404 Not Found", "Content-Type: text/html\r\n", "<html/>"),
       {"", "", not_found}},
      {"404 keeps continue",
       Op::kCheckversie,
       Http("HTTP/1.1 404 Not Found", "", ""),
       {"", "true", not_found}},
      {"redirect not followed",
       Op::kShowadd,
       Http("HTTP/1.1 302 Found", "Location: /elders\r\n", ""),
       {"", "", Failed("Found (302) - '" + Endpoint() + "'")}},
      {"text/html",
       Op::kShowadd,
       Http("HTTP/1.1 200 OK", "Content-Type: text/html\r\n", Response("<return>x</return>")),
       {"", "",
        Failed("Received content of invalid Content-Type setting: text/html - SOAP expects \"text/xml\"")}},
      {"text/xml with charset",
       Op::kShowadd,
       Http("HTTP/1.1 200 OK", "Content-Type: text/xml; charset=utf-8\r\n", Response("<return>ja</return>")),
       {"ja", "", ""}},
      {"text/html with charset",
       Op::kShowadd,
       Http("HTTP/1.1 200 OK", "content-type:text/html; charset=utf-8\r\n", Response("<return>ja</return>")),
       {"ja", "", ""}},
      {"no Content-Type",
       Op::kShowadd,
       Http("HTTP/1.1 200 OK", "", Response("<return>ja</return>")),
       {"ja", "", ""}},
      {"one child, any name", Op::kShowadd, Xml(Response("<banner>nee</banner>")), {"nee", "", ""}},
      {"empty response element",
       Op::kShowadd,
       Xml(Response("")),
       {"", "", missing + "<NS1:antwoord xmlns:NS1=\"urn:KranterIntf-IKranter\"/>\""}},
      {"two children, no result",
       Op::kShowadd,
       Xml(Response("<a>1</a><b>2</b>")),
       {"", "",
        missing + "<NS1:antwoord xmlns:NS1=\"urn:KranterIntf-IKranter\"><a>1</a><b>2</b></NS1:antwoord>\""}},
      {"Return in other case",
       Op::kShowadd,
       Xml(Response("<a>1</a><RETURN>r</RETURN><result>2</result>")),
       {"r", "", ""}},
      {"result and continue",
       Op::kCheckversie,
       Xml(Response("<return>Nieuwe versie!</return><continue>false</continue>")),
       {"Nieuwe versie!", "false", ""}},
      {"CONTINUE is not continue",
       Op::kCheckversie,
       Xml(Response("<return></return><CONTINUE>false</CONTINUE>")),
       {"", "true", ""}},
      {"continue alone is the result",
       Op::kCheckversie,
       Xml(Response("<continue>false</continue>")),
       {"false", "true", ""}},
      {"return alone", Op::kCheckversie, Xml(Response("<return>bericht</return>")), {"bericht", "true", ""}},
      {"flag in capitals with blanks",
       Op::kCheckversie,
       Xml(Response("<return/><continue xsi:type=\"xsd:boolean\">  FALSE </continue>")),
       {"", "false", ""}},
      {"flag no", Op::kCheckversie, Xml(Response("<return/><continue>no</continue>")), {"", "true", ""}},
      {"first continue counts",
       Op::kCheckversie,
       Xml(Response("<continue>0</continue><return/><continue>true</continue>")),
       {"", "false", ""}},
      {"sessienummer set", Op::kSessienummer, Xml(Response("<nummer>S-99</nummer>")), {"S-99", "", ""}},
      {"sessienummer absent", Op::kSessienummer, Xml(Response("<anders>S-99</anders>")), {"vorig", "", ""}},
      {"sessienummer empty", Op::kSessienummer, Xml(Response("<nummer/>")), {"", "", ""}},
      {"sessienummer nil",
       Op::kSessienummer,
       Xml(Response("<nummer xsi:nil=\"true\"></nummer>")),
       {"", "", ""}},
      {"sessienummer first of two",
       Op::kSessienummer,
       Xml(Response("<nummer>1</nummer><nummer>2</nummer>")),
       {"1", "", ""}},
      {"sessienummer empty response", Op::kSessienummer, Xml(Response("")), {"vorig", "", ""}},
      {"empty body", Op::kShowadd, Xml(""), {"", "", ""}},
      {"empty body keeps nummer", Op::kSessienummer, Xml(""), {"vorig", "", ""}},
      {"no body element",
       Op::kSessienummer,
       Xml("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Header/></e:Envelope>"),
       {"vorig", "", ""}},
      {"body without element", Op::kShowadd, Xml(Envelope(" tekst <!-- c --> ")), {"", "", ""}},
      {"text before the response element",
       Op::kShowadd,
       Xml(Envelope("\n <!-- c --><r><return>ok</return></r>")),
       {"ok", "", ""}},
      {"header entries ignored",
       Op::kShowadd,
       Xml("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Header><h "
           "e:mustUnderstand=\"1\"/>"
           "</e:Header><e:Body><r><return>ok</return></r></e:Body></e:Envelope>"),
       {"ok", "", ""}},
      {"href to an element in the body",
       Op::kShowadd,
       Xml(Envelope("<r><return href=\"#1\"/></r><item id=\"1\">verwezen</item>")),
       {"verwezen", "", ""}},
      {"href inside the response element",
       Op::kSessienummer,
       Xml(Response("<nummer href=\"#n\"/><x id=\"n\">S-7</x>")),
       {"S-7", "", ""}},
      {"href to nothing", Op::kShowadd, Xml(Response("<return href=\"#weg\"/>")), {"", "", ""}},
      {"href without #",
       Op::kShowadd,
       Xml(Response("<return href=\"1\">eigen</return><x id=\"1\">ander</x>")),
       {"eigen", "", ""}},
      {"text exactly",
       Op::kShowadd,
       Xml(Response("<return>  twee\n regels  </return>")),
       {"  twee\n regels  ", "", ""}},
      {"entities and references",
       Op::kShowadd,
       Xml(Response("<return>a &amp; b &lt;c&gt; &#233;</return>")),
       {"a & b <c> \xE9", "", ""}},
      {"one character data piece",
       Op::kShowadd,
       Xml(Response("<return><![CDATA[<b>vet</b>]]></return>")),
       {"<b>vet</b>", "", ""}},
      {"mixed content",
       Op::kShowadd,
       Xml(Response("<return>a <b>vet &amp;</b> caf\xC3\xA9</return>")),
       {"a <b>vet &amp;</b> caf\xE9", "", ""}},
      {"text and character data",
       Op::kShowadd,
       Xml(Response("<return>a<![CDATA[<b>]]></return>")),
       {"a<![CDATA[<b>]]>", "", ""}},
      {"UTF-8 accents",
       Op::kShowadd,
       Xml(Response("<return>\xC3\xA9\xC3\xAB\xE2\x82\xAC\xE2\x80\x9C \xCE\xA9</return>")),
       {"\xE9\xEB\x80\x93 ?", "", ""}},
      {"declared Latin-1",
       Op::kShowadd,
       Xml("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><e:Envelope "
           "xmlns:e=\"http://schemas.xmlsoap.org/soap/"
           "envelope/\"><e:Body><r><return>caf\xE9</return></r></e:Body></e:Envelope>"),
       {"caf\xE9", "", ""}},
      {"not an envelope",
       Op::kShowadd,
       Xml("<html><body/></html>"),
       {"", "",
        Failed("DocumentElement http://schemas.xmlsoap.org/soap/envelope/:Envelope expected, :html found")}},
      {"SOAP 1.2 envelope",
       Op::kShowadd,
       Xml("<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"/>"),
       {"", "",
        Failed("DocumentElement http://schemas.xmlsoap.org/soap/envelope/:Envelope expected, "
               "http://www.w3.org/2003/05/soap-envelope:Envelope found")}},
      {"envelope without children",
       Op::kShowadd,
       Xml("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"/>"),
       {"", "", Failed("Invalid SOAP request")}},
      {"two bodies",
       Op::kSessienummer,
       Xml(Envelope("<r><nummer>1</nummer></r></SOAP-ENV:Body><SOAP-ENV:Body>")),
       {"vorig", "", Failed("Invalid SOAP response")}},
      {"two headers",
       Op::kShowadd,
       Xml("<e:Envelope "
           "xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Header/><e:Header/></e:Envelope>"),
       {"", "", Failed("Invalid SOAP response")}},
      {"no document element",
       Op::kShowadd,
       Xml("<?xml version=\"1.0\"?>\n"),
       {"", "", Failed("Invalid SOAP Response")}},
      {"document type declaration",
       Op::kShowadd,
       Xml("<!DOCTYPE e:Envelope><e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body/>"
           "</e:Envelope>"),
       {"", "",
        Failed("SOAP reply refused: it holds a document type declaration (DOCTYPE), which SOAP does not "
               "allow")}},
  };
  // Each case replaces the scripted reply before it runs its one operation.
  for (const Case& c : cases) {
    server_.Serve(kPath, ScriptedReply{c.reply});
    // Mixed content comes back as its inner markup. A lone CDATA section gives its raw text, while
    // text mixed with CDATA keeps the CDATA markup. UTF-8 text comes back as single bytes, with
    // "?" for a character that has no single-byte form, as in the "UTF-8 accents" case. A DOCTYPE
    // is refused.
    EXPECT_EQ(Invoke(Kranter(), c.op), c.expected) << c.name;
  }
}

TEST_F(KranterIntfTest, MalformedReplyGivesTheParserText) {
  // The closing return tag is missing, so the reply is not well-formed XML.
  server_.Serve(kPath, ScriptedReply{Xml(Envelope("<r><return>x</r>"))});
  const std::string reply = Envelope("<r><return>x</r>");
  // The client reports the XML parser's first error for the same reply, unchanged.
  EXPECT_EQ(ErrorOf([&] { Kranter().showadd("1"); }), test_support::LibxmlFirstError(reply));
}

TEST_F(KranterIntfTest, KeepsOneConnectionForConsecutiveCalls) {
  server_.Serve(kPath, ScriptedReply{Xml(Response("<return>nee</return>"))});
  EXPECT_EQ(Kranter().showadd("1"), "nee");
  Kranter().bannerblock("1", "---");
  // The second call reuses the first connection. Connections are counted from 1, which is why
  // requests[1].connection is 1.
  EXPECT_EQ(server_.Connections(), 1);
  std::vector<RecordedRequest> requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].connection, 1);
}

// A failed exchange drops the connection; a reply that fails in reading keeps it.
TEST_F(KranterIntfTest, ConnectionAfterFailures) {
  // A fault or a missing result leaves the connection open, so the next call still uses the first
  // one. A bad status or Content-Type drops it, so the next call opens a second.
  struct Case {
    const char* name;
    std::string first_reply;
    int connections_after_next_call;
  };
  const std::vector<Case> cases = {
      {"fault",
       Xml(Envelope("<Fault><faultstring>mis</faultstring></Fault>"), "HTTP/1.1 500 Internal Server Error"),
       1},
      {"missing result", Xml(Response("")), 1},
      {"status", Http("HTTP/1.1 503 Service Unavailable", "", ""), 2},
      {"Content-Type", Http("HTTP/1.1 200 OK", "Content-Type: text/plain\r\n", "x"), 2},
  };
  for (const Case& c : cases) {
    // A fresh server and client for each case, so the connection count starts at zero.
    LoopbackServer server;
    HTTPRIO client(server.Url(kPath));
    // The two replies are served in order: the failing one first, then a good one.
    server.Serve(kPath, std::vector<ScriptedReply>{{c.first_reply}, {Xml(Response("<return>ja</return>"))}});
    EXPECT_NE(ErrorOf([&] { client.GetIKranter().showadd("1"); }), "") << c.name;
    EXPECT_EQ(client.GetIKranter().showadd("1"), "ja") << c.name;
    EXPECT_EQ(server.Connections(), c.connections_after_next_call) << c.name;
  }
}

// A close request must not wait out a silent service: the hook is called
// while the call waits, ends it when it says so, and the next call works.
TEST_F(KranterIntfTest, AWaitHookIsCalledWhileWaitingAndCanEndTheWait) {
  // An empty reply without the closing flag leaves the request unanswered, which TimesOut also
  // relies on.
  server_.Serve(kPath, std::vector<ScriptedReply>{{""}, {Xml(Response("<return>ja</return>"))}});
  int calls = 0;
  // The hook returns true on its fourth call, and true ends the wait.
  client_.SetWaitHook([&] { return ++calls == 4; });
  // The abort error reads "Operation aborted - URL:" with the endpoint, then " - SOAPAction:" with
  // the operation's action.
  EXPECT_EQ(ErrorOf([&] { Kranter().showadd("1"); }),
            "Operation aborted - URL:" + Endpoint() + " - SOAPAction:urn:KranterIntf-IKranter#showadd");
  EXPECT_EQ(calls, 4);
  // After the abort, the second scripted reply reaches the next call.
  EXPECT_EQ(Kranter().showadd("1"), "ja");
}

TEST_F(KranterIntfTest, RefusedConnection) {
  // A bound socket that does not listen: connecting to it is refused.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 in the zeroed address lets the system pick a free port, which getsockname reads back.
  // Without a listen call, connecting to it is refused.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + kPath;
  HTTPRIO client(url);
  std::string nummer = "vorig";
  // The socket is closed only after the call, so the port stays bound and is still refused while
  // the call runs.
  std::string error = ErrorOf([&] { client.GetIKranter().sessienummer(nummer, "1"); });
  ::close(fd);
  ExpectLibraryTextThen(error, " - URL:" + url + " - SOAPAction:urn:KranterIntf-IKranter#sessienummer");
  // A network failure leaves the in-and-out parameter as it was.
  EXPECT_EQ(nummer, "vorig");
}

TEST_F(KranterIntfTest, NetworkFailuresAfterConnecting) {
  const std::string suffix = " - URL:" + Endpoint() + " - SOAPAction:urn:KranterIntf-IKranter#showadd";
  struct Case {
    const char* name;
    ScriptedReply reply;
  };
  // The second field closes the connection after sending, which gives no answer, a body shorter
  // than its Content-Length, or a reply that is not HTTP.
  const std::vector<Case> cases = {
      {"closed without answer", {"", true}},
      {"cut short", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nkort", true}},
      {"not HTTP", {"SSH-2.0-OpenSSH\r\n\r\n", true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Serve(kPath, c.reply);
    ExpectLibraryTextThen(ErrorOf([&] { Kranter().showadd("1"); }), suffix);
  }
}

TEST_F(KranterIntfTest, TimesOut) {
  server_.Serve(kPath, std::vector<ScriptedReply>{{""}, {Xml(Response("<return>ja</return>"))}});
  // The second timeout drops to 300 ms, so the unanswered first request fails quickly.
  client_.SetTimeouts(milliseconds(5000), milliseconds(300));
  ExpectLibraryTextThen(ErrorOf([&] { Kranter().showadd("1"); }),
                        " - URL:" + Endpoint() + " - SOAPAction:urn:KranterIntf-IKranter#showadd");
  // The stalled connection is given up; the next call starts afresh.
  EXPECT_EQ(Kranter().showadd("1"), "ja");
  // Two connections because the stalled one was dropped and the next call opened a new one.
  EXPECT_EQ(server_.Connections(), 2);
}

TEST_F(KranterIntfTest, RefusesOversizedReplies) {
  // The return text alone is kMaxSoapReplyBytes long, so the envelope markup takes the reply past
  // the limit.
  std::string big = Response("<return>" + std::string(kMaxSoapReplyBytes, 'a') + "</return>");
  server_.Serve(kPath, std::vector<ScriptedReply>{{Xml(big)}, {Xml(Response("<return>ja</return>"))}});
  EXPECT_EQ(ErrorOf([&] { Kranter().showadd("1"); }), "SOAP reply refused: larger than 4194304 bytes");
  // After the refusal, the next call gets the second reply normally.
  EXPECT_EQ(Kranter().showadd("1"), "ja");
}

TEST_F(KranterIntfTest, RefusesDeepNesting) {
  std::string deep;
  // Wraps 300 d elements inside one another. With the envelope, body, response and return levels
  // around them, the reply nests well beyond 256 levels.
  for (int i = 0; i < 300; ++i) deep = "<d>" + deep + "</d>";
  server_.Serve(kPath, ScriptedReply{Xml(Response("<return>" + deep + "</return>"))});
  EXPECT_EQ(ErrorOf([&] { Kranter().showadd("1"); }),
            "SOAP reply refused: elements nested deeper than 256 levels");
}

}  // namespace
}  // namespace kranter::service
