#pragma once

// The store: tables in memory, their data packet files, and the journals
// beside them.
//
// Who owns what
//  - A Table owns its rows (TableData): the cells, the loaded file's bytes
//    (`base`, read into memory of the program's own, never mapped) and the
//    texts stored during the run (`extra`). A RowSnapshot shares them when
//    the table lets go while a list still shows them.
//  - A file another program may change is only ever read. The table keeps
//    the identity (size, XXH3 hash) and the stat stamp of the file it loaded
//    or last wrote, so that it can tell when another program changed it.
//  - Journals own nothing of the tables; they read their rows at a
//    checkpoint and restore them at start.
//
// Which thread may run what
//  - Everything runs on the window's thread, with one exception: ReadAhead
//    reads and parses the data files on a thread of its own at start-up.
//    That thread makes each TableData alone and hands it over whole through
//    a future (Take); from then on only the window's thread touches it. No
//    other code of the store starts a thread or shares bytes.
//  - Texts still as written are decoded in place on first read (TableData),
//    so even reading a table's texts is for its one thread only.
//
// How the read-ahead is handed over
//  - main() starts ReadTablesAhead before the toolkit comes up and gives it
//    to the form (TForm1::UseReadAhead), which passes it to Table::Open. Open
//    takes the parsed file only while the file on disk has the stamp it had
//    when read; else it reads the file itself. Without a read-ahead Open
//    gives the same result, only later.

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "base/file_ops.h"
#include "store/table_data.h"

namespace kranter::store {

/// A field value as the table hands it out: null, a 32-bit integer or a text.
class Value {
 public:
  Value() = default;
  Value(int32_t v) : v_(v) {}                   // NOLINT: a number is a value
  Value(std::string v) : v_(std::move(v)) {}    // NOLINT
  Value(const char* v) : v_(std::string(v)) {}  // NOLINT

  bool is_null() const { return std::holds_alternative<std::monostate>(v_); }
  bool is_int() const { return std::holds_alternative<int32_t>(v_); }
  bool is_text() const { return std::holds_alternative<std::string>(v_); }
  int32_t AsInt() const { return std::get<int32_t>(v_); }
  const std::string& AsText() const { return std::get<std::string>(v_); }
  bool operator==(const Value&) const = default;

 private:
  std::variant<std::monostate, int32_t, std::string> v_;
};

/// What a data file holds: its size and a 64-bit hash of its bytes (XXH3).
/// Where the file lies and when it was written play no part, so a folder
/// copied, moved, restored or synced elsewhere still matches its journals.
struct FileIdentity {
  bool exists = false;
  uint64_t size = 0;
  uint64_t hash = 0;
  bool operator==(const FileIdentity&) const = default;
};

/// The content hash of FileIdentity.
uint64_t ContentHash(std::string_view bytes);

/// What stat tells of a file: a cheap first look at whether it may have
/// changed since (a different stamp makes the bytes worth hashing again).
struct FileStamp {
  bool exists = false;
  uint64_t size = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;
  bool operator==(const FileStamp&) const = default;
  /// The stamp of the file at `path` now (`exists` false when there is none).
  static FileStamp Of(const std::string& path);
};

class FieldIndex;
class FieldCodes;
class ReadAhead;

/// Thread contract: the table's thread only.
/// The rows of a table as they were when the snapshot was taken, for a reader
/// that keeps row numbers instead of copies (the headline list): a row edited
/// since reads as it was before, without copying anything until a row is
/// edited. Rows appended later are beyond `row_count()`. When the table is
/// closed or loaded again, the snapshot keeps the rows it needs alive.
class RowSnapshot {
 public:
  bool valid() const { return data_ != nullptr; }
  size_t row_count() const { return rows_; }
  // Inline: a list calls these once per row of a million.
  /// The cell of `row` (below row_count()) and `field` as it was.
  Cell CellAt(size_t row, int field) const {
    if (data_ == nullptr || row >= rows_) return Cell::Null();
    if (!before_edit_.empty()) {
      auto kept = before_edit_.find(static_cast<uint32_t>(row));
      if (kept != before_edit_.end()) return kept->second[field];
    }
    return data_->cell(row, field);
  }
  std::optional<int32_t> IntAt(size_t row, int field) const {
    Cell cell = CellAt(row, field);
    return cell.is_null() ? std::nullopt : std::optional<int32_t>(cell.int_value());
  }
  /// Empty for null. Texts live in arenas that only grow, so an old cell
  /// still points at its text.
  std::string_view TextAt(size_t row, int field) const {
    Cell cell = CellAt(row, field);
    return cell.is_null() ? std::string_view() : data_->TextOf(cell);
  }

