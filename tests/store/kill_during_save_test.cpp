// A run killed at a random moment of its final save, then a start as the
// program makes it (stale temporaries removed, files read ahead on a thread,
// tables opened, journals replayed): the start must neither crash nor lose a
// row. KRANTER_KILL_TRIALS sets the number of trials (default 6); the test
// command runs the default, a search for a rare fault runs hundreds, under
// AddressSanitizer.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/file_ops.h"
#include "store/journal.h"
#include "store/layouts.h"
#include "store/table.h"
#include "test_support/table_rows.h"
#include "test_support/temp_dir.h"

namespace kranter::store {
namespace {

namespace fs = std::filesystem;
using test_support::AddCounter;
using test_support::AddNews;

constexpr int32_t kRows = 300000;

struct ProgramRun {
  Table news{"nieuws", layout::NieuwsFields()};
  Table counts{"voorkeuren", layout::VoorkeurenFields()};
  Journals journals{{&news, &counts}};

  explicit ProgramRun(const std::string& dir) {
    const std::string paths[] = {dir + "/Kranter_data2.xml", dir + "/Kranter_pref.xml"};
    for (const std::string& path : paths) {
      RemoveStaleTemporaries(path);
      RemoveStaleTemporaries(Journals::PathFor(path));
    }
    ReadAhead ahead({paths[0], paths[1]});
    for (auto [table, path] : {std::pair{&news, paths[0]}, std::pair{&counts, paths[1]}}) {
      table->SetFileName(path);
      if (!fs::exists(path)) table->CreateDataSet();
      table->Open(&ahead);
    }
    journals.Recover();
  }
  /// A cycle's worth of changes: a headline read, one stored, a counter raised.
  void Cycle(int32_t nr) {
    news.SetFiltered(false);
    if (news.Locate(layout::kNr, nr - kRows)) {
      news.Edit();
      news.SetField(layout::kStatus, "gelezen");
      news.Post();
      news.Commit();
    }
    AddNews(news, nr, nr % 50, "kop & nummer " + std::to_string(nr), "nieuw");
    counts.First();
    counts.Edit();
    counts.SetField(layout::kAantal, counts.FieldByName(layout::kAantal).AsInt() + 1);
    counts.Post();
    counts.Commit();
  }
  void End() {
    news.Close();
    journals.Remove(news);
    counts.Close();
    journals.Remove(counts);
  }
  std::string State() { return news.ToPacket() + counts.ToPacket(); }
};

int Trials() {
  const char* text = std::getenv("KRANTER_KILL_TRIALS");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 6;
}

TEST(KillDuringSaveTest, AStartAfterAKillAnywhereInTheFinalSaveHasEveryRow) {
  test_support::TempDir dir;
  {
    ProgramRun first(dir.path());
    for (int32_t nr = 1; nr <= kRows; ++nr)
      AddNews(first.news, nr, nr % 50, "kop & " + std::to_string(nr), "nieuw");
    AddCounter(first.counts, 1, 0, 0);
    first.End();
  }
  std::mt19937 random(12345);
  std::chrono::microseconds save_time{0};
  for (int trial = 0, trials = Trials(); trial < trials; ++trial) {
    const int32_t nr = kRows + 1 + trial;
    std::string expected;
    {
      // What the run will hold when it is killed, worked out without a kill.
      ProgramRun model(dir.path());
      model.Cycle(nr);
      expected = model.State();
    }
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      ProgramRun run(dir.path());
      run.Cycle(nr);
      run.journals.Checkpoint();
      (void)!::write(ready[1], "s", 1);
      auto t0 = std::chrono::steady_clock::now();
      run.End();
      auto took =
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
      int64_t us = took.count();
      (void)!::write(ready[1], &us, sizeof us);
      ::_exit(0);
    }
    ::close(ready[1]);
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    // Somewhere in the save, or just after it, as measured by the runs that ended.
    const int64_t span = save_time.count() > 0 ? save_time.count() * 3 / 2 : 200000;
    std::this_thread::sleep_for(std::chrono::microseconds(random() % span));
    ::kill(child, SIGKILL);
    int64_t us = 0;
    if (::read(ready[0], &us, sizeof us) == sizeof us) save_time = std::chrono::microseconds(us);
    ::close(ready[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ProgramRun next(dir.path());
    ASSERT_EQ(next.State(), expected) << "trial " << trial;
    next.End();
  }
}

}  // namespace
}  // namespace kranter::store
