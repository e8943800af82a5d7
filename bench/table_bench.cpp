// table_bench: the cost of the headline table at the size an old installation
// reaches (a million rows): loading its file at start-up, writing it at close,
// and locating a headline by article number, as every refresh does for every
// link. pugixml parsing the same bytes is the yardstick for the load; the save
// is held against the load of the same file and against the disk itself
// (write(2) and fsync of as many bytes, and the same put in place of a file of
// as many bytes, in the same run). The loaded bytes map the file they were read
// from, so the old file's blocks are freed when the table lets go of them, not
// in the save's rename: that freeing is measured (letting go of a table whose
// file a save replaced, less one whose file stays). The save goals take the
// save as program end makes it: Table::Close of a table with a row edited,
// which writes the file and lets go of the rows, the old file's freeing
// included. Also: a status filter
// pass over all rows, and one refresh cycle's worth of work on the loaded
// table (200 headlines stored, the new list built, the checkpoint journalled)
// with the bytes it puts on the disk.
//
//   table_bench [--rows N] [--runs N]
//
// Every figure is printed as the best of the runs ("min") and the first one
// ("cold"). A cold load (parse, open, pugixml) runs in a fresh process, as
// start-up does; a cold file read comes from the disk after the file's pages
// were dropped from the page cache; the other cold figures are the first run
// in this process. "min" includes the cold run.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "acquire/categories.h"
#include "bench/bench_support.h"
#include "bench/news_generator.h"
#include "store/data_packet.h"
#include "store/journal.h"
#include "store/layouts.h"
#include "store/table.h"
#include "views/headline_list.h"

namespace kranter::bench {
namespace {

using store::Table;
using store::TableData;

struct Options {
  size_t rows = 1000000;
  int runs = 5;
  uint64_t seed = 20040615;
};

struct Figures {
  Timings read, parse, open, first_locate, locate, serialize, save, pugi_default, pugi_minimal;
  Timings disk, save_changed, first_filter, filter, cycle;
  // Letting go of a loaded table whose file a save replaced, and of one whose
  // file is still there: the loaded bytes map the file they were read from,
  // so the replaced file's blocks are freed then, not in the save's rename.
  Timings release_replaced, release_kept;
  Timings replace;  // write(2) + fsync + rename over a file of as many bytes, freed
  // Table::Close at program end with a row edited: written, then everything
  // the table and the old file held freed.
  Timings close;
  // The save with that freeing counted in: what the user's machine pays.
  double SaveWithFreeing() const {
    return save.min() + std::max(0.0, release_replaced.min() - release_kept.min());
  }
  size_t cycle_bytes = 0;
};

constexpr double kMB = 1e6;
// "Well under a microsecond" made concrete.
constexpr double kLocateGoalNs = 250;
constexpr double kPeakGoal = 2.5;

// --- Fresh processes ------------------------------------------------------------

// Start-up loads the file once in a fresh process, with an untouched allocator
// and no memory of earlier runs: the "cold" figures of the loads and the peak
// memory are measured that way, each step in its own process.
enum class FreshStep { kOpen, kParse, kPugixml, kPugixmlMinimal };
const char* const kFreshNames[] = {"open", "parse", "pugixml", "pugixml-minimal"};

// Child mode: one load of the file; prints "start-peak end-peak rows seconds".
int FreshChild(std::string_view name, const std::string& path) {
  size_t start = PeakRss();
  size_t rows = 0;
  double seconds = 0;
  if (name == "open") {
    Table news("nieuws", NewsFields());
    news.SetFileName(path);
    double t0 = Now();
    news.Open();
    seconds = Now() - t0;
    rows = news.total_rows();
  } else if (name == "parse") {
    kranter::ByteBuffer buffer(ReadWholeFile(path));
    double t0 = Now();
    TableData d = store::ReadPacket(std::move(buffer));
    seconds = Now() - t0;
    rows = d.row_count();
  } else {
    std::string bytes = ReadWholeFile(path);
    pugi::xml_document doc;
    unsigned options = name == "pugixml" ? pugi::parse_default : pugi::parse_minimal;
    double t0 = Now();
    bool ok = doc.load_buffer_inplace(bytes.data(), bytes.size(), options);
    seconds = Now() - t0;
    for (pugi::xml_node row : doc.child("DATAPACKET").child("ROWDATA").children()) rows += ok && row;
  }
  std::printf("%zu %zu %zu %.9f\n", start, PeakRss(), rows, seconds);
  return 0;
}

struct Fresh {
  size_t start = 0, peak = 0, rows = 0;
  double seconds = 0;
};

Fresh RunFresh(FreshStep step, const std::string& path, size_t rows) {
  Fresh f;
  std::string out = RunSelf({"--fresh", kFreshNames[static_cast<int>(step)], path});
  bool ok = std::sscanf(out.c_str(), "%zu %zu %zu %lf", &f.start, &f.peak, &f.rows, &f.seconds) == 4;
  if (!ok || f.rows != rows) {
    std::fprintf(stderr, "table_bench: fresh process for %s failed\n", kFreshNames[static_cast<int>(step)]);
    std::exit(1);
  }
  return f;
}

// --- The data -----------------------------------------------------------------

struct Generated {
  size_t file_size = 0;
  double append_seconds = 0, first_save_seconds = 0;
  size_t text_bytes = 0, shortest = SIZE_MAX, longest = 0;
  std::vector<int32_t> probes;  // nr values of random rows
};

Generated Generate(const Options& options, const std::string& path) {
  Generated g;
  Table news("nieuws", NewsFields());
  news.SetFileName(path);
  news.CreateDataSet();
  double t0 = Now();
  AppendNews(news, options.rows, options.seed);
  g.append_seconds = Now() - t0;

  const TableData& d = news.data();
  HeadlineMaker pick(options.seed + 1);
  g.probes.reserve(options.rows);
  for (size_t i = 0; i < options.rows; ++i) {
    g.probes.push_back((d.cell(pick.Below(static_cast<uint32_t>(options.rows)), 0)).int_value());
  }
  for (size_t r = 0; r < d.row_count(); ++r) {
    size_t n = d.TextOf(d.cell(r, 2)).size();
    g.text_bytes += n;
    g.shortest = std::min(g.shortest, n);
    g.longest = std::max(g.longest, n);
  }
  t0 = Now();
  news.Close();  // the program's own write at close
  g.first_save_seconds = Now() - t0;
  g.file_size = FileSize(path);
  return g;
}

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "table_bench: %s\n", what);
  std::exit(1);
}

