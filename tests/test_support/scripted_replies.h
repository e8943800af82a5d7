#pragma once

#include <string>

#include "test_support/loopback_server.h"

namespace kranter::test_support {

/// A SOAP reply of the maker's service to `op`, its result element holding `children`.
inline ScriptedReply Soap(const std::string& op, const std::string& children) {
  std::string body =
      "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
      "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
      "<SOAP-ENV:Body><NS1:" +
      op + "Response xmlns:NS1=\"urn:KranterIntf-IKranter\">" + children + "</NS1:" + op +
      "Response></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  return {"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\n\r\n" + body};
}

/// A plain HTTP answer with a Content-Length.
inline ScriptedReply Http(const std::string& status, const std::string& body) {
  return {"HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body};
}

}  // namespace kranter::test_support
