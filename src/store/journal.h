#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/file_ops.h"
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
///   header  := "KRANTERJ" u32 version(=1) u32 n payload[n] u32 crc(payload)
///     payload := u8 exists u64 size u64 device u64 inode i64 mtime_ns
///                u64 sample_hash          -- identity of the data file the
///                                            journal continues (FileIdentity)
///                u64 first_checkpoint     -- checkpoints below this number
///                                            are already in that data file
///                u32 fields, per field: u8 type (0 integer, 1 text)
///                                       u16 name length, name bytes
///   record  := u32 n u32 crc(type, body) u8 type body[n]
///     type 'B', one checkpoint of this table:
///       u64 checkpoint   -- number, rising by one per checkpoint of the group
///       u8  members      -- bit i set: table i of the group wrote a record of
///                           this checkpoint
///       u32 rows         -- entries that follow
///       entry := u32 row, then per field u8 tag: 0 null; 1 integer + i32;
///                2 text + u16 length + bytes (the value as stored)
///       An entry whose row is the table's row count appends the row; a lower
///       row is replaced.
///
/// Reading stops at the first record that is cut short, fails its checksum,
/// has an unknown type or does not fit the table; everything before it counts.
/// A journal whose header does not match the loaded data file (replaced or
/// rewritten since, or another field list) is not applied. A checkpoint is
/// applied only when every member's journal holds it, started after it, or
/// belongs to a data file written since (which then holds it): so a kill
/// between two members' appends never applies half a cycle. What a start does
/// not apply (a damaged tail, an unknown record, an incomplete checkpoint) is
/// dropped from the journal at once, by writing it anew atomically, so that a
/// later start decides the same way.
class Journals {
 public:
  /// `tables` is the group, in a fixed order (bit i of `members` is tables[i]).
  explicit Journals(std::vector<Table*> tables, FileOps* ops = &FileOps::System());
  ~Journals();
  Journals(const Journals&) = delete;
  Journals& operator=(const Journals&) = delete;

  /// The journal path of a data file.
  static std::string PathFor(const std::string& data_file);

  /// At start, after every table of the group opened: replays onto the tables
  /// the checkpoints their journals hold. Never throws; a journal that does
  /// not apply is left for the next checkpoint to replace.
  void Recover();

  /// At the end of a cycle: appends each changed table's rows since the last
  /// checkpoint to its journal and fsyncs it. Nothing is written when nothing
  /// changed. Throws KranterError naming the journal when a write fails; the
  /// changes then go again with the next checkpoint.
  void Checkpoint();

  /// After every table of the group was closed without failure at program
  /// end: the journals are folded into the data files, so they go.
  void Remove();

 private:
  struct State;
  /// Adds `record` to journal `i`: appended in place, or the journal written
  /// anew (atomically) when it is new or its tail must go.
  void Write(size_t i, uint64_t number, const std::string& record);
  /// False when the journal is gone and must be made anew.
  bool AppendInPlace(State& st, const std::string& record);

  std::vector<Table*> tables_;
  FileOps* ops_;
  std::vector<State> states_;
  uint64_t next_checkpoint_ = 1;
};

/// CRC-32 (IEEE, as zlib computes it) of `bytes`, continuing from `crc`.
uint32_t Crc32(std::string_view bytes, uint32_t crc = 0);

}  // namespace kranter::store
