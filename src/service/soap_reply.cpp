/*
 * Turns the bytes of an HTTP reply into the values a SOAP call returns. ReadSoapReply checks the
 * status and content type first, then ReadSoapBody parses the body with libxml2. The parser's
 * callbacks count nesting, refuse a DOCTYPE and keep the first fatal error in a ParseState that
 * they reach through the context's _private pointer. The tree is then checked for a SOAP envelope,
 * and the Body's first element is taken as the response; a Fault there throws its faultstring. The
 * result and the named parameters are read from the response's children, following href="#id"
 * references, with their text converted to Windows-1252.
 */
#include "service/soap_reply.h"

#include <libxml/SAX2.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>

#include <memory>
#include <mutex>

#include "base/cp1252.h"
#include "base/error.h"
#include "base/text.h"
#include "service/soap_request.h"

namespace kranter::service {
namespace {

#if LIBXML_VERSION >= 21200
using ErrorPointer = const xmlError*;
#else
using ErrorPointer = xmlErrorPtr;
#endif

using DocPtr = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;
using ContextPtr = std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)>;

// Trimmed from parser messages before they become exception text, and from flag text in
// ParseSoapFlag.
constexpr std::string_view kBlanks = " \t\r\n";

// Errors reach the caller as the exception's text; nothing goes to stderr.
void IgnoreError(void*, ErrorPointer) {}

// libxml2 reports some errors (of its encoding converters, for one) through
// its global handler rather than the parser's; both stay quiet while we parse.
class QuietErrors {
 public:
  // Keeps the handler and context installed before, so the destructor can put them back;
  // IgnoreError reads no context, so null is passed.
  QuietErrors() : saved_(xmlStructuredError), saved_context_(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(nullptr, IgnoreError);
  }
  // Because `quiet` is a local in Parse, this runs on every way out of it, exceptions included.
  ~QuietErrors() { xmlSetStructuredErrorFunc(saved_context_, saved_); }
  // Copies are forbidden so that exactly one object restores the handler it saved.
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  xmlStructuredErrorFunc saved_;
  void* saved_context_;
};

// What the parse callbacks found: reasons to refuse the reply, and the first
// fatal error (the parser goes on after it and reports follow-up errors).
struct ParseState {
  // Number of currently open elements, raised in OnStartElement and lowered in OnEndElement.
  int depth = 0;
  // Set just before xmlStopParser, so that Parse can tell a refusal from a real syntax error.
  bool doctype = false;
  bool too_deep = false;
  // XML_ERR_OK is 0, so 0 marks that no fatal error has been seen yet.
  int first_error_code = 0;
  std::string first_error;
};

// The callbacks get the parser context as ctx, and Parse points _private at its ParseState before
// parsing starts.
ParseState& StateOf(void* ctx) {
  return *static_cast<ParseState*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
}

// Warnings, recoverable errors and every fatal error after the first are dropped, so the message
// names the cause rather than its follow-ups.
void OnError(void* ctx, ErrorPointer error) {
  ParseState& state = StateOf(ctx);
  if (error->level != XML_ERR_FATAL || state.first_error_code != 0) return;
  state.first_error_code = error->code;
  state.first_error = error->message ? error->message : "";
}

// SOAP forbids a document type declaration; stopping at it also keeps entity
// declarations and external subsets from ever being looked at.
void OnDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  // The flag is set before stopping, because the stop itself leaves the context not well-formed.
  StateOf(ctx).doctype = true;
  xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

// Depth is raised before the check, so the 257th nested level trips it and that element is never
// built. Otherwise the call is passed to libxml2's own SAX2 handler, since replacing the slot
// would stop it from building the tree.
void OnStartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                    int nb_namespaces, const xmlChar** namespaces, int nb_attributes, int nb_defaulted,
                    const xmlChar** attributes) {
  ParseState& state = StateOf(ctx);
  if (++state.depth > kMaxSoapReplyDepth) {
    state.too_deep = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
    return;
  }
  xmlSAX2StartElementNs(ctx, localname, prefix, uri, nb_namespaces, namespaces, nb_attributes, nb_defaulted,
                        attributes);
}

// Every started element ends here, so depth keeps matching the open elements.
void OnEndElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
  --StateOf(ctx).depth;
  xmlSAX2EndElementNs(ctx, localname, prefix, uri);
}

