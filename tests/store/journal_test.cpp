#include "store/journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "base/crc32.h"
#include "base/error.h"
#include "store/layouts.h"
#include "test_support/files.h"
#include "test_support/table_rows.h"
#include "test_support/temp_dir.h"

namespace kranter::store {
namespace {

using test_support::ReadFile;
using test_support::WriteFile;

namespace fs = std::filesystem;

/// The rows of a table as text, one per row, in row order.
std::vector<std::string> Dump(Table& t) {
  t.SetFiltered(false);
  std::vector<std::string> rows;
  for (t.First(); !t.Eof(); t.Next()) {
    std::string row;
    for (const FieldInfo& f : t.data().fields) {
      Value v = t.FieldByName(f.name);
      row += v.is_null() ? "-" : v.is_int() ? std::to_string(v.AsInt()) : "'" + v.AsText() + "'";
      row += ' ';
    }
    rows.push_back(row);
  }
  return rows;
}

/// Two tables of one group, as the program keeps `nieuws` and `voorkeuren`.
struct Group {
  Table news{"nieuws", layout::NieuwsFields()};
  Table counts{"voorkeuren", {{"cat", FieldType::kInteger}, {"aantal", FieldType::kInteger}}};
  std::vector<std::string> reports;
  Journals journals;

  Group(const std::string& dir, FileOps* ops = &FileOps::System())
      : journals({&news, &counts}, ops, [this](const std::string& line) { reports.push_back(line); }) {
    for (auto [t, name] : {std::pair{&news, "/Kranter_data2.xml"}, std::pair{&counts, "/Kranter_pref.xml"}}) {
      std::string path = dir + name;
      t->SetFileName(path);
      if (!fs::exists(path)) t->CreateDataSet();
      t->Open();
    }
    journals.Recover();
  }

  /// Cycle `c`: two headlines stored, one earlier headline read, the counter of
  /// the category raised; then the checkpoint.
  void Cycle(int c) {
    for (int k = 0; k < 2; ++k)
      test_support::AddNews(news, c * 10 + k, c % 3, "kop \"" + std::to_string(c) + "\" & co", "nieuw");
    news.SetFiltered(false);
    if (news.Locate("nr", (c - 1) * 10)) {
      news.Edit();
      news.SetField("status", "gelezen");
      news.Post();
      news.Commit();
    }
    if (!counts.Locate("cat", c % 3)) {
      counts.Append();
      counts.SetField("cat", c % 3);
      counts.SetField("aantal", 0);
      counts.Post();
    }
    counts.Edit();
    counts.SetField("aantal", counts.FieldByName("aantal").AsInt() + 2);
    counts.Post();
    counts.Commit();
    journals.Checkpoint();
  }

  std::vector<std::string> State() {
    std::vector<std::string> all = Dump(news);
    all.push_back("|");
    for (const std::string& row : Dump(counts)) all.push_back(row);
    return all;
  }
  std::vector<std::string> NewsState() { return Dump(news); }
  std::vector<std::string> CountsState() { return Dump(counts); }

  /// Program end: each file written, then its journal goes.
  void End() {
    news.Close();
    journals.Remove(news);
    counts.Close();
    journals.Remove(counts);
  }

