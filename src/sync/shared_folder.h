#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "store/settings.h"
#include "store/table.h"
#include "sync/shared_log.h"
#include "sync/shared_state.h"

namespace kranter::sync {

/// Sharing headlines, statuses and category ticks with other installations
/// through a folder that a sync engine keeps in step (format: shared_log.h).
/// This installation writes only its own log there and reads the others';
/// what the merge (shared_state.h) says is applied to the tables as if it
/// happened here: a headline added from the folder counts in "aantal" of its
/// category (and in "gelezen" when it arrives read), a row turned "gelezen"
/// counts in "gelezen" only when its status really changes, and a newer
/// version counts nowhere. Applying compares with the rows as they are, so a
/// merge applied again after a crash changes and counts nothing twice.
///
/// The work comes in slices (Step), so that a large folder never holds up the
/// window: first every log is read, then the table is compared with what was
/// read (rows the folder does not know yet are offered), then the merge is
/// applied. Local changes noted before that wait for it.
///
/// Thread contract: one thread, the one that owns the tables.
class SharedFolder {
 public:
  using Report = std::function<void(const std::string&)>;

  /// `data_dir` ends in "/" and keeps the installation id ("Kranter_sync.id").
  /// `report` gets one line per refusal, each starting "synchronisatie: ".
  SharedFolder(Table& nieuws, Table& voorkeuren, Usettings& settings, std::string data_dir, Report report,
               std::function<int64_t()> wall_ms = {});
  ~SharedFolder();
  SharedFolder(const SharedFolder&) = delete;
  SharedFolder& operator=(const SharedFolder&) = delete;

  /// Shares through `folder` from now on; the empty text stops sharing.
  /// Returns "" when sharing started (or stopped), otherwise the reason in
  /// Dutch, and then nothing is shared.
  std::string SetFolder(const std::string& folder);
  const std::string& folder() const { return folder_; }
  bool sharing() const { return !folder_.empty(); }
  uint64_t id() const { return id_; }

  /// What a step changed in the tables.
  struct Changes {
    bool headlines = false;  ///< rows of `nieuws` (and counters)
    bool ticks = false;      ///< category ticks
    bool more = false;       ///< work is left: call Step again soon
  };
  /// Does one slice of the work: reading logs (at most `byte_budget` bytes),
  /// comparing rows or applying the merge (at most `row_budget` rows).
  Changes Step(size_t byte_budget = 2 << 20, size_t row_budget = 4000);

  /// Takes note of the rows of `nieuws` changed here since the last
  /// checkpoint (stored headlines, statuses the user set), except those the
  /// merge applied itself, and writes the events to the own log.
  void NoteChangedRows();
  /// Takes note of the category ticks as the settings hold them now.
  void NoteTicks();
  /// Appends what was noted to the own log and fsyncs it; rewrites the log
  /// compactly when it has grown well past its live content. Throws
  /// KranterError naming the file when it cannot; what was noted stays and
  /// goes with the next Flush.
  void Flush();

  /// One line for the user: whether sharing works and when each other
  /// installation last wrote. Empty when not sharing.
  std::string StatusLine() const;
  /// True while the logs are still being read in.
  bool loading() const { return phase_ != Phase::kRunning; }

  /// For tests and benchmarks.
  const SharedState& state() const { return state_; }
  std::string OwnLogPath() const;
  uint64_t own_log_size() const { return own_size_; }

 private:
  enum class Phase { kIdle, kLoading, kComparing, kRunning };
  struct Log;
  struct Synced {
    Stamp version;
    ShareStatus status = ShareStatus::kNieuw;
  };
  struct Row {
    int32_t nr = 0;
    int32_t cat = 0;
    std::string text;
    ShareStatus status = ShareStatus::kNieuw;
    bool valid = false;
  };

  void Stop();
  std::string LoadOrMakeId();
  void ListLogs();
  bool ReadLogs(size_t& budget);
  bool ReadLog(Log& log, size_t& budget);
  void Refuse(Log& log, const std::string& why, bool once);
  bool CompareRows(size_t& budget);
  bool ApplyMerge(size_t& budget, Changes& changes);
  bool ApplyOne(int32_t nr);
  void ApplyTick(int32_t cat, Changes& changes);
  Row ReadRow(const RowSnapshot& rows, size_t row) const;
  void NoteTicks(bool offering);
  void NoteRow(const Row& row, bool offering);
  void Publish(const ShareRecord& record);
  void PublishVersionOf(int32_t nr, const Stamp& version);
  void CountNew(int32_t cat, bool read);
  void CountRead(int32_t cat);
  void Compact(std::string bytes);
  std::string CompactBytes() const;

  Table& nieuws_;
  Table& voorkeuren_;
  Usettings& settings_;
  std::string data_dir_;
  Report report_;
  HybridClock clock_;
  std::string folder_;
  uint64_t id_ = 0;
  Phase phase_ = Phase::kIdle;
  SharedState state_;
  std::vector<std::unique_ptr<Log>> logs_;  // own first
  std::unordered_map<int32_t, Synced> synced_;
  std::unordered_map<int32_t, bool> synced_ticks_;
  std::vector<int32_t> apply_queue_;
  size_t apply_at_ = 0;
  size_t compare_at_ = 0;
  std::vector<uint32_t> noted_while_loading_;
  bool ticks_noted_while_loading_ = false;
  std::string outbox_;
  uint64_t own_size_ = 0;
  uint64_t live_size_ = 0;
  bool rewrite_own_ = false;
  uint64_t history_time_ = 0;  // stamp time of rows offered at start: below every stored one
  std::string write_error_;
};

}  // namespace kranter::sync