size_t CountOf(std::string_view bytes, std::string_view what) {
  size_t n = 0;
  for (size_t at = bytes.find(what); at != std::string_view::npos; at = bytes.find(what, at + 1)) ++n;
  return n;
}

// --- One run ------------------------------------------------------------------

// A new file at `path` holding `bytes`, written with write(2) in large pieces
// and fsync-ed; its descriptor, still open.
int CreateAndSync(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Check(fd >= 0, "cannot create a yardstick's file");
  for (size_t at = 0; at < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + at, std::min<size_t>(bytes.size() - at, 1 << 24));
    Check(n > 0, "write failed");
    at += static_cast<size_t>(n);
  }
  Check(::fsync(fd) == 0, "fsync failed");
  return fd;
}

// What the disk itself takes for `bytes`: write(2) in large pieces, then fsync.
double WriteAndSync(const std::string& path, std::string_view bytes) {
  double t0 = Now();
  ::close(CreateAndSync(path, bytes));
  double seconds = Now() - t0;
  ::unlink(path.c_str());
  return seconds;
}

// The same bytes put in place of a file of as many bytes, as a save does it:
// written to a new file and fsync-ed, renamed over the old one, the directory
// fsync-ed, and the old file's blocks freed (on this disk that waits for the
// device to discard them). The old file's cached pages are dropped before the
// clock starts, as the save drops them while it serialises.
double ReplaceAndSync(const std::string& path, std::string_view bytes) {
  const std::string victim = path + ".victim";
  int fd = CreateAndSync(victim, bytes);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
  const std::string temp = path + ".new";
  double t0 = Now();
  ::close(CreateAndSync(temp, bytes));
  Check(::rename(temp.c_str(), victim.c_str()) == 0, "rename failed");
  std::string dir = path.substr(0, path.rfind('/'));
  int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ::fsync(d);
  ::close(d);
  double seconds = Now() - t0;
  ::unlink(victim.c_str());
  return seconds;
}