 private:
  friend class Table;
  const TableData* data_ = nullptr;
  std::shared_ptr<const TableData> owned_;  // the rows, once the table let them go
  size_t rows_ = 0;
  std::unordered_map<uint32_t, std::vector<Cell>> before_edit_;  // row -> its cells then
};

/// An in-memory table bound to one data packet file. Thread contract: one
/// thread (see the top of this file). Rows keep the order in
/// which they entered; nothing is ever removed. Every failure throws
/// KranterError; messages of the table itself start with "<name>: ".
///
/// Locate keeps a hash index per located field, so that finding a row among a
/// million stays well under a microsecond while giving exactly the first
/// visible match in row order.
class Table {
 public:
  /// A `private_file` is written readable by its owner only (the settings:
  /// they hold the proxy credentials).
  Table(std::string name, std::vector<FieldInfo> fields, FileOps* ops = &FileOps::System(),
        bool private_file = false);
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const std::string& file_name() const { return file_name_; }
  bool active() const { return active_; }

  // Lifecycle.
  void SetFileName(std::string path);
  void CreateDataSet();  ///< the table empty, with its declared fields, opened
  /// Loads the file, from `ahead` when it read it; nothing when already open.
  void Open(ReadAhead* ahead = nullptr);
  /// Writes the file when the write rule holds (posts since opening, or no file
  /// at the path), or when another program changed the file meanwhile (see
  /// SetAsideExternalVersion, which Close calls first), then drops the rows.
  /// Throws when the save failed; the table is closed either way.
  void Close();
  /// The data file as it was loaded or last saved by this table; `exists`
  /// false for a table made empty and not saved since.
  const FileIdentity& loaded_identity() const { return loaded_identity_; }

  /// True when the file at file_name() is no longer the one this table loaded
  /// or last saved: another program changed, replaced, emptied, created or
  /// removed it. Reads the file again only when stat says it may have changed.
  bool FileChangedOnDisk();
  /// When FileChangedOnDisk, keeps the other program's file beside ours as
  /// "<file>.extern-YYYYMMDD-HHMMSS" (local time) and makes the next Close
  /// write the table whatever changed. Returns that name, or "" when nothing
  /// was set aside (the file is ours, or there is none to keep). Throws
  /// KranterError naming the file when it cannot be kept.
  std::string SetAsideExternalVersion();
  /// True once SetAsideExternalVersion found another program's file (or none
  /// where this table had one) and the table has not been written since.
  bool other_version_found() const { return write_at_close_; }

  /// Rows appended or edited since the last MarkCheckpointed (or since opening),
  /// in row order; a row still being inserted is not among them.
  std::vector<uint32_t> ChangedRows() const;
  void MarkCheckpointed();
  /// The rows at the last MarkCheckpointed: ChangedRows from here on are appended.
  size_t checkpoint_rows() const { return checkpoint_rows_; }
  /// Puts `values` (one per field, in field order, as stored) into `row`, or
  /// appends them when `row` is the row count, as a posted change. False when
  /// `row` lies beyond the end or the values do not fit the fields.
  bool RestoreRow(size_t row, const std::vector<Value>& values);

  /// Writes the whole table to its file now (atomically) and counts it as
  /// saved; the file written is the loaded identity from now on.
  void Save();

  // Filter of the form status='value'.
  void SetFilterText(std::string text);
  void SetFiltered(bool on);
  const std::string& filter_text() const { return filter_text_; }
  bool filtered() const { return filtered_; }

  // Walking the visible rows.
  int RecordCount();
  void First();
  void Next();
  bool Eof() const { return current_ == kNoRow; }
  /// First visible row, in row order, whose field equals `value`; it becomes
  /// current. False (and the current row unchanged) when there is none.
  bool Locate(std::string_view field, const Value& value);

  /// The numbers of the visible rows in row order: what a walk from First to
  /// the end visits, and like that walk it leaves no current row.
  std::vector<uint32_t> VisibleRows();
  /// The rows as they are now, kept so by the table under later edits.
  std::shared_ptr<const RowSnapshot> Snapshot();

  // The current row.
  Value FieldByName(std::string_view field) const;
  /// Fast readers for hot loops; the view is valid until the next change.
  int FieldIndexOf(std::string_view field) const;
  std::optional<int32_t> IntAt(int field) const;
  std::string_view TextAt(int field) const;  ///< empty for null