  /// The reports joined, for a look in a failure's output and a search.
  std::string Reports() const {
    std::string all;
    for (const std::string& line : reports) all += line + "\n";
    return all;
  }
};

/// The headlines after `cycles` cycles, and apart the counters after
/// `count_cycles`, worked out by groups that are never killed.
std::vector<std::string> StateAfter(int first_cycles, int cycles, int count_cycles);

/// The state after `cycles` cycles, worked out by a group that is never killed.
std::vector<std::string> StateAfter(int first_cycles, int cycles) {
  test_support::TempDir dir;
  Group g(dir.path());
  for (int c = 1; c <= first_cycles; ++c) g.Cycle(c);
  g.End();
  Group h(dir.path());
  for (int c = first_cycles + 1; c <= cycles; ++c) h.Cycle(c);
  return h.State();
}

std::vector<std::string> NewsAfter(int cycles) {
  std::vector<std::string> s = StateAfter(3, cycles);
  s.erase(std::find(s.begin(), s.end(), "|"), s.end());
  return s;
}

std::vector<std::string> CountsAfter(int cycles) {
  std::vector<std::string> s = StateAfter(3, cycles);
  return {std::find(s.begin(), s.end(), "|") + 1, s.end()};
}

std::vector<std::string> StateAfter(int first_cycles, int cycles, int count_cycles) {
  std::vector<std::string> news = StateAfter(first_cycles, cycles);
  std::vector<std::string> counts = StateAfter(first_cycles, count_cycles);
  news.erase(std::find(news.begin(), news.end(), "|"), news.end());
  news.insert(news.end(), std::find(counts.begin(), counts.end(), "|"), counts.end());
  return news;
}

/// Kills its own process with SIGKILL at the k-th file operation: before it,
/// or, for a write, after writing half of the bytes.
class KillingOps : public FileOps {
 public:
  explicit KillingOps(int kill_at) : kill_at_(kill_at) {}
  int Open(const std::string& p, int f, mode_t m) override {
    Step();
    return System().Open(p, f, m);
  }
  ssize_t Write(int fd, const void* d, size_t n) override {
    if (++calls_ == kill_at_) {
      System().Write(fd, d, n / 2);
      ::kill(::getpid(), SIGKILL);
    }
    return System().Write(fd, d, n);
  }
  int Fsync(int fd) override {
    Step();
    return System().Fsync(fd);
  }
  int Close(int fd) override {
    Step();
    return System().Close(fd);
  }
  int Rename(const std::string& a, const std::string& b) override {
    Step();
    return System().Rename(a, b);
  }
  int Unlink(const std::string& p) override {
    Step();
    return System().Unlink(p);
  }

 private:
  void Step() {
    if (++calls_ == kill_at_) ::kill(::getpid(), SIGKILL);
  }
  int kill_at_;
  int calls_ = 0;
};

/// Runs `work` in a child process with file operations that kill it at the
/// k-th. `done` is called by the child after each step it completed; the
/// result is that count, or -1 when the child was not killed.
int RunKilledAt(int k, const std::function<void(FileOps*, const std::function<void()>& done)>& work) {
  int fds[2];
  if (::pipe(fds) != 0) return -2;
  pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    KillingOps ops(k);
    try {
      work(&ops, [&] { (void)!::write(fds[1], "x", 1); });
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  int steps = 0;
  char c;
  while (::read(fds[0], &c, 1) == 1) ++steps;
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) ADD_FAILURE() << "the child failed at op " << k;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? steps : -1;
}

void FirstRun(const std::string& dir) {
  Group first(dir);
  for (int c = 1; c <= 3; ++c) first.Cycle(c);
  first.End();
}

// Three cycles in one run that ends in order; a second run of two more cycles
// is killed at every file operation of its checkpoints in turn, or of its end.
// The next start has every cycle whose checkpoint returned, and each table has
// the cycle being checkpointed or not (the headlines, written first, may have
// it while the counters do not), and keeps that through its own end.
TEST(JournalTest, AKillAtAnyStepLosesNoCompletedCycle) {
  for (bool during_end : {false, true}) {
    for (int k = 1;; ++k) {
      test_support::TempDir dir;
      FirstRun(dir.path());
      int completed = RunKilledAt(k, [&](FileOps* ops, const std::function<void()>& done) {
        Group g(dir.path(), ops);
        g.Cycle(4);
        done();
        g.Cycle(5);
        done();
        if (!during_end) ::kill(::getpid(), SIGKILL);  // the run never ends in order
        g.End();
      });
      const std::string at =
          std::string(during_end ? "end" : "cycles") + ", killed at op " + std::to_string(k);
      Group next(dir.path());
      std::vector<std::string> state = next.State();
      if (completed < 0 || completed == 2) {
        ASSERT_EQ(state, StateAfter(3, 5)) << at;
      } else {
        // The checkpoint under way when the kill came may have reached the
        // headlines' journal, and then the counters' too.
        const int c = 3 + completed;
        ASSERT_TRUE(state == StateAfter(3, c) || state == StateAfter(3, c + 1, c) ||
                    state == StateAfter(3, c + 1))
            << at << "\n"
            << next.Reports();
      }
      next.End();
      ASSERT_EQ(Group(dir.path()).State(), state) << at;
      if (completed < 0 || (!during_end && completed == 2)) break;
    }
  }
}

/// Where each record of a journal starts.
std::vector<size_t> RecordStarts(const std::string& journal) {
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, journal.data() + at, 4);
    return v;
  };
  std::vector<size_t> starts;
  for (size_t at = 16 + u32(12) + 4; at + 9 <= journal.size(); at += 9 + u32(at)) starts.push_back(at);
  return starts;
}