// A null from libxml2, such as a missing attribute or missing content, becomes an empty view, so
// callers compare without null checks.
std::string_view Text(const xmlChar* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// Parses without network access, entity expansion or DTD loading.
DocPtr Parse(std::string_view body) {
  static std::once_flag init;
  // call_once keeps two threads that parse first from both initialising the library.
  std::call_once(init, [] { xmlInitParser(); });
  QuietErrors quiet;
  // The int cast cannot overflow here, because ReadSoapBody refuses bodies over 4 MiB before
  // calling Parse.
  ContextPtr ctxt(xmlCreateMemoryParserCtxt(body.data(), static_cast<int>(body.size())), xmlFreeParserCtxt);
  if (!ctxt) throw KranterError("SOAP reply could not be read: out of memory");
  ParseState state;
  // Only NONET is set, with no entity substitution or DTD loading. The DOCTYPE hook also stops
  // parsing before any DTD is read.
  xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET);
  ctxt->_private = &state;
  // Only these four slots are replaced; the rest stay libxml2's SAX2 defaults, which build the
  // tree.
  ctxt->sax->serror = OnError;
  ctxt->sax->internalSubset = OnDoctype;
  ctxt->sax->startElementNs = OnStartElement;
  ctxt->sax->endElementNs = OnEndElement;
  xmlParseDocument(ctxt.get());
  // The tree moves into `doc` before any refusal is thrown, so a partial tree is freed too. myDoc
  // is cleared so that freeing the context does not free the tree a second time.
  DocPtr doc(ctxt->myDoc, xmlFreeDoc);
  ctxt->myDoc = nullptr;
  // The refusals are checked before wellFormed, because xmlStopParser also marks the document as
  // not well-formed, and checking it first would report the stop instead of the reason.
  if (state.doctype) {
    throw KranterError(
        "SOAP reply refused: it holds a document type declaration (DOCTYPE), which SOAP does not allow");
  }
  if (state.too_deep) {
    throw KranterError("SOAP reply refused: elements nested deeper than " +
                       std::to_string(kMaxSoapReplyDepth) + " levels");
  }
  if (!ctxt->wellFormed) {
    // Nothing but a prolog up to the end: well-formed as far as it goes, only
    // without a document element.
    if (state.first_error_code == 0) {
      // When no fatal error reached OnError, the context's last error is used instead.
      state.first_error_code = ctxt->lastError.code;
      state.first_error = ctxt->lastError.message ? ctxt->lastError.message : "";
    }
    // Any other error gives the parser's own message, trimmed and converted to Windows-1252, or a
    // fixed text when that message is blank.
    bool at_end = ctxt->input && ctxt->input->cur >= ctxt->input->end;
    if (state.first_error_code == XML_ERR_DOCUMENT_EMPTY && at_end)
      throw KranterError("Invalid SOAP Response");
    std::string_view message = text::Trim(state.first_error, kBlanks);
    throw KranterError(Utf8ToCp1252(message.empty() ? "SOAP reply is not well-formed XML" : message));
  }
  return doc;
}

bool IsElement(const xmlNode* node) { return node->type == XML_ELEMENT_NODE; }
std::string_view LocalName(const xmlNode* node) { return Text(node->name); }

// Text, comment and processing-instruction children are skipped; the result is null when there is
// no element child.
xmlNodePtr FirstElement(xmlNodePtr parent) {
  for (xmlNodePtr child = parent->children; child; child = child->next) {
    if (IsElement(child)) return child;
  }
  return nullptr;
}

// The node as XML text, in UTF-8 and without any re-encoding of characters.
std::string NodeXml(xmlDocPtr doc, xmlNodePtr node) {
  xmlOutputBufferPtr out = xmlAllocOutputBuffer(nullptr);
  if (!out) throw KranterError("SOAP reply could not be read: out of memory");
  // Level 0 and format 0 mean no indentation and no added blanks, so the text is the node as
  // parsed.
  xmlNodeDumpOutput(out, doc, node, 0, 0, "UTF-8");
  xmlOutputBufferFlush(out);
  // The content is copied before the buffer is closed, since closing frees it.
  std::string xml(reinterpret_cast<const char*>(xmlOutputBufferGetContent(out)), xmlOutputBufferGetSize(out));
  xmlOutputBufferClose(out);
  return xml;
}

