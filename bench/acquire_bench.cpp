// acquire_bench: the cost of storing one page of headlines into a table of a
// million rows against an empty one, with the known links of a page pointing
// at recent rows (as a real site's do) and at random rows of the whole history
// (the worst case); and the page client's throughput on loopback against
// libcurl in the same process (one reused easy handle, the body kept in
// memory), each first in a fresh process on a cold heap and then warmed.

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "acquire/headline_parser.h"
#include "acquire/http_client.h"
#include "bench/bench_support.h"
#include "bench/news_generator.h"
#include "store/layouts.h"
#include "store/settings.h"
#include "test_support/loopback_server.h"

namespace kranter::bench {
namespace {

constexpr int kPages = 30;
constexpr int kLinksPerPage = 200;

struct Store {
  store::Table nieuws{"nieuws", NewsFields()};
  store::Table voorkeuren{"voorkeuren", store::layout::VoorkeurenFields()};
  store::Table instellingen{"instellingen", store::layout::InstellingenFields()};
  store::Usettings settings{instellingen};
  Store() {
    for (store::Table* t : {&nieuws, &voorkeuren, &instellingen}) t->CreateDataSet();
  }
};

struct Known {
  int32_t nr, cat;
  std::string text;
};

std::vector<Known> KnownItems(store::Table& news) {
  std::vector<Known> items;
  for (news.First(); !news.Eof(); news.Next()) {
    items.push_back({news.FieldByName("nr").AsInt(), news.FieldByName("cat").AsInt(),
                     news.FieldByName("onderwerp").AsText()});
  }
  return items;
}

// Which stored rows a page links to.
enum class Links { kRecent, kRandom };
constexpr size_t kRecentRows = 2000;  // about a week of a busy site

// A page of about 300 KB: half links to stored items (unchanged), half new.
std::string MakePage(const std::vector<Known>& known, int32_t& next_nr, HeadlineMaker& maker, Links links) {
  std::string page = "<html><body><div class=\"menu\">Dagblik</div>\n";
  std::string filler(1300, 'x');
  for (int i = 0; i < kLinksPerPage; ++i) {
    Known item;
    if (i % 2 == 0 && !known.empty()) {
      size_t span = links == Links::kRecent ? std::min(known.size(), kRecentRows) : known.size();
      item = known[known.size() - 1 - maker.Below(static_cast<uint32_t>(span))];
    } else {
      item = {next_nr++, maker.NextCategory(), maker.Next()};
    }
    page += "<div class=\"bericht\"><span>" + filler + "</span><a class=\"link\" href=\"/news/" +
            std::to_string(item.nr) + "/" + std::to_string(item.cat) + "/pagina.html\">" + item.text +
            "</a></div>\n";
  }
  return page + "</body></html>";
}

// Milliseconds per page (best of the pages).
double MeasureParse(const char* label, size_t rows, Links links) {
  Store s;
  AppendNews(s.nieuws, rows, 7);
  std::vector<Known> known = KnownItems(s.nieuws);
  int32_t next_nr = 90'000'000;  // article numbers have at most eight digits
  HeadlineMaker maker(11);
  Timings t;
  size_t bytes = 0;
  for (int p = 0; p < kPages; ++p) {
    std::string page = MakePage(known, next_nr, maker, links);
    bytes = page.size();
    double start = Now();
    acquire::ParseHeadlines(page, s.nieuws, s.voorkeuren, s.settings);
    t.Add(Now() - start);
    if (known.empty()) known = KnownItems(s.nieuws);  // later pages know the first one's links
  }
  std::printf("  %-44s %7.3f ms/page (min) %7.3f ms (first)  page %zu KB, %d links, %zu rows after\n", label,
              t.min() * 1e3, t.cold() * 1e3, bytes / 1024, kLinksPerPage, s.nieuws.total_rows());
  return t.min() * 1e3;
}

constexpr int kFetches = 100;

std::string Body() {
  std::string body(1 << 20, 'a');
  for (size_t i = 0; i < body.size(); i += 97) body[i] = '\xE9';
  return body;
}

size_t KeepBody(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// Child: `kFetches` fetches of 1 MB with our client or libcurl, on a fresh
// heap, then as many again warmed; prints "cold warm" in seconds.
int ClientChild(const std::string& which) {
  test_support::LoopbackServer server;
  const std::string body = Body();
  server.Serve("/groot", test_support::ScriptedReply{"HTTP/1.1 200 OK\r\nContent-Length: " +
                                                     std::to_string(body.size()) + "\r\n\r\n" + body});
  const std::string url = server.Url("/groot");
  std::function<size_t()> fetch;
  acquire::HttpClient client;
  CURL* easy = nullptr;
  if (which == "ours") {
    fetch = [&] { return client.Get(url).size(); };
  } else {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, KeepBody);
    fetch = [&] {
      std::string got;  // kept in memory, as the page client keeps its answer
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, &got);
      if (curl_easy_perform(easy) != CURLE_OK) std::abort();
      return got.size();
    };
  }
  double seconds[2];
  for (double& s : seconds) {
    double start = Now();
    for (int i = 0; i < kFetches; ++i) {
      if (fetch() != body.size()) std::abort();
    }
    s = Now() - start;
  }
  if (easy != nullptr) curl_easy_cleanup(easy);
  std::printf("%.9f %.9f\n", seconds[0], seconds[1]);
  return 0;
}

void MeasureClient() {
  double ours[2], curl[2];
  for (auto [which, into] : {std::pair{"ours", ours}, std::pair{"libcurl", curl}}) {
    std::string out = RunSelf({"--client", which});
    if (std::sscanf(out.c_str(), "%lf %lf", &into[0], &into[1]) != 2) {
      std::printf("  %s: the fetching process failed\n", which);
      return;
    }
  }
  const double mb = kFetches * (1 << 20) / 1e6;
  std::printf("%-44s %12s %12s\n", "", "cold heap", "warmed");
  std::printf("  page client, %d x 1 MB keep-alive          %7.1f ms   %7.1f ms   (%.0f / %.0f MB/s)\n",
              kFetches, ours[0] * 1e3, ours[1] * 1e3, mb / ours[0], mb / ours[1]);
  std::printf("  libcurl, one easy handle, body kept       %7.1f ms   %7.1f ms   (%.0f / %.0f MB/s)\n",
              curl[0] * 1e3, curl[1] * 1e3, mb / curl[0], mb / curl[1]);
  std::printf("  ratio page client / libcurl (time)        %9.2f    %9.2f\n", ours[0] / curl[0],
              ours[1] / curl[1]);
}

}  // namespace
}  // namespace kranter::bench

int main(int argc, char** argv) {
  using namespace kranter::bench;
  if (argc == 3 && std::strcmp(argv[1], "--client") == 0) return ClientChild(argv[2]);
  std::printf("ParseHeadlines, %d pages of about 300 KB each, half the links known:\n", kPages);
  double empty = MeasureParse("into an empty table", 0, Links::kRecent);
  double recent = MeasureParse("1,000,000 rows, links to recent rows", 1'000'000, Links::kRecent);
  double random = MeasureParse("1,000,000 rows, links to random rows", 1'000'000, Links::kRandom);
  std::printf(
      "growth from an empty table to 1,000,000 rows: %.2f x with links to recent rows (as a site\n"
      "gives them), %.2f x with links to random rows (every locate and text comparison a cache miss)\n",
      recent / empty, random / empty);
  std::printf("goal: under 1 ms per page at a million rows\n\n");
  MeasureClient();
  return 0;
}