std::string RecordOf(char type, const std::string& body) {
  std::string typed = type + body;
  uint32_t length = static_cast<uint32_t>(body.size()), crc = Crc32(typed);
  std::string record(8, '\0');
  std::memcpy(record.data(), &length, 4);
  std::memcpy(record.data() + 4, &crc, 4);
  return record + typed;
}

// True when a file whose name starts with `prefix` lies in `dir`.
bool KeptAside(const std::string& dir, const std::string& prefix) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// A first run of three cycles, then a crashed run that left cycles 4 and 5 in
// the journals.
void CrashedAfterTwoCycles(const std::string& dir) {
  FirstRun(dir);
  Group crashed(dir);
  crashed.Cycle(4);
  crashed.Cycle(5);
}

// The headlines' journal is damaged in one way or another: every whole record
// that fits is applied, also past the damage, the counters' whole journal is
// applied all the same, and what was not applied is reported and kept.
TEST(DamagedJournalTest, EveryWholeRecordComesBackAndTheRestIsReportedAndKept) {
  const std::string name = "/Kranter_data2.xml.journal";
  using Damage = std::function<std::string(const std::string& whole)>;
  auto record = [](const std::string& whole, size_t i) { return RecordStarts(whole).at(i); };
  enum Kept { kNothing, kDamaged, kApart };
  struct Case {
    const char* name;
    Damage damage;
    std::vector<std::string> news;  // the headlines that come back
    Kept kept;
    const char* report;  // in the report, or "" for none
  };
  auto news_after = NewsAfter;
  // Cycle 4's record lost: cycle 5's headlines follow on at the end; its
  // reading of headline 40, which never came back, is passed over.
  std::vector<std::string> without_4 = news_after(3);
  without_4.push_back("50 2 'kop \"5\" & co' 'nieuw' ");
  without_4.push_back("51 2 'kop \"5\" & co' 'nieuw' ");
  const Case cases[] = {
      {"as written", [](const std::string& w) { return w; }, news_after(5), kNothing, ""},
      {"torn last record", [](const std::string& w) { return w.substr(0, w.size() - 5); }, news_after(4),
       kNothing, "onvolledig laatste controlepunt"},
      {"cut after a whole record", [&](const std::string& w) { return w.substr(0, record(w, 1)); },
       news_after(4), kNothing, ""},
      {"flipped byte in the last record",
       [](std::string w) {
         w[w.size() - 3] ^= 0x20;
         return w;
       },
       news_after(4), kDamaged, "1 controlepunt ("},
      {"flipped byte in the first record",
       [&](std::string w) {
         w[record(w, 1) - 3] ^= 0x20;
         return w;
       },
       without_4, kDamaged, "1 rijen overgeslagen"},
      {"length of the first record damaged",
       [&](std::string w) {
         w[record(w, 0) + 2] ^= 0x10;
         return w;
       },
       without_4, kDamaged, "beschadigd of niet passend"},
      {"unknown record before the last",
       [&](std::string w) { return w.insert(record(w, 1), RecordOf('Z', "iets nieuws")); }, news_after(5),
       kDamaged, "1 controlepunt ("},
      {"flipped byte in the header",
       [](std::string w) {
         w[20] ^= 0x01;
         return w;
       },
       news_after(3), kApart, "is onleesbaar"},
      {"cut inside the header", [](const std::string& w) { return w.substr(0, 30); }, news_after(3), kApart,
       "is onleesbaar"},
      {"of the earlier format",
       [](std::string w) {
         w[8] = 1;
         return w;
       },
       news_after(3), kApart, "andere versie"},
      {"empty", [](const std::string&) { return std::string(); }, news_after(3), kApart, "is onleesbaar"}};
  for (const Case& c : cases) {
    test_support::TempDir dir;
    CrashedAfterTwoCycles(dir.path());
    const std::string whole = ReadFile(dir.path() + name);
    ASSERT_EQ(RecordStarts(whole).size(), 2u);
    WriteFile(dir.path() + name, c.damage(whole));
    Group g(dir.path());
    EXPECT_EQ(g.NewsState(), c.news) << c.name << "\n" << g.Reports();
    // The counters' journal is whole: both cycles come back.
    EXPECT_EQ(g.CountsState(), CountsAfter(5)) << c.name;
    if (*c.report == '\0') {
      EXPECT_TRUE(g.reports.empty()) << c.name << "\n" << g.Reports();
    } else {
      EXPECT_NE(g.Reports().find(c.report), std::string::npos) << c.name << "\n" << g.Reports();
    }
    EXPECT_EQ(KeptAside(dir.path(), "Kranter_data2.xml.journal.beschadigd-"), c.kept == kDamaged) << c.name;
    EXPECT_EQ(KeptAside(dir.path(), "Kranter_data2.xml.journal.apart-"), c.kept == kApart) << c.name;
    // The next checkpoint leaves journals that read back whole, with no report.
    g.Cycle(6);
    Group again(dir.path());
    EXPECT_EQ(again.State(), g.State()) << c.name;
    EXPECT_TRUE(again.reports.empty()) << c.name << "\n" << again.Reports();
    g.End();
    EXPECT_FALSE(fs::exists(dir.path() + name)) << c.name;
  }
}

