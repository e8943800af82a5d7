// Fuzz target for the SOAP reply reader. Two modes, chosen by the first byte:
//
// - reply (even first byte): the next byte picks the status and Content-Type,
//   the one after it the operation's shape, the rest is the body. Reading
//   must end in a result or a KranterError, and reading the same reply twice
//   must give the same outcome.
// - round trip (odd first byte): the rest is a Windows-1252 value; a request
//   built with it, read back as a reply, must give the value again, with only
//   the control characters XML cannot carry turned into '?'.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "service/soap_reply.h"
#include "service/soap_request.h"

namespace {

using kranter::KranterError;
using kranter::service::BuildSoapRequest;
using kranter::service::HttpReply;
using kranter::service::ReadSoapReply;
using kranter::service::SoapParam;
using kranter::service::SoapReply;

constexpr int kStatuses[] = {200, 500, 404, 302};
const std::optional<std::string> kContentTypes[] = {std::nullopt, "text/xml", "text/html",
                                                    "text/xml; charset=utf-8"};

struct Outcome {
  std::string error;
  bool failed = false;
  std::optional<std::string> result;
  std::vector<std::optional<std::string>> params;
  bool operator==(const Outcome&) const = default;
};

[[noreturn]] void Abort(const char* what, const std::string& detail) {
  std::fprintf(stderr, "soap_reply_fuzzer: %s\n%s\n", what, detail.c_str());
  std::abort();
}

Outcome Read(const HttpReply& reply, bool wants_result, const std::vector<std::string>& names) {
  Outcome outcome;
  try {
    SoapReply read = ReadSoapReply(reply, "http://127.0.0.1/soap/IKranter", wants_result, names);
    if (read.params.size() != names.size())
      Abort("one value per parameter expected", std::to_string(read.params.size()));
    if (!wants_result && read.result) Abort("a result for an operation without one", *read.result);
    outcome.result = std::move(read.result);
    outcome.params = std::move(read.params);
  } catch (const KranterError& e) {
    outcome.failed = true;
    outcome.error = e.what();
  }
  return outcome;
}

void FuzzReply(std::string_view input) {
  if (input.size() < 2) return;
  uint8_t choice = uint8_t(input[0]);
  uint8_t shape = uint8_t(input[1]);
  HttpReply reply{kStatuses[choice & 3], "Status", kContentTypes[(choice >> 2) & 3],
                  std::string(input.substr(2))};
  const bool wants_result = shape & 1;
  std::vector<std::string> names = {"nummer", "continue", "versie"};
  names.resize((shape >> 1) % 4);
  Outcome first = Read(reply, wants_result, names);
  Outcome second = Read(reply, wants_result, names);
  if (!(first == second))
    Abort("the same reply read twice gives different outcomes", first.error + " | " + second.error);
}

void FuzzRoundTrip(std::string_view value) {
  std::string expected;
  for (char c : value) expected += (uint8_t(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') ? '?' : c;
  const std::vector<SoapParam> params = {{"nummer", std::string(value)}, {"continue", "true", true}};
  HttpReply reply{200, "OK", "text/xml", BuildSoapRequest("echo", params)};
  Outcome read = Read(reply, false, {"nummer", "continue"});
  if (read.failed) Abort("a built request does not read back", read.error + "\n" + reply.body);
  if (read.params[0] != expected) Abort("a value changed on its way", reply.body);
  if (read.params[1] != "true") Abort("the flag changed on its way", reply.body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    FuzzRoundTrip(input);
  } else {
    FuzzReply(input);
  }
  return 0;
}