  // Changing rows.
  void Edit();
  void Append();
  void SetField(std::string_view field, const Value& value);
  void Post();
  void Commit();

  int64_t modification_count() const { return modification_count_; }
  size_t pending_count() const { return pending_; }
  size_t total_rows() const { return data_.row_count(); }
  const TableData& data() const { return data_; }

  /// The table as a data packet, as Save writes it.
  std::string ToPacket() const;

 private:
  enum class State { kBrowse, kEdit, kInsert };
  static constexpr size_t kNoRow = static_cast<size_t>(-1);

  [[noreturn]] void Fail(const std::string& message) const;
  void RequireActive() const;
  int RequireField(std::string_view field) const;
  void PostPending();  // posts an edit or insert in progress
  bool Visible(size_t row) const;
  bool VisibleByText(size_t row) const;
  size_t NextVisible(size_t from) const;
  void ApplyFilter();
  void Refilter();  ///< ApplyFilter, then the first visible row is current
  void DropSnapshots();
  void Write(bool let_go);  ///< the save; `let_go` drops the rows once written
  void LetGo();             ///< closes the table, dropping its rows
  void KeepRowForSnapshots(size_t row);
  void BindDeclaredFields(TableData& loaded) const;
  /// Takes `data` as the open table's rows, unchanged, as of the file `identity`.
  void Adopt(TableData data, const FileIdentity& identity, const FileStamp& stamp);
  FieldIndex& IndexFor(int field);
  Cell CellFor(int field, const Value& value);
  Value ValueOf(Cell cell, int field) const;
  Cell CurrentCell(int field) const;

  std::string name_;
  std::vector<FieldInfo> declared_;
  FileOps* ops_;
  std::string file_name_;
  bool active_ = false;
  TableData data_;
  size_t current_ = kNoRow;
  State state_ = State::kBrowse;
  std::vector<Cell> edit_buffer_;
  std::string filter_text_;
  bool filtered_ = false;
  int filter_field_ = -1;  // parsed filter, when one is in force
  std::string filter_value_;
  bool filter_active_ = false;
  std::optional<int> count_cache_;
  std::unique_ptr<FieldCodes> codes_;  // of the last filtered text field
  bool filter_coded_ = false;          // the filter reads codes_
  uint8_t filter_code_ = 0;
  int64_t modification_count_ = 0;
  int64_t unsaved_changes_ = 0;
  size_t pending_ = 0;
  std::vector<std::unique_ptr<FieldIndex>> indexes_;
  std::vector<std::weak_ptr<RowSnapshot>> snapshots_;
  bool private_file_;
  FileIdentity loaded_identity_;
  FileStamp loaded_stamp_;       // of the file as loaded_identity_ was taken
  bool write_at_close_ = false;  // another program's file was set aside
  FileStamp set_aside_stamp_;    // of the file set aside, as it still lies at the path
  size_t checkpoint_rows_ = 0;   // rows when the last checkpoint was taken
  std::unordered_set<uint32_t> edited_since_checkpoint_;  // below checkpoint_rows_
};

/// The line that tells the user that another program changed `file` (kept
/// aside as `kept`, or removed when `kept` is empty) and Kranter writes its own.
std::string ExternalVersionNotice(const std::string& file, const std::string& kept);

/// Data files read and parsed on a thread of its own, so that a large history
/// is ready by the time the program opens its tables (see the top of this
/// file for how Table::Open takes them).
///
/// Thread contract: one thread calls the constructor, Take, Wait and the
/// destructor; each file goes from the reading thread to it through its own
/// future, and `stop_` is the only other state the two share.
class ReadAhead {
 public:
  explicit ReadAhead(std::vector<std::string> paths);
  /// Waits for the file being read; the files not yet read are not read.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  /// Returns once every file is read and parsed (or failed to be).
  void Wait();
  /// The parsed `path`, once, waited for: false when it is not among the files, failed
  /// to read or parse, was taken already, or is not the file on disk now.
  bool Take(const std::string& path, FileIdentity& identity, FileStamp& stamp, TableData& data);

 private:
  struct File {
    FileIdentity identity;
    FileStamp stamp;
    TableData data;
  };

  std::vector<std::string> paths_;
  std::vector<std::future<std::optional<File>>> files_;  // empty without a thread
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

}  // namespace kranter::store