// One filter pass as a redraw makes it: filter set, rows counted and walked.
// The first pass of a run also learns the status codes; it is reported apart.
void Filter(Table& news, int run, Figures& f) {
  for (const char* filter : {"status='gelezen'", "status='ongelezen'"}) {
    news.SetFiltered(false);
    double t0 = Now();
    news.SetFilterText(filter);
    news.SetFiltered(true);
    size_t walked = 0;
    int count = news.RecordCount();
    for (news.First(); !news.Eof(); news.Next()) ++walked;
    double seconds = Now() - t0;
    Check(walked == static_cast<size_t>(count), "walk and count differ");
    (run == 0 && filter[8] == 'g' ? f.first_filter : f.filter).Add(seconds);
  }
}

// A refresh cycle's work on the loaded table: 200 new headlines located and
// stored, the new count, the new list built, the checkpoint appended to the
// journal. The network waits of a real cycle are not in it.
void Cycle(Table& news, int run, Figures& f) {
  store::Table counters("voorkeuren", store::layout::VoorkeurenFields());
  counters.CreateDataSet();
  store::Journals journals({&news});
  journals.Recover();
  HeadlineMaker maker(777 + run);
  double t0 = Now();
  news.SetFiltered(false);
  for (int i = 0; i < 200; ++i) {
    int32_t nr = 900000000 + run * 1000 + i;
    if (news.Locate("nr", nr)) continue;
    news.Append();
    news.SetField("nr", nr);
    news.SetField("cat", maker.NextCategory());
    news.SetField("onderwerp", maker.Next());
    news.SetField("status", "nieuw");
    news.Post();
    news.Commit();
  }
  news.SetFilterText("status='nieuw'");
  news.SetFiltered(true);
  Check(news.RecordCount() >= 200, "the new headlines are not counted");
  views::HeadlineList list = views::HeadlineList::Build(news, counters);
  journals.Checkpoint();
  f.cycle.Add(Now() - t0);
  f.cycle_bytes = FileSize(store::Journals::PathFor(news.file_name()));
  journals.Remove();
}

void RunOnce(int run, const std::string& path, const Generated& g, size_t rows, Figures& f) {
  double t0 = Now();
  std::string bytes = ReadWholeFile(path);
  f.read.Add(Now() - t0);
  Check(bytes.size() == g.file_size, "short read");

  {
    kranter::ByteBuffer copy(bytes);
    t0 = Now();
    TableData d = store::ReadPacket(std::move(copy));
    f.parse.Add(Now() - t0);
    Check(d.row_count() == rows, "ReadPacket lost rows");
  }
  {
    Table news("nieuws", NewsFields());
    news.SetFileName(path);
    t0 = Now();
    news.Open();
    f.open.Add(Now() - t0);
    Check(news.total_rows() == rows, "Open lost rows");
    if (run == 0) Check(news.ToPacket() == bytes, "writing the loaded table changed its bytes");

    t0 = Now();
    Check(news.Locate("nr", g.probes[0]), "first locate missed");
    f.first_locate.Add(Now() - t0);
    size_t hits = 0;
    t0 = Now();
    for (int32_t nr : g.probes) hits += news.Locate("nr", nr);
    f.locate.Add((Now() - t0) / static_cast<double>(g.probes.size()));
    Check(hits == g.probes.size(), "locate missed an existing nr");

    struct Counting : kranter::ByteSink {
      size_t written = 0;
      void Put(std::string_view block) override { written += block.size(); }
    } counting;
    t0 = Now();
    store::WritePacket(news.data(), counting);
    f.serialize.Add(Now() - t0);
    Check(counting.written == bytes.size(), "serialized size differs from the file");

    t0 = Now();
    news.Save();
    f.save.Add(Now() - t0);

    f.disk.Add(WriteAndSync(path + ".disk", bytes));
    f.replace.Add(ReplaceAndSync(path, bytes));
    Filter(news, run, f);
    Cycle(news, run, f);
    // The same table with the cycle's rows, saved beside the file.
    news.SetFileName(path + ".changed");
    t0 = Now();
    news.Save();
    f.save_changed.Add(Now() - t0);
    std::remove((path + ".changed").c_str());
  }
  // Letting go of a freshly loaded table, once after a save replaced its file
  // and once not: the difference is the old file's freeing.
  for (bool save : {true, false}) {
    std::optional<Table> held;
    held.emplace("nieuws", NewsFields());
    held->SetFileName(path);
    held->Open();
    if (save) held->Save();
    t0 = Now();
    held.reset();
    (save ? f.release_replaced : f.release_kept).Add(Now() - t0);
  }
  {
    // Program end after a session that edited a row (edited to the same
    // value, so that the file keeps its bytes for the next run).
    Table news("nieuws", NewsFields());
    news.SetFileName(path);
    news.Open();
    news.First();
    news.Edit();
    news.Post();
    t0 = Now();
    news.Close();
    f.close.Add(Now() - t0);
    Check(FileSize(path) == g.file_size, "closing changed the file's size");
  }
  struct PugiCase {
    unsigned options;
    Timings* timings;
  };
  for (PugiCase c :
       {PugiCase{pugi::parse_default, &f.pugi_default}, PugiCase{pugi::parse_minimal, &f.pugi_minimal}}) {
    std::string copy = bytes;
    pugi::xml_document doc;
    t0 = Now();
    pugi::xml_parse_result result = doc.load_buffer_inplace(copy.data(), copy.size(), c.options);
    c.timings->Add(Now() - t0);
    Check(result.status == pugi::status_ok, result.description());
  }
}

