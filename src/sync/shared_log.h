#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/crc32.h"
#include "base/file_ops.h"
#include "store/journal.h"
#include "store/layouts.h"
#include "store/settings.h"
#include "store/table.h"

namespace kranter::sync {

// The store's names this folder builds on.
using store::ApplyTextRules;
using store::ContentHash;
using store::RowSnapshot;
using store::Table;
using store::Usettings;
using store::Value;
namespace layout = store::layout;

/// Shared-folder logs: each installation that shares through a synced folder
/// appends its headlines, statuses and ticks to one file of its own there,
/// "<id>.kranter", where <id> is its installation id as 16 lower-case hex
/// digits. Other installations only read it. Every event carries the clock
/// stamp and origin it was made with, so an event copied into another log
/// (or read twice) is the same event: merging is idempotent.
///
/// File format. All numbers little-endian; crc is CRC-32 (the zlib/IEEE one).
///
///   log     := header record*
///   header  := "KRANTERS" u32 version(=1) u64 id u64 generation
///              u32 crc(version, id, generation)
///     id          -- the writing installation; the file name says it too
///     generation  -- random, new each time the file is rewritten compactly,
///                    so a reader knows its read position no longer holds
///   record  := u32 n u32 crc(type, body) u8 type body[n]
///     type 'H', a headline stored (a version of it):
///       i32 nr, i32 cat, u8 status (0 "nieuw", 1 "ongelezen", 2 "gelezen":
///       the status it was stored with), u8 flags (bit 0: stored again with
///       the same text and category, so its status starts over), u64 stamp,
///       u64 origin, u16 length, text bytes (Windows-1252)
///     type 'S', a status reached by a version: i32 nr, u8 status,
///       u64 stamp, u64 origin -- the version's own stamp and origin
///     type 'T', a category tick: i32 cat, u8 unticked, u64 stamp, u64 origin
///
/// A stamp is a hybrid logical clock: milliseconds since 1970 shifted left by
/// 16, plus a counter; it never runs backwards on one installation and passes
/// every stamp it has read. A reader stops at a record cut short at the end
/// (it may still be growing) and skips a damaged stretch up to the next whole
/// record. A log with a higher version is not read. An installation writes a
/// version made elsewhere into its own log before a status of it, so every
/// log holds the versions its statuses name.

/// A headline's three statuses, ordered: reading is final.
enum class ShareStatus : uint8_t { kNieuw = 0, kOngelezen = 1, kGelezen = 2 };

/// The status named by its table text; false for any other text.
bool ShareStatusOf(std::string_view text, ShareStatus& status);
const char* ShareStatusText(ShareStatus status);

/// When and where an event was made; events order by time, then origin.
struct Stamp {
  uint64_t time = 0;
  uint64_t origin = 0;
  auto operator<=>(const Stamp&) const = default;
};

/// The hybrid logical clock of one installation. One thread.
class HybridClock {
 public:
  /// `wall_ms` gives milliseconds since 1970 (the system clock by default).
  explicit HybridClock(std::function<int64_t()> wall_ms = {});
  /// A stamp above every stamp issued or observed so far.
  uint64_t Now();
  /// Takes note of a stamp read elsewhere. Stamps more than a day ahead of the
  /// wall clock are not followed, so one peer's broken clock cannot push
  /// this one to the end of its range.
  void Observe(uint64_t stamp);
  uint64_t last() const { return last_; }

 private:
  std::function<int64_t()> wall_ms_;
  uint64_t last_ = 0;
};

/// One event of a log, decoded.
struct ShareRecord {
  enum class Type : uint8_t { kHeadline = 'H', kStatus = 'S', kTick = 'T' };
  Type type = Type::kHeadline;
  int32_t key = 0;  ///< nr for a headline or status, category for a tick
  int32_t cat = 0;  ///< headline only
  ShareStatus status = ShareStatus::kNieuw;
  bool restart = false;   ///< headline: stored again with the same text
  bool unticked = false;  ///< tick only
  Stamp stamp;            ///< a status names its version's stamp
  std::string text;       ///< headline only
};

inline constexpr uint32_t kShareLogVersion = 1;
inline constexpr size_t kShareHeaderSize = 32;
/// No record body is longer; a longer length marks damage.
inline constexpr uint32_t kShareMaxBody = 4096;

struct ShareHeader {
  uint32_t version = kShareLogVersion;
  uint64_t id = 0;
  uint64_t generation = 0;
};

std::string EncodeShareHeader(const ShareHeader& header);
/// False when `bytes` (kShareHeaderSize of them) are not a header.
bool DecodeShareHeader(std::string_view bytes, ShareHeader& header);
/// One framed record.
std::string EncodeShareRecord(const ShareRecord& record);

/// What one look at a log's bytes found.
struct ShareScan {
  std::vector<ShareRecord> records;
  /// Where the next read begins: after the last whole record, or at a record
  /// cut short at the end.
  uint64_t offset = 0;
  /// Damaged stretches skipped, each with the reason, for the log.
  std::vector<std::string> refused;
  bool more = false;  ///< stopped at the byte budget, not at the end
};

/// Reads records from `bytes`, the log's bytes from `offset` on, of which
/// `at_end` says whether they reach the end of the file. Records that decode
/// but break a rule (unknown status, category outside 0-999, unknown type)
/// are refused one by one; bytes that frame nothing are skipped as one stretch.
void ScanShareRecords(std::string_view bytes, uint64_t offset, bool at_end, ShareScan& scan);

/// The file name of installation `id`'s log, and the id a file name gives
/// (false for any other name: temporaries, other programs' files).
std::string ShareLogName(uint64_t id);
bool ShareLogId(std::string_view file_name, uint64_t& id);

}  // namespace kranter::sync
