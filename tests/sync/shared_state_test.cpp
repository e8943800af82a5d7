// The merge of shared events and the reading of a peer's log bytes. The merge
// is checked against every order of arrival of each case's events, with a
// repeat of the whole list thrown in, against an answer worked out by hand.

#include "sync/shared_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "store/journal.h"
#include "sync/shared_log.h"

namespace kranter::sync {
namespace {

// Three installation ids; kB compares higher than kA, which the equal-clock merge case relies on
// to pick a winner.
constexpr uint64_t kA = 0xA, kB = 0xB, kC = 0xC;
using S = ShareStatus;

// Builds a headline record, always for key 7. The stamp (time, origin) names this version of the
// headline. The restart flag marks a store of unchanged text that must still begin its status
// over, as the "stored again" case checks.
ShareRecord Stored(uint64_t time, uint64_t origin, int32_t cat, std::string text, S status,
                   bool restart = false) {
  ShareRecord r;
  r.type = ShareRecord::Type::kHeadline;
  r.key = 7;
  r.cat = cat;
  r.text = std::move(text);
  r.status = status;
  r.restart = restart;
  r.stamp = {time, origin};
  return r;
}

// The stamp here is the version the status belongs to, not when the status changed. A status for a
// version that has lost, such as (10, kA) once (20, kB) is in, must not show.
ShareRecord Reached(uint64_t version_time, uint64_t version_origin, S status) {
  ShareRecord r;
  r.type = ShareRecord::Type::kStatus;
  r.key = 7;
  r.status = status;
  r.stamp = {version_time, version_origin};
  return r;
}

// For ticks the key is the category, so ticks on different categories never compete.
ShareRecord Tick(int32_t cat, bool unticked, uint64_t time, uint64_t origin) {
  ShareRecord r;
  r.type = ShareRecord::Type::kTick;
  r.key = cat;
  r.unticked = unticked;
  r.stamp = {time, origin};
  return r;
}

// One scenario: its events and the cat, text and status that key 7 must end with, whatever the
// arrival order.
struct MergeCase {
  const char* name;
  std::vector<ShareRecord> events;
  int32_t cat;
  const char* text;
  S status;
};

// Each case is merged fresh for every permutation of its events, so the result may never depend on
// arrival order.
TEST(SharedStateTest, EveryOrderOfArrivalGivesTheRuleResult) {
  const std::vector<MergeCase> cases = {
      {"same headline stored on two computers: reading wins",
       {Stored(10, kA, 5, "Kabinet valt", S::kNieuw), Stored(12, kB, 5, "Kabinet valt", S::kNieuw),
        Reached(10, kA, S::kGelezen)},
       5,
       "Kabinet valt",
       S::kGelezen},
      {"set aside on one, read on the other",
       {Stored(10, kA, 5, "x", S::kNieuw), Stored(11, kB, 5, "x", S::kNieuw), Reached(10, kA, S::kOngelezen),
        Reached(11, kB, S::kGelezen)},
       5,
       "x",
       S::kGelezen},
      {"unticked on one: not interesting beats new",
       {Stored(10, kA, 5, "x", S::kOngelezen), Stored(11, kB, 5, "x", S::kNieuw)},
       5,
       "x",
       S::kOngelezen},
      {"changed text is a newer version: its status starts over",
       {Stored(10, kA, 5, "oud", S::kNieuw), Reached(10, kA, S::kGelezen),
        Stored(20, kB, 5, "nieuw", S::kNieuw)},
       5,
       "nieuw",
       S::kNieuw},
      {"changed category is a newer version too",
       {Stored(10, kA, 5, "x", S::kNieuw), Reached(10, kA, S::kGelezen),
        Stored(20, kB, 6, "x", S::kOngelezen)},
       6,
       "x",
       S::kOngelezen},
      {"an older version arriving late changes nothing",
       {Stored(30, kA, 5, "nieuw", S::kNieuw), Stored(10, kB, 5, "oud", S::kNieuw),
        Reached(10, kB, S::kGelezen)},
       5,
       "nieuw",
       S::kNieuw},
      {"the newer version read on a third computer",
       {Stored(10, kA, 5, "oud", S::kNieuw), Stored(20, kB, 5, "nieuw", S::kNieuw),
        Reached(20, kB, S::kGelezen)},
       5,
       "nieuw",
       S::kGelezen},
      {"equal clocks: the higher installation id is newer",
       {Stored(10, kA, 5, "van A", S::kNieuw), Stored(10, kB, 5, "van B", S::kNieuw)},
       5,
       "van B",
       S::kNieuw},
      {"text changed back: reads of the first run do not come back",
       {Stored(10, kA, 5, "x", S::kNieuw), Reached(10, kA, S::kGelezen), Stored(20, kB, 5, "y", S::kNieuw),
        Stored(30, kA, 5, "x", S::kNieuw)},
       5,
       "x",
       S::kNieuw},
      {"stored again with the same text: its status starts over",
       {Stored(10, kA, 5, "x", S::kNieuw), Reached(10, kA, S::kGelezen),
        Stored(20, kA, 5, "x", S::kNieuw, true)},
       5,
       "x",
       S::kNieuw},
      {"a read after the restart counts",
       {Stored(10, kA, 5, "x", S::kNieuw), Stored(20, kA, 5, "x", S::kNieuw, true),
        Reached(20, kA, S::kGelezen), Stored(25, kC, 5, "x", S::kNieuw)},
       5,
       "x",
       S::kGelezen},
  };
  // Starting from the sorted order 0..n-1 lets next_permutation visit all n! orders before it
  // returns false. The largest case has 4 events, giving 24 runs.
  for (const MergeCase& c : cases) {
    std::vector<size_t> order(c.events.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    do {
      SharedState state;
      // Add returns whether the event told the state something new, so feeding the whole list a
      // second time must return false for every event.
      for (size_t i : order) state.Add(c.events[i]);
      for (size_t i : order)
        EXPECT_FALSE(state.Add(c.events[i])) << c.name << ": a repeat told something new";
      std::optional<SharedHeadline> h = state.Find(7);
      ASSERT_TRUE(h.has_value()) << c.name;
      EXPECT_EQ(h->cat, c.cat) << c.name;
      EXPECT_EQ(h->text, c.text) << c.name;
      EXPECT_EQ(h->status, c.status) << c.name;
      // Once every event has arrived, no status may still be held back waiting for its version,
      // even when it arrived before that version.
      EXPECT_EQ(state.waiting_statuses(), 0u) << c.name;
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

// Ticks compare by (time, origin). (9, kB) beats both (9, kA) and (5, kA), so category 10 ends
// ticked, whatever the order.
TEST(SharedStateTest, TheLaterTickWinsInEveryOrder) {
  std::vector<ShareRecord> ticks = {Tick(10, true, 5, kA), Tick(10, false, 9, kB), Tick(10, true, 9, kA),
                                    Tick(11, true, 1, kC)};
  // Sorted start, so all 24 orders run.
  std::vector<size_t> order = {0, 1, 2, 3};
  do {
    SharedState state;
    for (size_t i : order) state.Add(ticks[i]);
    ASSERT_NE(state.FindTick(10), nullptr);
    EXPECT_FALSE(state.FindTick(10)->unticked);  // (9, B) is later than (9, A)
    EXPECT_TRUE(state.FindTick(11)->unticked);
    // A category that no tick named has no entry at all, rather than a default one.
    EXPECT_EQ(state.FindTick(12), nullptr);
  } while (std::next_permutation(order.begin(), order.end()));
}

// TakeChangedHeadlines empties its list, so each call reports only the changes since the previous
// call.
TEST(SharedStateTest, ReportsAHeadlineChangedOnlyWhenWhatItShowsChanged) {
  SharedState state;
  state.Add(Stored(10, kA, 5, "x", S::kNieuw));
  EXPECT_EQ(state.TakeChangedHeadlines(), std::vector<int32_t>{7});
  // (5, kC) is older than (10, kA), so it loses and nothing visible changes.
  state.Add(Stored(5, kC, 5, "oud", S::kGelezen));  // an older version
  state.Add(Stored(10, kA, 5, "x", S::kNieuw));     // a repeat
  EXPECT_TRUE(state.TakeChangedHeadlines().empty());
  state.Add(Reached(10, kA, S::kGelezen));
  EXPECT_EQ(state.TakeChangedHeadlines(), std::vector<int32_t>{7});
}

// The clock keeps the wall time in the bits above the low 16. For example, wall 1000 gives 1000 <<
// 16 = 65536000.
TEST(HybridClockTest, NeverRunsBackwardsAndPassesWhatItRead) {
  int64_t wall = 1000;
  HybridClock clock([&] { return wall; });
  uint64_t first = clock.Now();
  EXPECT_EQ(first, uint64_t{1000} << 16);
  wall = 900;  // the system clock set back
  // The wall clock now reads 900, below the last value, yet Now must still rise past first.
  uint64_t second = clock.Now();
  EXPECT_GT(second, first);
  clock.Observe((uint64_t{2000} << 16) + 3);  // a peer ahead of us
  EXPECT_GT(clock.Now(), (uint64_t{2000} << 16) + 3);
  const uint64_t before = clock.Now();
  // A value this far ahead is ignored. With the wall clock standing still, Now advances by exactly
  // one from its last result.
  clock.Observe(~uint64_t{0});  // a broken peer far in the future is not followed
  EXPECT_EQ(clock.Now(), before + 1);
}

// Gives the encoded bytes of one record, framed as they are in a log.
std::string Framed(const ShareRecord& r) { return EncodeShareRecord(r); }

TEST(ShareLogTest, ReadsWholeRecordsAndRefusesWhatBreaksTheRules) {
  ShareRecord good = Stored(10, kA, 5, "Kabinet valt", S::kNieuw);
  // A category of 1000 lies just outside 0-999.
  ShareRecord bad_cat = Stored(10, kA, 1000, "x", S::kNieuw);
  // 303 characters, cut to 200 'a' on reading (see the check after the loop).
  ShareRecord long_text = Stored(11, kA, 5, std::string(300, 'a') + "   ", S::kNieuw);
  // A status of 7 behind a valid checksum: the type byte, the nr, then the status.
  std::string bad_status = Framed(Reached(10, kA, S::kGelezen));
  // The byte at 8 + 1 + 4 is the status value.
  bad_status[8 + 1 + 4] = 7;
  // The checksum is a CRC-32 over everything from byte 8 on, stored little-endian in bytes 4 to 7.
  // Recomputing it means only the status rule, not damage, refuses the record.
  const uint32_t crc = Crc32(std::string_view(bad_status).substr(8));
  for (int i = 0; i < 4; ++i) bad_status[4 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
  std::string damaged = Framed(good);
  // This breaks the checksum, so the record fails as damaged.
  damaged[12] ^= 0x40;  // a flipped bit in the body
  struct Case {
    const char* name;
    std::string bytes;
    bool at_end;
    size_t records;
    size_t refused;
    uint64_t offset;  // where the next read begins
  };
  // For each case, offset is how far the scan consumed. A torn tail is left unconsumed so the next
  // read can retry it once more bytes exist, while refused stretches are passed over.
  const std::string g = Framed(good);
  const std::vector<Case> cases = {
      {"whole records", g + g, true, 2, 0, 2 * g.size()},
      {"a torn tail waits", g + g.substr(0, g.size() - 3), true, 1, 0, g.size()},
      {"a frame cut short waits", g + g.substr(0, 5), true, 1, 0, g.size()},
      {"a damaged record is skipped as one stretch", g + damaged + g, true, 2, 1, 3 * g.size()},
      {"garbage between records", g + std::string(100, '\0') + g, true, 2, 1, 2 * g.size() + 100},
      {"a category outside 0-999", Framed(bad_cat) + g, true, 1, 1, Framed(bad_cat).size() + g.size()},
      {"an unknown status", bad_status + g, true, 1, 1, bad_status.size() + g.size()},
      {"a long text is cut", Framed(long_text), true, 1, 0, Framed(long_text).size()},
  };
  // Each case scans from offset 0 into a fresh ShareScan.
  for (const Case& c : cases) {
    ShareScan scan;
    ScanShareRecords(c.bytes, 0, c.at_end, scan);
    EXPECT_EQ(scan.records.size(), c.records) << c.name;
    EXPECT_EQ(scan.refused.size(), c.refused) << c.name;
    EXPECT_EQ(scan.offset, c.offset) << c.name;
  }
  // Checks how the long text was cut, not just that a record came through.
  ShareScan scan;
  ScanShareRecords(Framed(long_text), 0, true, scan);
  ASSERT_EQ(scan.records.size(), 1u);
  EXPECT_EQ(scan.records[0].text, std::string(200, 'a'));
}

// Uses the largest possible stamp values to test the 64-byte bound on a status record.
TEST(ShareLogTest, AStatusChangeTakesAtMost64Bytes) {
  EXPECT_LE(EncodeShareRecord(Reached(~uint64_t{0}, ~uint64_t{0}, S::kGelezen)).size(), 64u);
}

// Only an exact name maps to an id. A temp suffix, upper-case hex, a non-hex id, 15 digits with a
// leading dot, or a trailing tilde are all refused.
TEST(ShareLogTest, OnlyLogNamesGiveAnId) {
  uint64_t id = 0;
  EXPECT_TRUE(ShareLogId(ShareLogName(0x1234abcd00ff00ffULL), id));
  EXPECT_EQ(id, 0x1234abcd00ff00ffULL);
  for (const char* name : {"1234abcd00ff00ff.kranter.tmp-x", "1234ABCD00FF00FF.kranter", "x.kranter",
                           ".1234abcd00ff00f.kranter", "1234abcd00ff00ff.kranter~"}) {
    EXPECT_FALSE(ShareLogId(name, id)) << name;
  }
}

}  // namespace
}  // namespace kranter::sync
