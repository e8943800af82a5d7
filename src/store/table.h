#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "store/file_ops.h"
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

/// What tells one data file's bytes from another's: where it lives on disk,
/// when it was last written, its size and a hash of its first and last bytes.
/// A file replaced or rewritten since gives another identity.
struct FileIdentity {
  bool exists = false;
  uint64_t size = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t mtime_ns = 0;
  uint64_t sample_hash = 0;
  bool operator==(const FileIdentity&) const = default;
};

/// Declared field of a table: name, kind, and the width of a text field.
struct FieldDef {
  std::string name;
  FieldType type;
  int width = 0;
};

class FieldIndex;
class FieldCodes;

/// The rows of a table as they were when the snapshot was taken, for a reader
/// that keeps row numbers instead of copies (the headline list): a row edited
/// since reads as it was before, without copying anything until a row is
/// edited. Rows appended later are beyond `row_count()`. When the table is
/// closed or loaded again, the snapshot keeps the rows it needs alive.
class RowSnapshot {
 public:
  bool valid() const { return data_ != nullptr; }
  size_t row_count() const { return rows_; }
  /// The cell of `row` (below row_count()) and `field` as it was.
  uint64_t Cell(size_t row, int field) const;
  std::optional<int32_t> IntAt(size_t row, int field) const;
  std::string_view TextAt(size_t row, int field) const;  ///< empty for null

 private:
  friend class Table;
  const TableData* data_ = nullptr;
  std::shared_ptr<const TableData> owned_;  // the rows, once the table let them go
  size_t rows_ = 0;
  std::unordered_map<uint32_t, std::vector<uint64_t>> before_edit_;  // row -> its cells then
};

/// An in-memory table bound to one data packet file. Rows keep the order in
/// which they entered; nothing is ever removed. Every failure throws
/// KranterError; messages of the table itself start with "<name>: ".
///
/// Locate keeps a hash index per located field, so that finding a row among a
/// million stays well under a microsecond while giving exactly the first
/// visible match in row order.
class Table {
 public:
  Table(std::string name, std::vector<FieldDef> fields, FileOps* ops = &FileOps::System());
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const std::string& name() const { return name_; }
  const std::string& file_name() const { return file_name_; }
  bool active() const { return active_; }

  // Lifecycle.
  void SetFileName(std::string path);
  void CreateDataSet();  ///< the table empty, with its declared fields, opened
  void Open();           ///< loads the file; nothing when already open
  /// Writes the file when the write rule holds (posts since opening, or no file
  /// at the path), then drops the rows. Throws when the save failed; the table
  /// is closed either way.
  void Close();
  /// The data file as it was loaded; `exists` false for a table made empty.
  const FileIdentity& loaded_identity() const { return loaded_identity_; }

  /// Rows appended or edited since the last MarkCheckpointed (or since opening),
  /// in row order; a row still being inserted is not among them.
  std::vector<uint32_t> ChangedRows() const;
  void MarkCheckpointed();
  /// Puts `values` (one per field, in field order, as stored) into `row`, or
  /// appends them when `row` is the row count, as a posted change. False when
  /// `row` lies beyond the end or the values do not fit the fields.
  bool RestoreRow(size_t row, const std::vector<Value>& values);

  /// Writes the whole table to its file now (atomically) and counts it as saved.
  void Save();
  /// Posts since the last save, or since opening when never saved.
  int64_t unsaved_changes() const { return unsaved_changes_; }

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
  /// The current row's number in row order (0 for the first); only valid
  /// while !Eof().
  size_t current_row() const { return current_; }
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
  void DropSnapshots();
  void Write(bool let_go);  ///< the save; `let_go` drops the rows once written
  void LetGo();             ///< closes the table, dropping its rows
  void KeepRowForSnapshots(size_t row);
  void BindDeclaredFields(TableData& loaded) const;
  FieldIndex& IndexFor(int field);
  uint64_t CellFor(int field, const Value& value);
  Value ValueOf(uint64_t cell, int field) const;
  uint64_t CurrentCell(int field) const;

  std::string name_;
  std::vector<FieldDef> declared_;
  FileOps* ops_;
  std::string file_name_;
  bool active_ = false;
  TableData data_;
  size_t current_ = kNoRow;
  State state_ = State::kBrowse;
  std::vector<uint64_t> edit_buffer_;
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
  FileIdentity loaded_identity_;
  size_t checkpoint_rows_ = 0;                            // rows when the last checkpoint was taken
  std::unordered_set<uint32_t> edited_since_checkpoint_;  // below checkpoint_rows_
};

/// Reads and parses data files on a thread of its own, so that a large file is
/// ready by the time the program opens its tables. While it lives, Table::Open
/// takes a file's result from it when the file on disk is still the one it read
/// (same device, inode, size and modification time), waiting for the thread if
/// need be, and reads the file itself otherwise, errors included: what Open
/// gives is the same with or without it. One at a time.
class Preload {
 public:
  explicit Preload(std::vector<std::string> paths);
  /// Waits for the file being read; the files not yet read are not read.
  ~Preload();
  /// Returns once every file is read and parsed (or failed to be).
  void Wait();
  Preload(const Preload&) = delete;
  Preload& operator=(const Preload&) = delete;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace kranter::store
