/*
 * Loads one table's rows from a data packet file into memory, moves a single cursor over the rows
 * that pass an optional field='text' filter, and writes the rows back atomically. Open or
 * CreateDataSet must come first. Reads go through the cursor, and changes go through Edit or
 * Append, then SetField, then Post. Close writes when something changed or the file is gone, then
 * drops the rows. Per-field indexes and value codes are built on demand and kept current by Post,
 * and each load and save records the file's stat stamp and content hash so FileChangedOnDisk can
 * notice outside changes.
 */
#include "store/table.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "base/error.h"
#include "store/data_packet.h"
#include "store/table_indexes.h"

namespace kranter::store {

// Keeps of a text what the table keeps: it is cut at the first zero byte, at `width` or at
// kMaxTextLength, whichever comes first, and then loses its trailing blanks. For example, "ab\0cd"
// becomes "ab", and with width 4 "abc  x" becomes "abc". The result is a prefix viewing the same
// bytes.
std::string_view ApplyTextRules(std::string_view text, size_t width) {
  text = text.substr(0, std::min({text.find('\0'), width, TableData::kMaxTextLength}));
  // When every byte is a blank, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
  // result is empty.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

namespace {

// The stamp records size, device, inode and the modification and status-change times in
// nanoseconds, so a change to any of them shows without reading the file.
FileStamp StampOf(const struct stat& st) {
  return {true,
          static_cast<uint64_t>(st.st_size),
          static_cast<uint64_t>(st.st_dev),
          static_cast<uint64_t>(st.st_ino),
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
          static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

// The whole file, with what it holds (`identity`) and what stat told of it
// before the read (`stamp`).
ByteBuffer ReadWithIdentity(const std::string& path, FileIdentity& identity, FileStamp& stamp) {
  struct stat st;
  ByteBuffer bytes = ReadWholeFile(path, st);
  stamp = StampOf(st);
  identity = {true, bytes.size(), ContentHash(bytes.view())};
  return bytes;
}

}  // namespace

uint64_t ContentHash(std::string_view bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

// A path that stat cannot see gives a default-constructed stamp instead of an error.
FileStamp FileStamp::Of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? StampOf(st) : FileStamp{};
}

// Reads and parses the files in `paths` in order on one thread, so tables opened later can take
// their data already parsed. The futures are made before the thread starts, so `files_` lines up
// index for index with `paths_`.
ReadAhead::ReadAhead(std::vector<std::string> paths) : paths_(std::move(paths)) {
  std::vector<std::promise<std::optional<File>>> promises(paths_.size());
  for (auto& promise : promises) files_.push_back(promise.get_future());
  try {
    // The thread sets every promise, also for a path it skipped or failed on, so Wait and Take
    // never wait on a future that gets no value.
    thread_ = std::thread([this, promises = std::move(promises)]() mutable {
      for (size_t i = 0; i < paths_.size(); ++i) {
        std::optional<File> file;
        // Once the destructor has set stop_, the remaining paths get an empty result without being
        // read.
        if (!stop_) {
          try {
            File read;
            ByteBuffer bytes = ReadWithIdentity(paths_[i], read.identity, read.stamp);
            // An empty file is left for Open, which fails on it with its own message.
            if (!bytes.empty()) {
              read.data = ReadPacket(std::move(bytes));
              file = std::move(read);
            }
          } catch (...) {
            // Open reads the file again and reports what is wrong with it.
          }
        }
        promises[i].set_value(std::move(file));
      }
    });
  } catch (const std::system_error&) {
    // With `files_` empty, Take answers false for every path.
    files_.clear();  // without a thread every table reads its own file
  }
}

// Setting stop_ before the join makes the thread skip the files it has not read yet.
ReadAhead::~ReadAhead() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

// Blocks until every future not yet taken has its value; a taken future is no longer valid and is
// skipped.
void ReadAhead::Wait() {
  for (const auto& file : files_) {
    if (file.valid()) file.wait();
  }
}

// Hands over the pre-read data for `path` at most once. It returns false, sending the caller to
// read the file itself, in these cases: the path was not listed, no thread ran, the data was taken
// already, the read failed or found an empty file, or the file's stamp has moved since the thread
// read it.
bool ReadAhead::Take(const std::string& path, FileIdentity& identity, FileStamp& stamp, TableData& data) {
  auto at = std::find(paths_.begin(), paths_.end(), path);
  if (at == paths_.end() || files_.empty() || !files_[at - paths_.begin()].valid()) return false;
  // get blocks until the thread has reached this path.
  std::optional<File> file = files_[at - paths_.begin()].get();  // a future gives once
  if (!file || FileStamp::Of(path) != file->stamp) return false;
  identity = file->identity;
  stamp = file->stamp;
  data = std::move(file->data);
  return true;
}

// `ops` is the file access used for saving, and `private_file` picks mode 0600 over 0644 for the
// written file. Nothing is read until Open.
Table::Table(std::string name, std::vector<FieldInfo> fields, FileOps* ops, bool private_file)
    : name_(std::move(name)), declared_(std::move(fields)), ops_(ops), private_file_(private_file) {}

Table::~Table() = default;

// Every error of the table passes through here, so each message starts with the table's name.
void Table::Fail(const std::string& message) const { throw KranterError(name_ + ": " + message); }

void Table::RequireActive() const {
  if (!active_) Fail("Cannot perform this operation on a closed dataset");
}

int Table::FieldIndexOf(std::string_view field) const {
  for (size_t f = 0; f < data_.fields.size(); ++f) {
    if (data_.fields[f].name == field) return static_cast<int>(f);
  }
  return -1;
}

// The active check comes first, so on a closed table the caller learns that it is closed rather
// than that the field is missing.
int Table::RequireField(std::string_view field) const {
  RequireActive();
  int f = FieldIndexOf(field);
  if (f < 0) Fail("Field '" + std::string(field) + "' not found");
  return f;
}

void Table::SetFileName(std::string path) { file_name_ = std::move(path); }

// Starts an empty, active table with the declared fields and no file identity. The first Close
// writes it when no file exists at the path.
void Table::CreateDataSet() {
  TableData empty;
  empty.fields = declared_;
  Adopt(std::move(empty), FileIdentity{}, FileStamp{});
}

// Checks each declared field against the loaded ones by name and type, and fails on the first one
// that is absent or of another type. Fields the file holds beyond the declared ones stay in the
// data.
void Table::BindDeclaredFields(TableData& loaded) const {
  for (const FieldInfo& def : declared_) {
    auto found = std::find_if(loaded.fields.begin(), loaded.fields.end(),
                              [&](const FieldInfo& f) { return f.name == def.name; });
    if (found == loaded.fields.end()) Fail("Field '" + def.name + "' not found");
    if (found->type != def.type) {
      auto type_name = [](FieldType t) { return t == FieldType::kInteger ? "i4" : "string"; };
      Fail("Type mismatch for field '" + def.name + "', expecting: " + type_name(def.type) +
           " actual: " + type_name(found->type));
    }
    if (def.type == FieldType::kText && found->width > def.width) {
      // The declared width stays in force: cut what the file held beyond it.
      found->width = def.width;
      // For example, a file width of 120 against a declared width of 100 cuts a 110-byte text to
      // its first 100 bytes, less trailing blanks. The cut text is a prefix, so the cell keeps its
      // offset in `base` and only gets a shorter length.
      size_t f = found - loaded.fields.begin();
      for (size_t r = 0; r < loaded.row_count(); ++r) {
        Cell& cell = loaded.cells[r * loaded.field_count() + f];
        if (cell.is_null()) continue;
        std::string_view text = loaded.TextOf(cell);
        std::string_view cut = ApplyTextRules(text, def.width);
        if (cut.size() != text.size()) {
          cell = Cell::BaseText(cut.data() - loaded.base.data(), cut.size());
          // Codes the reader learned are of the texts before the cut.
          if (loaded.learned.field == static_cast<int>(f)) loaded.learned = ValueCodes{};
        }
      }
    }
  }
}

// Does nothing on an open table. It uses the read-ahead data when `ahead` holds it for this file
// name, and otherwise reads the file itself. A failure at any step comes before Adopt, so the
// table stays closed.
void Table::Open(ReadAhead* ahead) {
  if (active_) return;
  FileIdentity identity;
  FileStamp stamp;
  TableData loaded;
  if (ahead == nullptr || !ahead->Take(file_name_, identity, stamp, loaded)) {
    ByteBuffer bytes = ReadWithIdentity(file_name_, identity, stamp);
    if (bytes.empty()) Fail("Missing data provider or data packet");
    loaded = ReadPacket(std::move(bytes));
  }
  BindDeclaredFields(loaded);
  // Any filter set before Open is cleared here, so a filter only takes effect when set after Open.
  filter_text_.clear();
  filtered_ = false;
  Adopt(std::move(loaded), identity, stamp);
}

// Makes `data` the table's rows and resets all that was derived from the old ones. Live snapshots
// take the old rows, indexes are rebuilt on demand, and counters and the checkpoint start from the
// new rows. The cursor goes to the first visible row.
void Table::Adopt(TableData data, const FileIdentity& identity, const FileStamp& stamp) {
  DropSnapshots();
  data_ = std::move(data);
  loaded_identity_ = identity;
  loaded_stamp_ = stamp;
  write_at_close_ = false;
  checkpoint_rows_ = data_.row_count();
  edited_since_checkpoint_.clear();
  pending_ = data_.pending;
  indexes_.clear();
  indexes_.resize(data_.fields.size());
  codes_.reset();
  // Codes carried by the packet are used only when they cover every row; otherwise a filter
  // rebuilds them when it needs them.
  if (data_.learned.field >= 0 && data_.learned.codes.size() == data_.row_count()) {
    codes_ = std::make_unique<FieldCodes>(data_, std::move(data_.learned));
  }
  data_.learned = ValueCodes{};
  active_ = true;
  current_ = kNoRow;
  state_ = State::kBrowse;
  modification_count_ = 0;
  unsaved_changes_ = 0;
  count_cache_.reset();
  Refilter();
}

void Table::Save() { Write(false); }

namespace {

// Hands the bytes on and hashes them as they pass, so that a save knows what
// it wrote without reading it back.
class HashingSink : public ByteSink {
 public:
  explicit HashingSink(ByteSink& out) : out_(out), state_(XXH3_createState()) {
    if (state_ == nullptr) throw std::bad_alloc();
    XXH3_64bits_reset(state_);
  }
  ~HashingSink() { XXH3_freeState(state_); }
  HashingSink(const HashingSink&) = delete;
  HashingSink& operator=(const HashingSink&) = delete;
  void Put(std::string_view bytes) override {
    Hash(bytes);
    out_.Put(bytes);
  }
  void PutPieces(std::span<const std::string_view> pieces) override {
    for (std::string_view piece : pieces) Hash(piece);
    out_.PutPieces(pieces);
  }
  // Gives size and hash of all bytes passed through, in the same form ReadWithIdentity gives for a
  // read, so the two compare directly.
  FileIdentity identity() const { return {true, size_, XXH3_64bits_digest(state_)}; }

 private:
  void Hash(std::string_view bytes) {
    XXH3_64bits_update(state_, bytes.data(), bytes.size());
    size_ += bytes.size();
  }
  ByteSink& out_;
  XXH3_state_t* state_;
  uint64_t size_ = 0;
};

}  // namespace

// With `let_go`, the callback given to SaveFileAtomically drops the rows and no identity is kept.
// Otherwise the hash taken while writing and a fresh stat become the loaded identity, so the
// table's own save does not later count as an outside change.
void Table::Write(bool let_go) {
  RequireActive();
  // An open edit or insert is posted first, so the file holds it.
  PostPending();
  mode_t mode = private_file_ ? 0600 : 0644;
  FileIdentity written;
  SaveFileAtomically(
      *ops_, file_name_, mode,
      [&](ByteSink& sink) {
        if (let_go) {
          WritePacket(data_, sink);  // a closing table needs no identity
          return;
        }
        HashingSink hashing(sink);
        WritePacket(data_, hashing);
        written = hashing.identity();
      },
      [&] {
        if (let_go) LetGo();
      });
  unsaved_changes_ = 0;
  write_at_close_ = false;
  if (!let_go) {
    loaded_identity_ = written;
    loaded_stamp_ = FileStamp::Of(file_name_);
  }
}

void Table::Close() {
  if (!active_) return;
  // The Drop guard releases the rows on every way out, including when the set-aside or the write
  // throws, so the table is closed after Close whatever happens.
  struct Drop {
    Table* t;
    ~Drop() { t->LetGo(); }
  } drop{this};
  // An outside version is first kept in a copy beside the file, and the table is marked to write
  // its own version over it.
  SetAsideExternalVersion();
  // Writes when posted changes are unsaved, when an outside version was set aside, or when the
  // file is missing.
  bool write =
      (modification_count_ > 0 && unsaved_changes_ > 0) || write_at_close_ || !FileExists(file_name_);
  // The rows are dropped whatever the save's outcome, so they go as soon as
  // their bytes are written.
  if (write) Write(true);
}

// Compares stamps first and reads the bytes only when the stamp has moved. A file that exists on
// one side only counts as changed. When the bytes still match, the new stamp is remembered, so the
// next check is cheap again.
bool Table::FileChangedOnDisk() {
  FileStamp now = FileStamp::Of(file_name_);
  if (now == loaded_stamp_) return false;
  if (!now.exists || !loaded_identity_.exists) return now.exists != loaded_identity_.exists;
  // Touched, copied over with the same bytes or moved back: only the bytes tell.
  FileIdentity identity;
  FileStamp stamp;
  try {
    ReadWithIdentity(file_name_, identity, stamp);
  } catch (const KranterError&) {
    return true;  // unreadable now: not the file we loaded
  }
  if (identity != loaded_identity_) return true;
  loaded_stamp_ = stamp;
  return false;
}

// Returns the path of the kept copy. It returns empty when nothing changed, when the changed file
// was already set aside at its present stamp, or when the file is gone; in that last case the
// table is still marked for writing.
std::string Table::SetAsideExternalVersion() {
  if (write_at_close_ && FileStamp::Of(file_name_) == set_aside_stamp_) return {};  // kept already
  if (!FileChangedOnDisk()) return {};
  write_at_close_ = true;
  std::string kept = FileExists(file_name_) ? KeepBeside(file_name_, ".extern-") : std::string();
  set_aside_stamp_ = FileStamp::Of(file_name_);
  return kept;
}

// Builds the notice for a set-aside. With `kept` empty it says the file was changed or removed;
// otherwise it names the kept copy. Both forms end by saying the program writes its own version.
std::string ExternalVersionNotice(const std::string& file, const std::string& kept) {
  return BaseNameOf(file) + " is buiten Kranter veranderd" +
         (kept.empty() ? std::string(" of verwijderd") : "; die versie is bewaard als " + BaseNameOf(kept)) +
         "; Kranter schrijft zijn eigen versie";
}

// Closes without writing: the table turns inactive, and live snapshots keep the rows they see.
void Table::LetGo() {
  active_ = false;
  DropSnapshots();
  data_ = TableData{};
  indexes_.clear();
  codes_.reset();
  current_ = kNoRow;
}

// Rebuilds the filter from filter_text_. For example, "naam='abc'" has '=' at 4 and size 10, so
// the field is "naam" and the value is the 3 bytes from 6, "abc"; "naam=''" gives the empty value.
// There is no escaping: the value is everything between the opening quote and the last byte.
void Table::ApplyFilter() {
  filter_active_ = false;
  filter_coded_ = false;
  filter_field_ = -1;
  count_cache_.reset();
  if (!filtered_ || filter_text_.empty()) return;
  // The one form in use: field='text'.
  size_t eq = filter_text_.find('=');
  if (eq == std::string::npos || filter_text_.size() < eq + 3 || filter_text_[eq + 1] != '\'' ||
      filter_text_.back() != '\'') {
    Fail("Filter expression '" + filter_text_ + "' is not supported");
  }
  int f = FieldIndexOf(filter_text_.substr(0, eq));
  if (f < 0) Fail("Field '" + filter_text_.substr(0, eq) + "' not found");
  filter_field_ = f;
  filter_value_ = filter_text_.substr(eq + 2, filter_text_.size() - eq - 3);
  filter_active_ = true;
  if (data_.fields[f].type != FieldType::kText) return;
  // For a text field each row gets a one-byte code of its value, and the filter compares codes;
  // rows coded kOther fall back to comparing text.
  if (!codes_ || codes_->field() != f) codes_ = std::make_unique<FieldCodes>(data_, f);
  filter_coded_ = true;
  filter_code_ = codes_->Lookup(filter_value_);
}

void Table::Refilter() {
  ApplyFilter();
  current_ = NextVisible(0);
}

void Table::SetFilterText(std::string text) {
  if (active_) PostPending();
  filter_text_ = std::move(text);
  if (active_ && filtered_) Refilter();
}

void Table::SetFiltered(bool on) {
  if (active_) PostPending();
  filtered_ = on;
  if (active_) Refilter();
}

bool Table::Visible(size_t row) const {
  if (!filter_active_) return true;
  if (filter_coded_) {
    uint8_t code = codes_->At(row);
    if (code != FieldCodes::kOther) return code == filter_code_;
  }
  return VisibleByText(row);
}

bool Table::VisibleByText(size_t row) const {
  Cell cell = data_.cell(row, filter_field_);
  if (cell.is_null()) return false;
  if (data_.fields[filter_field_].type == FieldType::kInteger) {
    // Integers are compared in decimal as std::to_string writes them, so a filter of "-5" matches
    // while "+5" or "05" never do.
    return std::to_string(cell.int_value()) == filter_value_;
  }
  return data_.TextOf(cell) == filter_value_;
}

size_t Table::NextVisible(size_t from) const {
  const size_t rows = data_.row_count();
  // When no row has kOther, the code bytes alone decide, so memchr can find the next match.
  if (filter_coded_ && codes_->rows_with(FieldCodes::kOther) == 0) {
    if (from >= rows) return kNoRow;
    const uint8_t* codes = codes_->codes();
    const void* hit = std::memchr(codes + from, filter_code_, rows - from);
    return hit == nullptr ? kNoRow : static_cast<const uint8_t*>(hit) - codes;
  }
  for (size_t r = from; r < rows; ++r) {
    if (Visible(r)) return r;
  }
  return kNoRow;
}

// With no kOther rows, the per-code count answers at once. Otherwise the count is cached until
// Post, Append or a new filter resets it.
int Table::RecordCount() {
  RequireActive();
  if (!filter_active_) return static_cast<int>(data_.row_count());
  if (filter_coded_ && codes_->rows_with(FieldCodes::kOther) == 0) {
    return static_cast<int>(codes_->rows_with(filter_code_));
  }
  if (!count_cache_) {
    int count = 0;
    for (size_t r = 0, rows = data_.row_count(); r < rows; ++r) count += Visible(r) ? 1 : 0;
    count_cache_ = count;
  }
  return *count_cache_;
}

// Lists the visible row numbers in ascending order and leaves no current row, so a caller must
// call First or Locate before reading fields again.
std::vector<uint32_t> Table::VisibleRows() {
  RequireActive();
  PostPending();
  std::vector<uint32_t> rows;
  rows.reserve(static_cast<size_t>(RecordCount()));
  const size_t total = data_.row_count();
  if (filter_coded_ && codes_->rows_with(FieldCodes::kOther) == 0) {
    // One pass over the code bytes.
    const uint8_t* codes = codes_->codes();
    const uint8_t wanted = filter_code_;
    for (size_t r = 0; r < total; ++r) {
      if (codes[r] == wanted) rows.push_back(static_cast<uint32_t>(r));
    }
  } else {
    for (size_t r = NextVisible(0); r != kNoRow; r = NextVisible(r + 1))
      rows.push_back(static_cast<uint32_t>(r));
  }
  current_ = kNoRow;
  return rows;
}

void Table::First() {
  RequireActive();
  PostPending();
  current_ = NextVisible(0);
}

void Table::Next() {
  RequireActive();
  PostPending();
  if (current_ != kNoRow) current_ = NextVisible(current_ + 1);
}

// An index is built on first use per field; Post keeps a built index current.
FieldIndex& Table::IndexFor(int field) {
  if (!indexes_[field]) indexes_[field] = std::make_unique<FieldIndex>(data_, field);
  return *indexes_[field];
}

// Turns a Value into a cell for `field`: null stays null, and a type that does not match the field
// fails. A text is stored in the extra arena after the text rules for the field's width, so "abc
// " in a width-100 field becomes "abc".
Cell Table::CellFor(int field, const Value& value) {
  const FieldInfo& info = data_.fields[field];
  if (value.is_null()) return Cell::Null();
  if (info.type == FieldType::kInteger) {
    if (!value.is_int()) Fail("Field '" + info.name + "' needs a whole number");
    return Cell::Int(value.AsInt());
  }
  if (!value.is_text()) Fail("Field '" + info.name + "' needs a text");
  return data_.StoreExtra(ApplyTextRules(value.AsText(), info.width));
}

// Moves the cursor to the first visible row whose `field` equals `value` and returns true; on
// false the cursor stays where it was. A null value, a value of the other type, or a text too long
// to be stored can match nothing, so these return false instead of failing.
bool Table::Locate(std::string_view field, const Value& value) {
  int f = RequireField(field);
  PostPending();
  const FieldInfo& info = data_.fields[f];
  if (value.is_null() || (info.type == FieldType::kInteger) != value.is_int()) return false;
  if (info.type == FieldType::kText && value.AsText().size() > TableData::kMaxTextLength) {
    return false;
  }
  // Texts are compared through the arena, so the probe text is borrowed there.
  size_t mark = data_.extra.size();
  // The probe sits in the arena only during the search; the resize below takes it back.
  Cell probe = info.type == FieldType::kInteger ? Cell::Int(value.AsInt()) : data_.StoreExtra(value.AsText());
  FieldIndex& index = IndexFor(f);
  // Index matches hidden by the filter are skipped, so the row found is the first visible match in
  // the index's order.
  uint32_t row = index.Find(probe);
  while (row != FieldIndex::kNone && !Visible(row)) row = index.Next(row);
  data_.extra.resize(mark);
  if (row == FieldIndex::kNone) return false;
  current_ = row;
  return true;
}

// During an edit or insert, the field readers see the unposted values in the edit buffer, not the
// row.
Cell Table::CurrentCell(int field) const {
  if (state_ != State::kBrowse) return edit_buffer_[field];
  if (current_ == kNoRow) return Cell::Null();
  return data_.cell(current_, field);
}

Value Table::ValueOf(Cell cell, int field) const {
  if (cell.is_null()) return Value();
  if (data_.fields[field].type == FieldType::kInteger) return Value(cell.int_value());
  return Value(std::string(data_.TextOf(cell)));
}

Value Table::FieldByName(std::string_view field) const {
  int f = RequireField(field);
  return ValueOf(CurrentCell(f), f);
}

std::optional<int32_t> Table::IntAt(int field) const {
  Cell cell = CurrentCell(field);
  if (cell.is_null()) return std::nullopt;
  return cell.int_value();
}

// The view points into the table's own storage, not into a copy.
std::string_view Table::TextAt(int field) const {
  Cell cell = CurrentCell(field);
  return cell.is_null() ? std::string_view() : data_.TextOf(cell);
}

// A second Edit during an edit or insert is ignored and leaves the buffer as it is.
void Table::Edit() {
  RequireActive();
  if (state_ != State::kBrowse) return;
  if (current_ == kNoRow) Fail("Cannot edit: there is no current record");
  const size_t nf = data_.field_count();
  edit_buffer_.assign(data_.cells.begin() + current_ * nf, data_.cells.begin() + (current_ + 1) * nf);
  state_ = State::kEdit;
}

// The new row is added at the end at once, with null cells, and counts in row_count while the
// insert is open. ChangedRows and MarkCheckpointed leave it out until it is posted.
void Table::Append() {
  RequireActive();
  PostPending();
  data_.cells.insert(data_.cells.end(), data_.field_count(), Cell::Null());
  current_ = data_.row_count() - 1;
  edit_buffer_.assign(data_.field_count(), Cell::Null());
  if (codes_) codes_->Set(current_, Cell::Null());
  state_ = State::kInsert;
  count_cache_.reset();
}

void Table::SetField(std::string_view field, const Value& value) {
  int f = RequireField(field);
  if (state_ == State::kBrowse) Fail("Dataset not in edit or insert mode");
  edit_buffer_[f] = CellFor(f, value);
}

// Before an edit overwrites a row, live snapshots keep its old cells. A row that existed at the
// last checkpoint is recorded as edited; later rows are reported as new in any case.
void Table::Post() {
  RequireActive();
  if (state_ == State::kBrowse) Fail("Dataset not in edit or insert mode");
  if (state_ == State::kEdit) {
    KeepRowForSnapshots(current_);
    if (current_ < checkpoint_rows_) edited_since_checkpoint_.insert(static_cast<uint32_t>(current_));
  }
  const size_t nf = data_.field_count();
  Cell* row = data_.cells.data() + current_ * nf;
  for (size_t f = 0; f < nf; ++f) {
    // Only a built index whose cell changes is updated: the row leaves under its old value and
    // rejoins under the new one.
    if (indexes_[f] && row[f] != edit_buffer_[f]) {
      indexes_[f]->Remove(static_cast<uint32_t>(current_), row[f]);
      row[f] = edit_buffer_[f];
      indexes_[f]->Insert(static_cast<uint32_t>(current_));
    } else {
      row[f] = edit_buffer_[f];
    }
  }
  if (codes_) {
    codes_->Set(current_, row[codes_->field()]);
    // The value may just have received its code.
    if (filter_coded_ && filter_code_ == FieldCodes::kAbsent) filter_code_ = codes_->Lookup(filter_value_);
  }
  state_ = State::kBrowse;
  ++modification_count_;
  ++unsaved_changes_;
  ++pending_;
  count_cache_.reset();
}

void Table::PostPending() {
  if (state_ != State::kBrowse) Post();
}

// Posts any open edit and zeroes the count of posts, which Adopt took from the loaded packet.
void Table::Commit() {
  RequireActive();
  PostPending();
  pending_ = 0;
}

// A snapshot records the row count at this moment. Later edits to those rows hand it their old
// cells, and rows appended later lie beyond its count. The table keeps only weak references and
// prunes expired ones here.
std::shared_ptr<const RowSnapshot> Table::Snapshot() {
  RequireActive();
  PostPending();
  auto snapshot = std::make_shared<RowSnapshot>();
  snapshot->data_ = &data_;
  snapshot->rows_ = data_.row_count();
  std::erase_if(snapshots_, [](const auto& w) { return w.expired(); });
  snapshots_.push_back(snapshot);
  return snapshot;
}

void Table::KeepRowForSnapshots(size_t row) {
  const size_t nf = data_.field_count();
  const Cell* cells = data_.cells.data() + row * nf;
  for (const auto& weak : snapshots_) {
    std::shared_ptr<RowSnapshot> s = weak.lock();
    if (!s || row >= s->rows_) continue;
    // try_emplace keeps only the first copy, so a snapshot holds each row as it was when the
    // snapshot was taken. For example, with a snapshot of 10 rows, two edits of row 3 keep row 3's
    // original cells, and an edit of row 12 is skipped.
    s->before_edit_.try_emplace(static_cast<uint32_t>(row), cells, cells + nf);
  }
}

void Table::DropSnapshots() {
  // A snapshot still in use takes the rows along, so that a list shows what it
  // showed until it goes; they are freed with the last snapshot.
  std::shared_ptr<const TableData> rows;
  for (const auto& weak : snapshots_) {
    if (std::shared_ptr<RowSnapshot> s = weak.lock()) {
      // All live snapshots share one moved-out copy of the rows. data_ is left moved-from, and
      // each caller replaces it right after.
      if (!rows) rows = std::make_shared<const TableData>(std::move(data_));
      s->owned_ = rows;
      s->data_ = rows.get();
    }
  }
  snapshots_.clear();
}

// Gives the edited rows from before the checkpoint, sorted, followed by the rows appended since;
// the list ascends throughout. For example, with the checkpoint at 10, rows 2 and 7 edited, and 13
// rows including an open insert, the result is 2, 7, 10, 11.
std::vector<uint32_t> Table::ChangedRows() const {
  std::vector<uint32_t> rows(edited_since_checkpoint_.begin(), edited_since_checkpoint_.end());
  std::sort(rows.begin(), rows.end());
  size_t end = data_.row_count();
  if (state_ == State::kInsert) --end;
  for (size_t r = checkpoint_rows_; r < end; ++r) rows.push_back(static_cast<uint32_t>(r));
  return rows;
}

void Table::MarkCheckpointed() {
  checkpoint_rows_ = data_.row_count();
  if (state_ == State::kInsert) --checkpoint_rows_;
  edited_since_checkpoint_.clear();
}

// Writes `values` into `row`, or appends them when `row` equals the row count. Counts and types
// are checked before the row changes, so false leaves the rows as they were; a null matches either
// type. The cursor stays on that row even when the filter hides it.
bool Table::RestoreRow(size_t row, const std::vector<Value>& values) {
  RequireActive();
  PostPending();
  const size_t nf = data_.field_count();
  if (row > data_.row_count() || values.size() != nf) return false;
  for (size_t f = 0; f < nf; ++f) {
    if (values[f].is_null()) continue;
    if ((data_.fields[f].type == FieldType::kInteger) != values[f].is_int()) return false;
  }
  if (row == data_.row_count()) {
    Append();
  } else {
    current_ = row;
    Edit();
  }
  for (size_t f = 0; f < nf; ++f) edit_buffer_[f] = CellFor(static_cast<int>(f), values[f]);
  Post();
  return true;
}

// Serialises the rows as stored: an open edit's new values stay in the edit buffer and are left
// out, while an open insert's all-null row is included.
std::string Table::ToPacket() const { return PacketToString(data_); }

}  // namespace kranter::store
