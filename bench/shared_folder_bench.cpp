// shared_folder_bench: sharing through a folder at the sizes users have.
//  - joining a folder whose peer holds 300,000 headlines: the total time until
//    every headline is in the tables, and the longest single slice (the time
//    the window would not answer), plus the first cycle's note of the merged
//    rows and the checkpoint-sized flush;
//  - a cycle's merge of a few hundred status changes on that history;
//  - the bytes a status change adds to the own log;
//  - rewriting the own log compactly at 300,000 headlines.
// Run: build/bench/shared_folder_bench [headlines]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "store/layouts.h"
#include "store/settings.h"
#include "store/table.h"
#include "sync/shared_folder.h"

namespace kranter::bench {
namespace {

namespace fs = std::filesystem;
using store::Table;
namespace layout = store::layout;

struct Computer {
  std::string dir;
  Table nieuws{"nieuws", layout::NieuwsFields()};
  Table voorkeuren{"voorkeuren", layout::VoorkeurenFields()};
  Table instellingen{"instellingen", layout::InstellingenFields()};
  store::Usettings settings{instellingen};
  std::unique_ptr<sync::SharedFolder> share;

  explicit Computer(const std::string& root, const std::string& name) : dir(root + "/" + name) {
    fs::create_directories(dir);
    for (Table* t : {&nieuws, &voorkeuren, &instellingen}) t->CreateDataSet();
    share = std::make_unique<sync::SharedFolder>(nieuws, voorkeuren, settings, dir + "/", nullptr);
  }
  /// Steps until done; returns the total and sets the longest slice.
  double Settle(double& longest, int& slices) {
    const double start = Now();
    longest = 0;
    slices = 0;
    for (;;) {
      const double t = Now();
      const bool more = share->Step().more;
      longest = std::max(longest, Now() - t);
      ++slices;
      if (!more) break;
    }
    return Now() - start;
  }
};

void Run(int headlines) {
  const std::string root = (fs::temp_directory_path() / "kranter-share-bench").string();
  fs::remove_all(root);
  const std::string folder = root + "/folder";
  fs::create_directories(folder);

  Computer a(root, "a");
  for (int nr = 1; nr <= headlines; ++nr) {
    a.nieuws.Append();
    a.nieuws.SetField(layout::kNr, nr);
    a.nieuws.SetField(layout::kCat, 1 + nr % 60);
    a.nieuws.SetField(
        layout::kOnderwerp,
        "Kabinet bespreekt plannen voor de begroting van volgend jaar, nummer " + std::to_string(nr));
    a.nieuws.SetField(layout::kStatus, nr % 3 == 0 ? "gelezen" : "nieuw");
    a.nieuws.Post();
  }
  a.nieuws.Commit();
  double longest = 0;
  int slices = 0;
  double t = Now();
  a.share->SetFolder(folder);
  double offer = a.Settle(longest, slices);
  t = Now();
  a.share->Flush();
  double flush = Now() - t;
  std::printf(
      "offer %d headlines of history: %.3f s (longest slice %.1f ms, %d slices), own log %.1f MB written in "
      "%.3f s\n",
      headlines, offer, longest * 1e3, slices, static_cast<double>(a.share->own_log_size()) / 1e6, flush);

  Computer b(root, "b");
  b.share->SetFolder(folder);
  double join = b.Settle(longest, slices);
  std::printf(
      "join a folder whose peer holds %d headlines: %.3f s, longest slice %.1f ms (%d slices), rows %zu\n",
      headlines, join, longest * 1e3, slices, b.nieuws.total_rows());
  t = Now();
  b.share->NoteChangedRows();
  b.share->Flush();
  std::printf("  the next cycle's note of the merged rows: %.1f ms\n", (Now() - t) * 1e3);
  b.nieuws.MarkCheckpointed();

  // A cycle: a few hundred statuses set on the peer, merged here.
  for (int k = 0; k < 3; ++k) {
    const int changes = 300;
    for (int nr = 1 + k * 1000; nr < 1 + k * 1000 + changes; ++nr) {
      a.nieuws.SetFiltered(false);
      if (!a.nieuws.Locate(layout::kNr, nr)) continue;
      a.nieuws.Edit();
      a.nieuws.SetField(layout::kStatus, "gelezen");
      a.nieuws.Post();
    }
    a.nieuws.Commit();
    const uint64_t before = a.share->own_log_size();
    a.share->NoteChangedRows();
    a.share->Flush();
    a.nieuws.MarkCheckpointed();
    const double per_change = static_cast<double>(a.share->own_log_size() - before) / changes;
    t = Now();
    b.share->Step();
    std::printf("cycle merge of %d status changes at %d headlines: %.2f ms (%.0f bytes per status change)\n",
                changes, headlines, (Now() - t) * 1e3, per_change);
  }

  t = Now();
  b.share.reset();
  a.share->SetFolder("");
  a.share->SetFolder(folder);
  double reload = a.Settle(longest, slices);
  std::printf(
      "start with a folder of %d headlines (own log and peer read again): %.3f s, longest slice %.1f ms\n",
      headlines, reload, longest * 1e3);
  std::printf("peak resident set: %.0f MB\n", static_cast<double>(PeakRss()) / 1e6);
  fs::remove_all(root);
}

}  // namespace
}  // namespace kranter::bench

int main(int argc, char** argv) {
  kranter::bench::Run(argc > 1 ? std::atoi(argv[1]) : 300000);
  return 0;
}