// The headlines come back without the counters' journal; the counters lag,
// and the start says so.
TEST(DamagedJournalTest, HeadlinesComeBackWhenTheCountersJournalIsGone) {
  test_support::TempDir dir;
  CrashedAfterTwoCycles(dir.path());
  fs::remove(dir.path() + "/Kranter_pref.xml.journal");
  Group g(dir.path());
  EXPECT_EQ(g.State(), StateAfter(3, 5, 3));
  EXPECT_NE(g.Reports().find("Kranter_pref.xml.journal mist 2 controlepunten"), std::string::npos)
      << g.Reports();
}

// A journal belongs to its data file's bytes, not to where they lie: a folder
// copied, moved or restored after a crash replays its journals.
TEST(MovedJournalTest, ACopiedOrMovedFolderReplaysItsJournals) {
  struct Case {
    const char* name;
    const char* command;  // %s: from, %t: to
  };
  const Case cases[] = {
      {"cp -r", "cp -r %s %t"},
      {"cp -a", "cp -a %s %t"},
      {"rsync -r (times not kept)", "rsync -r %s/ %t"},
      {"tar", "mkdir %t && tar -C %s -cf - . | tar -C %t -xf -"},
      {"mv to another file system", "mv %s %t"},
      {"copied file by file, journals first",
       "mkdir %t && cp %s/*.journal %t/ && sleep 0.01 && cp %s/*.xml %t/"},
  };
  for (const Case& c : cases) {
    test_support::TempDir from_dir;
    const std::string from = from_dir.path() + "/data";
    fs::create_directory(from);
    CrashedAfterTwoCycles(from);
    test_support::TempDir shm_dir;  // /dev/shm is another file system than the temporary directory
    std::string to_parent = std::string(c.name).rfind("mv", 0) == 0 ? "/dev/shm" : shm_dir.path();
    const std::string to = to_parent + "/kranter-moved-" + std::to_string(::getpid());
    fs::remove_all(to);
    std::string command = c.command;
    for (size_t at; (at = command.find("%s")) != std::string::npos;) command.replace(at, 2, from);
    for (size_t at; (at = command.find("%t")) != std::string::npos;) command.replace(at, 2, to);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    {
      Group g(to);
      EXPECT_EQ(g.State(), StateAfter(3, 5)) << c.name << "\n" << g.Reports();
      EXPECT_TRUE(g.reports.empty()) << c.name << "\n" << g.Reports();
      g.End();
    }
    EXPECT_EQ(Group(to).State(), StateAfter(3, 5)) << c.name;
    EXPECT_FALSE(fs::exists(to + "/Kranter_data2.xml.journal")) << c.name;
    fs::remove_all(to);
  }
}

// The peak memory a child process adds while it runs `work`, in bytes.
long PeakGrowthOf(const std::function<void()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    auto kb = [](const char* key) {
      std::ifstream status("/proc/self/status");
      for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
      }
      return 0L;
    };
    long before = kb("VmRSS:");
    work();
    long growth = (kb("VmHWM:") - before) * 1024;
    (void)!::write(fds[1], &growth, sizeof growth);
    ::_exit(0);
  }
  ::close(fds[1]);
  long growth = -1;
  if (::read(fds[0], &growth, sizeof growth) != sizeof growth) growth = -1;
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? growth : -1;
}