// --- Report ---------------------------------------------------------------------

void Line(const char* what, const Timings& t, size_t bytes) {
  if (bytes > 0) {
    std::printf("  %-40s %9.1f ms %9.1f ms %8.0f MB/s\n", what, t.min() * 1e3, t.cold() * 1e3,
                bytes / t.min() / kMB);
  } else {
    std::printf("  %-40s %9.1f ms %9.1f ms\n", what, t.min() * 1e3, t.cold() * 1e3);
  }
}

void Goal(const char* what, const char* figure, bool met) {
  std::printf("  %-52s %-26s %s\n", what, figure, met ? "MET" : "NOT MET");
}

int Run(const Options& options) {
  ScratchDir dir;
  const std::string path = dir.path() + "/Kranter_data2.xml";
  std::printf("table_bench: %zu rows, %d runs, data in %s\n", options.rows, options.runs, path.c_str());
  Generated g = Generate(options, path);
  std::string sample = ReadWholeFile(path);
  size_t high = 0;
  for (unsigned char c : sample) high += c >= 128;
  std::printf(
      "  file %.1f MB; headlines %zu..%zu bytes, mean %.1f; in the file: %zu bytes above "
      "127, %zu &amp;, %zu &quot;, %zu &apos;\n",
      g.file_size / kMB, g.shortest, g.longest, static_cast<double>(g.text_bytes) / options.rows, high,
      CountOf(sample, "&amp;"), CountOf(sample, "&quot;"), CountOf(sample, "&apos;"));
  sample = std::string();
  std::printf(
      "  generation: headline + Append, 4 x SetField, Post, Commit %.0f ns/row; first Close (write) %.0f "
      "ms\n\n",
      g.append_seconds / options.rows * 1e9, g.first_save_seconds * 1e3);

  // The fresh processes first: their figure is the first of each load step.
  Figures f;
  Fresh open = RunFresh(FreshStep::kOpen, path, options.rows);
  f.open.Add(open.seconds);
  f.parse.Add(RunFresh(FreshStep::kParse, path, options.rows).seconds);
  Fresh pugi_fresh = RunFresh(FreshStep::kPugixml, path, options.rows);
  f.pugi_default.Add(pugi_fresh.seconds);
  f.pugi_minimal.Add(RunFresh(FreshStep::kPugixmlMinimal, path, options.rows).seconds);

  bool evicted = EvictFromPageCache(path);
  for (int run = 0; run < options.runs; ++run) RunOnce(run, path, g, options.rows, f);

  const size_t size = g.file_size;
  std::printf("%-42s %12s %12s %13s\n", "", "min", "cold", "MB/s (min)");
  Line(evicted ? "file read (cold: page cache dropped)" : "file read (page cache not dropped)", f.read, size);
  Line("parse into rows (ReadPacket, in memory)", f.parse, size);
  Line("Table::Open (read + parse + bind)", f.open, size);
  Line("pugixml load_buffer_inplace, default", f.pugi_default, size);
  Line("pugixml load_buffer_inplace, minimal", f.pugi_minimal, size);
  Line("serialize only (WritePacket, no I/O)", f.serialize, size);
  Line("Table::Save (write + fsync + rename)", f.save, size);
  Line("write(2) + fsync of as many bytes", f.disk, size);
  Line("  the same, renamed over a file, it freed", f.replace, size);
  Line("Table::Save with 200 rows more", f.save_changed, size);
  Line("letting go of the table, its file replaced", f.release_replaced, 0);
  Line("letting go of the table, its file kept", f.release_kept, 0);
  std::printf("  %-40s %9.1f ms\n", "Table::Save + the old file freed", f.SaveWithFreeing() * 1e3);
  Line("Table::Close, a row edited (all freed)", f.close, size);
  Line("first status filter pass (learns codes)", f.first_filter, 0);
  Line("status filter pass (count + walk)", f.filter, 0);
  std::printf("  %-40s %9.1f ms %9.1f ms   journal %.1f KB\n", "cycle: 200 stored, list, checkpoint",
              f.cycle.min() * 1e3, f.cycle.cold() * 1e3, f.cycle_bytes / 1e3);
  Line("first Locate(\"nr\") (builds the index)", f.first_locate, 0);
  std::printf("  %-40s %9.1f ns %9.1f ns   (%zu random existing nr)\n", "Locate(\"nr\") per call",
              f.locate.min() * 1e9, f.locate.cold() * 1e9, g.probes.size());

  const double pugi_min = f.pugi_default.min();
  std::printf("\nratios (min / min; cold / cold)\n");
  auto ratio = [](const char* what, const Timings& t, double by_min, double by_cold) {
    std::printf("  %-48s %6.2f  (cold %.2f)\n", what, t.min() / by_min, t.cold() / by_cold);
  };
  const Timings& pd = f.pugi_default;
  ratio("ReadPacket / pugixml parse", f.parse, pd.min(), pd.cold());
  ratio("ReadPacket / pugixml parse_minimal", f.parse, f.pugi_minimal.min(), f.pugi_minimal.cold());
  ratio("Table::Open / pugixml parse", f.open, pd.min(), pd.cold());
  ratio("Table::Open / (file read + pugixml parse)", f.open, f.read.min() + pd.min(),
        f.read.min() + pd.cold());
  ratio("serialize / pugixml parse", f.serialize, pd.min(), pd.cold());
  ratio("Table::Save / pugixml parse", f.save, pd.min(), pd.cold());
  ratio("Table::Save / Table::Open (load)", f.save, f.open.min(), f.open.cold());
  ratio("Table::Save / write(2) + fsync", f.save, f.disk.min(), f.disk.cold());
  std::printf("  %-48s %6.2f\n", "Table::Save + old file freed / Table::Open",
              f.SaveWithFreeing() / f.open.min());
  std::printf("  %-48s %6.2f\n", "Table::Save + old file freed / write(2) + fsync",
              f.SaveWithFreeing() / f.disk.min());
  std::printf("  %-48s %6.2f\n", "  the same / write(2) + fsync + rename, freed",
              f.SaveWithFreeing() / f.replace.min());
  ratio("Table::Save, 200 rows more / write(2) + fsync", f.save_changed, f.disk.min(), f.disk.cold());
  ratio("Table::Close (the save at program end) / Open", f.close, f.open.min(), f.open.cold());
  ratio("Table::Close / write(2) + fsync", f.close, f.disk.min(), f.disk.cold());
  ratio("  the same / write(2) + fsync + rename, freed", f.close, f.replace.min(), f.replace.cold());

  auto multiple = [&](const Fresh& p) { return static_cast<double>(p.peak) / size; };
  std::printf("\npeak memory (VmHWM of a fresh process; file %.1f MB)\n", size / kMB);
  std::printf("  %-40s %8.1f MB = %.2f x file (process start %.1f MB)\n", "Table::Open", open.peak / kMB,
              multiple(open), open.start / kMB);
  std::printf("  %-40s %8.1f MB = %.2f x file (process start %.1f MB)\n", "pugixml read + parse in place",
              pugi_fresh.peak / kMB, multiple(pugi_fresh), pugi_fresh.start / kMB);

  char figure[64];
  std::printf("\ngoals\n");
  std::snprintf(figure, sizeof figure, "ratio %.2f", f.parse.min() / pugi_min);
  Goal("load into rows no slower than pugixml parse (min)", figure, f.parse.min() <= pugi_min);
  std::snprintf(figure, sizeof figure, "ratio %.2f", f.parse.cold() / pd.cold());
  Goal("  the same, cold (each in a fresh process)", figure, f.parse.cold() <= pd.cold());
  std::snprintf(figure, sizeof figure, "ratio %.2f", f.open.min() / pugi_min);
  Goal("  stricter: Table::Open, file read included (min)", figure, f.open.min() <= pugi_min);
  std::snprintf(figure, sizeof figure, "%.0f ms vs %.0f ms", f.serialize.min() * 1e3, pugi_min * 1e3);
  Goal("serialize at least as fast as pugixml parse", figure, f.serialize.min() <= pugi_min);
  std::snprintf(figure, sizeof figure, "%.0f ms vs %.0f ms", f.save.min() * 1e3, pugi_min * 1e3);
  Goal("Table::Save (with fsync) as fast as pugixml parse", figure, f.save.min() <= pugi_min);
  // The save goals take the save at program end, Table::Close, with the
  // freeing of the rows and of the old file counted in.
  const double save = f.close.min();
  std::snprintf(figure, sizeof figure, "ratio %.2f", save / f.open.min());
  Goal("save at program end no slower than load (min)", figure, save <= f.open.min());
  // Against write(2) + fsync of as many bytes, and like with like: the same
  // bytes put in place of a file of as many bytes, whose blocks are freed.
  std::snprintf(figure, sizeof figure, "ratio %.2f (Table::Save alone %.2f)", save / f.disk.min(),
                f.save.min() / f.disk.min());
  Goal("save at program end within 1.3 x write(2) + fsync", figure, save <= 1.3 * f.disk.min());
  std::snprintf(figure, sizeof figure, "ratio %.2f", save / f.replace.min());
  Goal("  and within 1.3 x the disk replacing a file", figure, save <= 1.3 * f.replace.min());
  std::snprintf(figure, sizeof figure, "%.2f ms", f.filter.min() * 1e3);
  Goal("a filter pass under 5 ms", figure, f.filter.min() < 5e-3);
  std::snprintf(figure, sizeof figure, "%.1f KB, %.1f ms", f.cycle_bytes / 1e3, f.cycle.min() * 1e3);
  Goal("a cycle of 200 headlines: < 1 MB written, < 50 ms", figure,
       f.cycle_bytes < 1000000 && f.cycle.min() < 0.05);
  std::snprintf(figure, sizeof figure, "%.2f x", multiple(open));
  Goal("load peak memory under 2.5 x file size", figure, multiple(open) < kPeakGoal);
  std::snprintf(figure, sizeof figure, "%.0f ns (goal < %.0f ns)", f.locate.min() * 1e9, kLocateGoalNs);
  Goal("locate well under a microsecond", figure, f.locate.min() * 1e9 < kLocateGoalNs);
  return 0;
}

}  // namespace
}  // namespace kranter::bench

int main(int argc, char** argv) {
  using namespace kranter::bench;
  kranter::acquire::CategoryNames.Fill();
  if (argc == 4 && std::strcmp(argv[1], "--fresh") == 0) return FreshChild(argv[2], argv[3]);
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rows") == 0) {
      options.rows = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (std::strcmp(argv[i], "--runs") == 0) {
      options.runs = std::atoi(argv[i + 1]);
    } else {
      std::fprintf(stderr, "usage: table_bench [--rows N] [--runs N]\n");
      return 2;
    }
  }
  if (options.rows == 0 || options.runs < 1) {
    std::fprintf(stderr, "table_bench: --rows and --runs must be at least 1\n");
    return 2;
  }
  try {
    return Run(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "table_bench: %s\n", e.what());
    return 1;
  }
}
