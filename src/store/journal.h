#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/file_ops.h"
#include "store/table.h"

namespace kranter::store {

/// Side journals: the end-of-cycle checkpoints of a group of tables, so that a
/// killed run loses at most one cycle without the data files being rewritten
/// during the run. Each table's journal lives beside its data file, named after
/// it: "<data file>.journal" (for example "Kranter_data2.xml.journal").
///
/// File format. All numbers little-endian; crc is CRC-32 (the zlib/IEEE one).
///
///   journal := header record*
///   header  := "KRANTERJ" u32 version(=2) u32 n payload[n] u32 crc(payload)
///     payload := u8 exists u64 size u64 hash  -- the content of the data file
///                                                the journal continues
///                                                (FileIdentity: XXH3-64)
///                u64 first_checkpoint     -- checkpoints below this number
///                                            are already in that data file
///                u32 fields, per field: u8 type (0 integer, 1 text)
///                                       u16 name length, name bytes
///   record  := u32 n u32 crc(type, body) u8 type body[n]
///     type 'B', one checkpoint of this table:
///       u64 checkpoint   -- number, rising by one per checkpoint of the group
///       u8  members      -- bit i set: table i of the group wrote a record of
///                           this checkpoint
///       u32 rows_before  -- the table's rows before this checkpoint
///       u32 rows         -- entries that follow, in row order
///       entry := u32 row, then per field u8 tag: 0 null; 1 integer + i32;
///                2 text + u16 length + bytes (the value as stored)
///       An entry whose row is rows_before or later appends the row (they
///       come one after another); a lower row is replaced.
///
/// A journal belongs to its data file's bytes, not to where they lie: a folder
/// copied, moved, restored or synced elsewhere replays it. At start each
/// table's journal is replayed on its own: every whole record that fits is
/// applied, also past a damaged stretch (the next whole record is looked for)
/// and when another member's journal lacks the checkpoint (the counters then
/// lag behind the headlines; that is reported). Nothing is dropped without a
/// word: a journal that does not belong to the loaded file (replaced since, a
/// different field list or program version, unreadable) is renamed to
/// "<journal>.apart-YYYYMMDD-HHMMSS"; one with damage is kept as
/// "<journal>.beschadigd-..." and written anew from what was applied; a record
/// cut short at the end (a kill during an append) is left out. Each of these
/// goes to the reporter. The journal is read a record at a time.
///
/// Thread contract: one thread, the one that owns the tables.
class Journals {
 public:
  /// At most this many tables in a group: `members` is one byte.
  static constexpr size_t kMaxTables = 8;

  /// `tables` is the group, in a fixed order (bit i of `members` is tables[i]).
  /// `report` receives one line for each thing a start or a checkpoint did
  /// that the user should know (a journal not applied, another program's file).
  explicit Journals(std::vector<Table*> tables, FileOps* ops = &FileOps::System(),
                    std::function<void(const std::string&)> report = {});
  ~Journals();
  Journals(const Journals&) = delete;
  Journals& operator=(const Journals&) = delete;

  /// The journal path of a data file.
  static std::string PathFor(const std::string& data_file);

  /// At start, after every table of the group opened: replays onto the tables
  /// the checkpoints their journals hold. Never throws.
  void Recover();

  /// At the end of a cycle: appends each changed table's rows since the last
  /// checkpoint to its journal and fsyncs it. Nothing is written when nothing
  /// changed. A data file that another program changed meanwhile is first set
  /// aside and the table written in its place (Table::SetAsideExternalVersion),
  /// and its journal begins anew. Throws KranterError naming the file when a
  /// write fails; the changes then go again with the next checkpoint.
  void Checkpoint();

  /// After `table` was closed without failure at program end: its journal is
  /// folded into its data file, so it goes.
  void Remove(const Table& table);
  /// The same for every table of the group.
  void Remove();

 private:
  struct State;
  struct Replay;
  Replay ReplayOne(size_t i);
  void TakeBackDataFile(size_t i);
  void Report(const std::string& message);
  /// Adds `record` to journal `i`: appended in place, or the journal written
  /// anew (atomically) when it is new or its tail must go.
  void Write(size_t i, uint64_t number, const std::string& record);
  /// Writes the journal of `st` as `bytes` (atomically); appends follow them.
  void WriteAnew(State& st, const std::string& bytes);
  /// False when the journal is gone and must be made anew.
  bool AppendInPlace(State& st, const std::string& record);

  std::vector<Table*> tables_;
  FileOps* ops_;
  std::function<void(const std::string&)> report_;
  std::vector<State> states_;
  uint64_t next_checkpoint_ = 1;
};

}  // namespace kranter::store