// A large journal that is garbage, from its first byte or after a whole
// header, is refused or passed over without being read whole.
TEST(DamagedJournalTest, AGarbageJournalIsReadInBoundedMemory) {
  constexpr size_t kGarbage = size_t{64} << 20;
  for (bool whole_header : {false, true}) {
    test_support::TempDir dir;
    CrashedAfterTwoCycles(dir.path());
    const std::string path = dir.path() + "/Kranter_data2.xml.journal";
    std::string head = whole_header ? ReadFile(path).substr(0, RecordStarts(ReadFile(path)).at(0)) : "";
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << head;
      std::mt19937_64 random(7);
      std::string block(1 << 16, '\0');
      for (size_t done = 0; done < kGarbage; done += block.size()) {
        for (char& ch : block) ch = static_cast<char>(random());
        out << block;
      }
    }
    const std::vector<std::string> expected = NewsAfter(3);
    const char* report = whole_header ? "(67108864 bytes) beschadigd" : "(67108864 bytes) is onleesbaar";
    long growth = PeakGrowthOf([&] {
      Group g(dir.path());
      if (g.NewsState() != expected || g.Reports().find(report) == std::string::npos) ::_exit(3);
    });
    EXPECT_GE(growth, 0) << "the wrong rows, or no report";
    EXPECT_LT(growth, long{16} << 20) << "whole header " << whole_header;
  }
}

TEST(DamagedJournalTest, AJournalOfAReplacedDataFileIsNotAppliedButKept) {
  test_support::TempDir dir;
  FirstRun(dir.path());
  {
    Group crashed(dir.path());
    crashed.Cycle(4);
  }
  // Another program rewrote the headlines file since the journal began.
  std::string file = dir.path() + "/Kranter_data2.xml";
  std::string bytes = ReadFile(file);
  bytes.insert(bytes.find("<ROWDATA>") + 9,
               "<ROW nr=\"999\" cat=\"1\" onderwerp=\"anders\" status=\"nieuw\"/>");
  WriteFile(file, bytes);
  Group g(dir.path());
  std::vector<std::string> news = Dump(g.news);
  ASSERT_EQ(news.size(), 7u);  // the six of the first run and the other program's
  EXPECT_EQ(news[0], "999 1 'anders' 'nieuw' ");
  EXPECT_NE(g.Reports().find("hoort niet bij deze Kranter_data2.xml"), std::string::npos) << g.Reports();
  EXPECT_TRUE(KeptAside(dir.path(), "Kranter_data2.xml.journal.apart-"));
}

TEST(JournalFailureTest, AJournalThatCannotBeWrittenLosesNothingTheFilesHeld) {
  test_support::TempDir dir;
  {
    Group first(dir.path());
    first.Cycle(1);
    first.End();
  }
  const std::string before = ReadFile(dir.path() + "/Kranter_data2.xml");
  class NoSpace : public FileOps {
   public:
    int Open(const std::string& p, int f, mode_t m) override { return System().Open(p, f, m); }
    ssize_t Write(int, const void*, size_t) override {
      errno = ENOSPC;
      return -1;
    }
    int Fsync(int fd) override { return System().Fsync(fd); }
    int Close(int fd) override { return System().Close(fd); }
    int Rename(const std::string& a, const std::string& b) override { return System().Rename(a, b); }
    int Unlink(const std::string& p) override { return System().Unlink(p); }
  } full;
  Group g(dir.path(), &full);
  EXPECT_THROW(g.Cycle(2), KranterError);
  EXPECT_EQ(ReadFile(dir.path() + "/Kranter_data2.xml"), before);
  EXPECT_EQ(Group(dir.path()).State(), StateAfter(1, 1));
  // The changes stay in memory and go with the program end's save.
  g.End();
  EXPECT_EQ(Group(dir.path()).State(), StateAfter(1, 2));
}

}  // namespace
}  // namespace kranter::store

namespace kranter::store {
namespace {

TEST(JournalFormatTest, ChecksumIsTheIeeeCrc32) {
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);  // the standard check value
  EXPECT_EQ(Crc32(""), 0u);
  EXPECT_EQ(Journals::PathFor("/data/dir/Kranter_data2.xml"), "/data/dir/Kranter_data2.xml.journal");
}

}  // namespace
}  // namespace kranter::store