// Character content taken exactly; anything but one piece of text gives the
// XML text of all children.
std::string ElementText(xmlDocPtr doc, xmlNodePtr element) {
  // For example, <a>x &amp; y</a> gives "x & y" unescaped, while <a>x<b/></a> gives the markup
  // "x<b/>". An element with no children gives empty text.
  xmlNodePtr first = element->children;
  if (!first) return {};
  if (!first->next && (first->type == XML_TEXT_NODE || first->type == XML_CDATA_SECTION_NODE)) {
    return std::string(Text(first->content));
  }
  std::string xml;
  for (xmlNodePtr child = first; child; child = child->next) xml += NodeXml(doc, child);
  return xml;
}

bool HasId(xmlNodePtr element, std::string_view id) {
  // The attribute is looked up without a namespace, and the copy it returns is freed before
  // returning.
  xmlChar* value = xmlGetNoNsProp(element, BAD_CAST "id");
  bool found = value && Text(value) == id;
  xmlFree(value);
  return found;
}

// The first element of the subtree, in document order, whose id is `id`.
xmlNodePtr FindById(xmlNodePtr root, std::string_view id) {
  // The walk is preorder, uses no recursion and enters only element children, so deep trees do not
  // grow the stack. For a root R with children A (holding B) and C, it visits R, A, B, C and then
  // climbs back to R.
  xmlNodePtr node = root;
  while (node) {
    if (IsElement(node) && HasId(node, id)) return node;
    if (node->children && IsElement(node)) {
      node = node->children;
      continue;
    }
    while (node != root && !node->next) node = node->parent;
    // Getting back to root means the whole subtree has been searched; root's own siblings are
    // never visited.
    if (node == root) return nullptr;
    node = node->next;
  }
  return nullptr;
}

// These pointers belong to the document that ReadSoapBody's DocPtr owns, and they are valid only
// while it lives.
struct Envelope {
  xmlDocPtr doc;
  xmlNodePtr body;
  xmlNodePtr response;
};

// The element's value: its own, or that of the element its href="#id" names.
std::string Value(const Envelope& envelope, xmlNodePtr element) {
  // A missing href reads as empty and is not followed. The id is looked up first in the response,
  // then in the whole Body, so <return href="#1"/> with a Body child <item id="1">7</item> gives
  // "7". An id that matches nothing leaves the element's own text.
  xmlChar* href = xmlGetNoNsProp(element, BAD_CAST "href");
  std::string ref(Text(href));
  xmlFree(href);
  if (ref.starts_with('#')) {
    std::string_view id = std::string_view(ref).substr(1);
    xmlNodePtr target = FindById(envelope.response, id);
    if (!target) target = FindById(envelope.body, id);
    if (target) element = target;
  }
  return Utf8ToCp1252(ElementText(envelope.doc, element));
}

// The first child whose local name is faultstring, in any letter case and with any prefix, gives
// the message; a fault without one throws an empty message.
[[noreturn]] void ThrowFault(xmlDocPtr doc, xmlNodePtr fault) {
  for (xmlNodePtr child = fault->children; child; child = child->next) {
    if (IsElement(child) && text::EqualsIgnoreCase(LocalName(child), "faultstring")) {
      throw KranterError(Utf8ToCp1252(ElementText(doc, child)));
    }
  }
  throw KranterError("");
}

// The only element child, else the first named Result or Return in any case.
xmlNodePtr FindResult(xmlNodePtr response) {
  // Elements are counted first, so a single element child is taken whatever its name. With
  // <a/><Return/>, the second loop picks Return.
  int elements = 0;
  xmlNodePtr only = nullptr;
  for (xmlNodePtr child = response->children; child; child = child->next) {
    if (IsElement(child) && ++elements == 1) only = child;
  }
  if (elements == 1) return only;
  for (xmlNodePtr child = response->children; child; child = child->next) {
    if (IsElement(child) && (text::EqualsIgnoreCase(LocalName(child), "result") ||
                             text::EqualsIgnoreCase(LocalName(child), "return"))) {
      return child;
    }
  }
  return nullptr;
}

