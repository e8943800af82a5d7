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

#include "store/error.h"
#include "store/layouts.h"
#include "test_support/table_rows.h"
#include "test_support/temp_dir.h"

namespace kranter::store {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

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
  Journals journals;

  Group(const std::string& dir, FileOps* ops = &FileOps::System()) : journals({&news, &counts}, ops) {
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

  /// Program end: both files written, then the journals go.
  void End() {
    news.Close();
    counts.Close();
    journals.Remove();
  }
};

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
// The next start has every cycle whose checkpoint returned, the cycle being
// checkpointed in both tables or in neither, and keeps it through its own end.
TEST(JournalTest, AKillAtAnyStepLosesNoCompletedCycle) {
  const std::vector<std::vector<std::string>> after = {StateAfter(3, 3), StateAfter(3, 4), StateAfter(3, 5)};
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
        ASSERT_EQ(state, after[2]) << at;
      } else {
        // The checkpoint under way when the kill came may have reached the disk.
        ASSERT_TRUE(state == after[completed] || state == after[completed + 1]) << at;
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

// After a first run of three cycles, a crashed run left cycles 4 and 5 in the
// journals; the headlines' journal is then damaged in one way or another.
TEST(DamagedJournalTest, EverythingBeforeTheDamageComesBackAndNoHalfCycle) {
  const std::string name = "/Kranter_data2.xml.journal";
  using Damage = std::function<std::string(const std::string& whole)>;
  auto last_record = [](const std::string& whole) { return RecordStarts(whole).at(1); };
  struct Case {
    const char* name;
    Damage damage;
    int cycles;  // of the crashed run's two that come back
  };
  const Case cases[] = {
      {"as written", [](const std::string& w) { return w; }, 2},
      {"torn last record", [](const std::string& w) { return w.substr(0, w.size() - 5); }, 1},
      {"cut after a whole record", [&](const std::string& w) { return w.substr(0, last_record(w)); }, 1},
      {"flipped byte in the last record",
       [](std::string w) {
         w[w.size() - 3] ^= 0x20;
         return w;
       },
       1},
      {"unknown record before the last",
       [&](std::string w) { return w.insert(last_record(w), RecordOf('Z', "iets nieuws")); }, 1},
      {"flipped byte in the header",
       [](std::string w) {
         w[20] ^= 0x01;
         return w;
       },
       0},
      {"cut inside the header", [](const std::string& w) { return w.substr(0, 30); }, 0},
      {"empty", [](const std::string&) { return std::string(); }, 0}};
  for (const Case& c : cases) {
    test_support::TempDir dir;
    FirstRun(dir.path());
    {
      Group crashed(dir.path());
      crashed.Cycle(4);
      crashed.Cycle(5);
    }
    const std::string whole = ReadFile(dir.path() + name);
    ASSERT_EQ(RecordStarts(whole).size(), 2u);
    WriteFile(dir.path() + name, c.damage(whole));
    Group g(dir.path());
    // The counters' journal is whole, but a cycle that the headlines lost is
    // not applied to the counters either.
    ASSERT_EQ(g.State(), StateAfter(3, 3 + c.cycles)) << c.name;
    // The next checkpoint leaves journals that read back whole.
    g.Cycle(6);
    EXPECT_EQ(Group(dir.path()).State(), g.State()) << c.name;
    g.End();
    EXPECT_FALSE(fs::exists(dir.path() + name)) << c.name;
  }
}

TEST(DamagedJournalTest, AJournalOfAReplacedDataFileIsNotApplied) {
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
