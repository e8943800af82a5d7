#include "service/soap_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/error.h"
#include "base/text.h"

namespace kranter::service {
namespace {

constexpr char kUserAgent[] = "Borland SOAP 1.1";

// The reply as libcurl hands it over, piece by piece.
struct Exchange {
  HttpReply reply;
  bool too_large = false;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  std::string_view line = text::Trim(std::string_view(data, size * count), " \t\r\n");
  if (line.starts_with("HTTP/")) {
    // A new head starts (after an interim 1xx, or a proxy's answer to CONNECT):
    // only the last one counts. The reason phrase follows "HTTP/x.y nnn ".
    exchange->reply = HttpReply{};
    size_t code = line.find(' ');
    size_t reason = code == std::string_view::npos ? code : line.find(' ', code + 1);
    if (reason != std::string_view::npos) exchange->reply.status_text = std::string(line.substr(reason + 1));
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
    if (text::EqualsIgnoreCase(line.substr(0, colon), "content-type") && !exchange->reply.content_type) {
      exchange->reply.content_type = std::string(text::Trim(line.substr(colon + 1), " \t\r\n"));
    }
  }
  return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  std::string& body = exchange->reply.body;
  size_t bytes = size * count;
  // Keep one byte past the bound so that the reader sees it was passed, then stop.
  size_t room = kMaxSoapReplyBytes + 1 - body.size();
  body.append(data, std::min(bytes, room));
  if (bytes >= room) {
    exchange->too_large = true;
    return 0;
  }
  return bytes;
}

CURL* NewHandle() {
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* curl = curl_easy_init();
  if (!curl) throw KranterError("SOAP client could not be created");
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // One thread: no signals for time-outs during name resolution.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  return curl;
}

std::string ErrorText(const char* buffer, CURLcode code) {
  std::string text = buffer[0] ? buffer : curl_easy_strerror(code);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}

}  // namespace

SoapTransport::SoapTransport(std::string endpoint) : endpoint_(std::move(endpoint)) {}

SoapTransport::~SoapTransport() { Disconnect(); }

void SoapTransport::Disconnect() {
  // The multi handle holds the kept connection: both go.
  if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
  if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
  curl_ = nullptr;
  multi_ = nullptr;
}

bool SoapTransport::Perform(int* code) {
  if (!multi_ && !(multi_ = curl_multi_init())) throw KranterError("SOAP client could not be created");
  CURLM* multi = static_cast<CURLM*>(multi_);
  CURL* curl = static_cast<CURL*>(curl_);
  curl_multi_add_handle(multi, curl);
  bool aborted = false;
  *code = CURLE_OK;
  for (bool done = false; !done;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      *code = CURLE_OUT_OF_MEMORY;
      break;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE) {
        *code = message->data.result;
        done = true;
      }
    }
    if (done) break;
    // The poll returns early on traffic and when libcurl has a time-out to act on.
    curl_multi_poll(multi, nullptr, 0, wait_hook ? kNetworkWaitSliceMs : 1000, nullptr);
    if (wait_hook && wait_hook()) {
      aborted = true;
      break;
    }
  }
  curl_multi_remove_handle(multi, curl);
  return aborted;
}

HttpReply SoapTransport::Post(const std::string& action, const std::string& body) {
  if (!curl_) curl_ = NewHandle();
  CURL* curl = static_cast<CURL*>(curl_);

  // Our two header lines in this order; an empty "Expect:" keeps libcurl from
  // waiting for a "100 Continue" that SOAP servers seldom send.
  curl_slist* list = nullptr;
  for (const std::string& line :
       {"SOAPAction: \"" + action + "\"", std::string("Content-Type: text/xml"), std::string("Expect:")}) {
    curl_slist* longer = curl_slist_append(list, line.c_str());
    if (!longer) {
      curl_slist_free_all(list);
      throw KranterError("SOAP client out of memory");
    }
    list = longer;
  }
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(list, curl_slist_free_all);

  Exchange exchange;
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl, CURLOPT_URL, endpoint_.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(timeouts.connect.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(timeouts.total.count()));
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
  int result = CURLE_OK;
  const bool aborted = Perform(&result);
  const CURLcode code = static_cast<CURLcode>(result);
  // The handle outlives this call's buffers: let it point at none of them.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);

  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  exchange.reply.status = int(status);
  if (!aborted && code == CURLE_WRITE_ERROR && exchange.too_large) return std::move(exchange.reply);
  if (aborted || code != CURLE_OK) {
    std::string text = aborted ? kOperationAborted : ErrorText(error, code);
    Disconnect();
    throw KranterError(text + " - URL:" + endpoint_ + " - SOAPAction:" + action);
  }
  return std::move(exchange.reply);
}

}  // namespace kranter::service