// Header and Body among the envelope's children, at most one of each.
xmlNodePtr FindBody(xmlNodePtr envelope) {
  // An envelope with no child nodes at all throws; one with children but no Body returns null,
  // which ReadSoapBody reads as nothing carried. A second Header or a second Body also throws.
  if (!envelope->children) throw KranterError("Invalid SOAP request");
  xmlNodePtr header = nullptr;
  xmlNodePtr body = nullptr;
  for (xmlNodePtr child = envelope->children; child; child = child->next) {
    if (!IsElement(child)) continue;
    xmlNodePtr* slot = LocalName(child) == "Header" ? &header : LocalName(child) == "Body" ? &body : nullptr;
    if (!slot) continue;
    if (*slot) throw KranterError("Invalid SOAP response");
    *slot = child;
  }
  return body;
}

void CheckEnvelope(xmlNodePtr root) {
  if (!root) throw KranterError("Invalid SOAP Response");
  // The namespace URI and the local name are compared, so any prefix is accepted; an unqualified
  // root appears in the message with an empty namespace.
  std::string_view ns = root->ns ? Text(root->ns->href) : std::string_view();
  if (ns != kSoapEnvelopeNs || LocalName(root) != "Envelope") {
    throw KranterError(Utf8ToCp1252("DocumentElement " + std::string(kSoapEnvelopeNs) +
                                    ":Envelope expected, " + std::string(ns) + ":" +
                                    std::string(LocalName(root)) + " found"));
  }
}

}  // namespace

void CheckHttpReply(const HttpReply& reply, std::string_view endpoint) {
  // 1xx and 2xx pass, and so does 500, the status SOAP 1.1 servers use for faults, so that the
  // fault's text can be read from the body.
  if (reply.status >= 300 && reply.status != 500) {
    throw KranterError(reply.status_text + " (" + std::to_string(reply.status) + ") - '" +
                       std::string(endpoint) + "'");
  }
  const std::optional<std::string>& type = reply.content_type;
  if (type && (text::EqualsIgnoreCase(*type, "text/plain") || text::EqualsIgnoreCase(*type, "text/html"))) {
    throw KranterError("Received content of invalid Content-Type setting: " + *type +
                       " - SOAP expects \"text/xml\"");
  }
}

SoapReply ReadSoapBody(std::string_view body, bool wants_result,
                       const std::vector<std::string>& param_names) {
  SoapReply reply;
  // The vector is sized before any early return, so the caller always gets one slot per name.
  reply.params.resize(param_names.size());
  if (body.empty()) return reply;
  if (body.size() > kMaxSoapReplyBytes) {
    throw KranterError("SOAP reply refused: larger than " + std::to_string(kMaxSoapReplyBytes) + " bytes");
  }
  DocPtr doc = Parse(body);
  xmlNodePtr root = xmlDocGetRootElement(doc.get());
  CheckEnvelope(root);
  Envelope envelope{doc.get(), FindBody(root), nullptr};
  if (!envelope.body || !(envelope.response = FirstElement(envelope.body))) return reply;
  // Fault is matched by exact local name, unlike the case-blind result and faultstring lookups.
  if (LocalName(envelope.response) == "Fault") ThrowFault(doc.get(), envelope.response);

  xmlNodePtr result = nullptr;
  if (wants_result) {
    result = FindResult(envelope.response);
    if (!result) {
      throw KranterError(Utf8ToCp1252("SOAP Response Packet: result element expected, received \"" +
                                      NodeXml(doc.get(), envelope.response) + "\""));
    }
    reply.result = Value(envelope, result);
  }
  // The result element is skipped so it cannot also fill a parameter of the same name; names are
  // compared case-sensitively, and the first child with a name wins over any repeats.
  for (xmlNodePtr child = envelope.response->children; child; child = child->next) {
    if (!IsElement(child) || child == result) continue;
    for (size_t i = 0; i < param_names.size(); ++i) {
      if (LocalName(child) != param_names[i]) continue;
      if (!reply.params[i]) reply.params[i] = Value(envelope, child);
      break;
    }
  }
  return reply;
}

SoapReply ReadSoapReply(const HttpReply& reply, std::string_view endpoint, bool wants_result,
                        const std::vector<std::string>& param_names) {
  CheckHttpReply(reply, endpoint);
  return ReadSoapBody(reply.body, wants_result, param_names);
}

bool ParseSoapFlag(std::string_view text) {
  // For example, "  FALSE\n" and "0" give false, while "yes" and empty text give true.
  std::string_view flag = text::Trim(text, kBlanks);
  return !(text::EqualsIgnoreCase(flag, "false") || flag == "0");
}

}  // namespace kranter::service
