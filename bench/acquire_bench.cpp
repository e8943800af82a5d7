// acquire_bench: the cost of storing one page of headlines into a table of a
// million rows against an empty one (it must not grow with the table), and the
// page client's throughput on loopback against curl fetching the same address.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "acquire/headline_parser.h"
#include "acquire/http_client.h"
#include "bench/bench_support.h"
#include "bench/news_generator.h"
#include "store/settings.h"
#include "test_support/loopback_server.h"

namespace kranter::bench {
namespace {

constexpr int kPages = 30;
constexpr int kLinksPerPage = 200;

struct Store {
  store::Table nieuws{"nieuws", NewsFields()};
  store::Table voorkeuren{"voorkeuren", {{"cat", store::FieldType::kInteger},
                                         {"aantal", store::FieldType::kInteger},
                                         {"gelezen", store::FieldType::kInteger}}};
  store::Table instellingen{"instellingen", {{"naam", store::FieldType::kText, 20},
                                             {"waarde", store::FieldType::kText, 100}}};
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

// A page of about 300 KB: half links to stored items (unchanged), half new.
std::string MakePage(const std::vector<Known>& known, int32_t& next_nr, HeadlineMaker& maker) {
  std::string page = "<html><body><div class=\"menu\">Dagblik</div>\n";
  std::string filler(1300, 'x');
  for (int i = 0; i < kLinksPerPage; ++i) {
    Known item;
    if (i % 2 == 0 && !known.empty()) {
      item = known[maker.Below(static_cast<uint32_t>(known.size()))];
    } else {
      item = {next_nr++, maker.NextCategory(), maker.Next()};
    }
    page += "<div class=\"bericht\"><span>" + filler + "</span><a class=\"link\" href=\"/news/" +
            std::to_string(item.nr) + "/" + std::to_string(item.cat) + "/pagina.html\">" + item.text +
            "</a></div>\n";
  }
  return page + "</body></html>";
}

void MeasureParse(const char* label, size_t rows) {
  Store s;
  AppendNews(s.nieuws, rows, 7);
  std::vector<Known> known = KnownItems(s.nieuws);
  int32_t next_nr = 90'000'000;  // article numbers have at most eight digits
  HeadlineMaker maker(11);
  Timings t;
  size_t bytes = 0;
  for (int p = 0; p < kPages; ++p) {
    std::string page = MakePage(known, next_nr, maker);
    bytes = page.size();
    double start = Now();
    acquire::ParseHeadlines(page, s.nieuws, s.voorkeuren, s.settings);
    t.Add(Now() - start);
    if (known.empty()) known = KnownItems(s.nieuws);  // later pages know the first one's links
  }
  std::printf("  %-34s %7.3f ms/page (min) %7.3f ms (first)  page %zu KB, %d links, %zu rows after\n",
              label, t.min() * 1e3, t.cold() * 1e3, bytes / 1024, kLinksPerPage, s.nieuws.total_rows());
}

void MeasureClient() {
  test_support::LoopbackServer server;
  std::string body(1 << 20, 'a');
  for (size_t i = 0; i < body.size(); i += 97) body[i] = '\xE9';
  server.Serve("/groot", test_support::ScriptedReply{
                             "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\n\r\n" + body});
  const int fetches = 100;
  acquire::HttpClient client;
  double start = Now();
  for (int i = 0; i < fetches; ++i) {
    if (client.Get(server.Url("/groot")).size() != body.size()) std::abort();
  }
  double ours = Now() - start;

  std::string command = "curl -s";
  for (int i = 0; i < fetches; ++i) command += " -o /dev/null " + server.Url("/groot");
  start = Now();
  int rc = std::system(command.c_str());
  double curl = Now() - start;
  double mb = fetches * body.size() / 1e6;
  std::printf("  page client, %d x 1 MB keep-alive        %8.1f ms  %7.0f MB/s\n", fetches, ours * 1e3,
              mb / ours);
  if (rc == 0) {
    std::printf("  curl, the same %d fetches, one process    %8.1f ms  %7.0f MB/s\n", fetches, curl * 1e3,
                mb / curl);
    std::printf("  ratio page client / curl (time)          %8.2f\n", ours / curl);
  } else {
    std::printf("  curl not available (exit %d)\n", rc);
  }
}

}  // namespace
}  // namespace kranter::bench

int main() {
  using namespace kranter::bench;
  std::printf("ParseHeadlines, %d pages of about 300 KB each, half the links known:\n", kPages);
  MeasureParse("into an empty table", 0);
  MeasureParse("into a table of 1,000,000 rows", 1'000'000);
  std::printf("goal: under 1 ms per page at a million rows, and no growth with the table\n\n");
  MeasureClient();
  return 0;
}
