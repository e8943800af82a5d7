#include "store/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <set>

#include "base/crc32.h"
#include "base/error.h"

namespace kranter::store {
namespace {

constexpr char kMagic[] = "KRANTERJ";
constexpr uint32_t kVersion = 2;
constexpr char kBatch = 'B';
constexpr mode_t kJournalMode = 0600;  // the settings' journal holds the proxy password

void PutU8(std::string& out, uint8_t v) { out.push_back(static_cast<char>(v)); }
template <typename T>
void PutLe(std::string& out, T v) {
  auto u = static_cast<std::make_unsigned_t<T>>(v);
  for (size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

/// Reads little-endian numbers off a byte string; once a read runs past the
/// end, `ok` is false and every later read gives 0.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  size_t at() const { return at_; }
  template <typename T>
  T Le() {
    if (!Need(sizeof(T))) return 0;
    std::make_unsigned_t<T> u = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
      u |= static_cast<std::make_unsigned_t<T>>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
    }
    at_ += sizeof(T);
    return static_cast<T>(u);
  }
  std::string_view Bytes(size_t n) {
    if (!Need(n)) return {};
    std::string_view v = bytes_.substr(at_, n);
    at_ += n;
    return v;
  }

 private:
  bool Need(size_t n) {
    if (ok_ && bytes_.size() - at_ >= n) return true;
    ok_ = false;
    return false;
  }
  std::string_view bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

std::string FieldList(const std::vector<FieldInfo>& fields) {
  std::string out;
  PutLe<uint32_t>(out, static_cast<uint32_t>(fields.size()));
  for (const FieldInfo& f : fields) {
    PutU8(out, f.type == FieldType::kInteger ? 0 : 1);
    PutLe<uint16_t>(out, static_cast<uint16_t>(f.name.size()));
    out += f.name;
  }
  return out;
}

std::string Header(const Table& table, uint64_t first_checkpoint) {
  const FileIdentity& id = table.loaded_identity();
  std::string payload;
  PutU8(payload, id.exists ? 1 : 0);
  PutLe<uint64_t>(payload, id.size);
  PutLe<uint64_t>(payload, id.hash);
  PutLe<uint64_t>(payload, first_checkpoint);
  payload += FieldList(table.data().fields);
  std::string out(kMagic, 8);
  PutLe<uint32_t>(out, kVersion);
  PutLe<uint32_t>(out, static_cast<uint32_t>(payload.size()));
  out += payload;
  PutLe<uint32_t>(out, Crc32(payload));
  return out;
}

void PutRow(std::string& out, const TableData& data, uint32_t row) {
  PutLe<uint32_t>(out, row);
  for (size_t f = 0; f < data.field_count(); ++f) {
    Cell cell = data.cell(row, f);
    if (cell.is_null()) {
      PutU8(out, 0);
    } else if (data.fields[f].type == FieldType::kInteger) {
      PutU8(out, 1);
      PutLe<int32_t>(out, cell.int_value());
    } else {
      std::string_view text = data.TextOf(cell);
      PutU8(out, 2);
      PutLe<uint16_t>(out, static_cast<uint16_t>(text.size()));
      out += text;
    }
  }
}

std::string BatchRecord(const Table& table, uint64_t number, uint8_t members, size_t rows_before,
                        const std::vector<uint32_t>& rows) {
  std::string body;
  PutLe<uint64_t>(body, number);
  PutU8(body, members);
  PutLe<uint32_t>(body, static_cast<uint32_t>(rows_before));
  PutLe<uint32_t>(body, static_cast<uint32_t>(rows.size()));
  for (uint32_t row : rows) PutRow(body, table.data(), row);
  std::string typed(1, kBatch);
  typed += body;
  std::string out;
  PutLe<uint32_t>(out, static_cast<uint32_t>(body.size()));
  PutLe<uint32_t>(out, Crc32(typed));
  out += typed;
  return out;
}

constexpr uint32_t kMaxHeader = 1 << 16;           // a field list is a few hundred bytes
constexpr size_t kFrame = 9;                       // u32 length, u32 crc, u8 type
constexpr size_t kMinBatchBody = 8 + 1 + 4 + 4;    // number, members, rows before, entries
constexpr size_t kReadWhole = size_t{1} << 20;     // larger records are checked before they are read
constexpr uint64_t kMaxSkippedNumbers = 1u << 20;  // a record found past damage continues the count

uint32_t LeAt(std::string_view bytes, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return v;
}

/// A journal read a record at a time: a damaged, foreign or endless file
/// costs no more memory than its largest whole record.
class JournalFile {
 public:
  explicit JournalFile(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      missing_ = errno == ENOENT;
      return;
    }
    struct stat st;
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<uint64_t>(st.st_size);
  }
  ~JournalFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;

  bool missing() const { return missing_; }
  bool readable() const { return fd_ >= 0; }
  uint64_t size() const { return size_; }

  /// Exactly `n` bytes from `at` into `into`; false past the end or on an error.
  bool Read(uint64_t at, size_t n, std::string& into) const { return PreadExactly(fd_, at, n, into); }

  enum class Frame { kGood, kTorn, kBad };
  /// The record at `at`: its type and body in `typed`, and where it ends.
  /// kTorn: the file ends inside it (a kill during an append); kBad: its bytes
  /// fail their checksum.
  Frame ReadRecord(uint64_t at, std::string& typed, uint64_t& end) const {
    std::string frame;
    if (size_ - at < kFrame || !Read(at, 8, frame)) return Frame::kTorn;
    const uint32_t length = LeAt(frame, 0), crc = LeAt(frame, 4);
    if (length > size_ - at - kFrame) return Frame::kTorn;
    if (length >= kReadWhole && StreamedCrc(at + 8, size_t{length} + 1) != crc) return Frame::kBad;
    if (!Read(at + 8, size_t{length} + 1, typed) || Crc32(typed) != crc) return Frame::kBad;
    end = at + kFrame + length;
    return Frame::kGood;
  }

  /// True when what lies from `at` to the end may be the start of a batch
  /// record cut short (a kill during an append) rather than other bytes.
  bool CutShortBatch(uint64_t at) const {
    std::string type;
    return size_ - at <= 8 || (Read(at + 8, 1, type) && type[0] == kBatch);
  }

  /// The first offset from `from` on where a whole batch record of a
  /// checkpoint after `after` starts, or size() when there is none.
  uint64_t FindRecord(uint64_t from, uint64_t after) const {
    constexpr size_t kWindow = size_t{1} << 20;
    constexpr size_t kLook = kFrame + 8;  // the frame and the checkpoint number
    std::string window, typed;
    for (uint64_t base = from; base + kFrame + kMinBatchBody <= size_; base += kWindow) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(kWindow + kLook, size_ - base));
      if (!Read(base, want, window)) break;
      for (size_t i = 0; i < kWindow && i + kLook <= want; ++i) {
        if (window[i + 8] != kBatch) continue;
        const uint64_t length = LeAt(window, i);
        if (length < kMinBatchBody || length > size_ - (base + i) - kFrame) continue;
        const uint64_t number = LeAt(window, i + 9) | uint64_t{LeAt(window, i + 13)} << 32;
        if (number <= after || number - after > kMaxSkippedNumbers) continue;
        uint64_t end;
        if (ReadRecord(base + i, typed, end) == Frame::kGood) return base + i;
      }
    }
    return size_;
  }

 private:
  uint32_t StreamedCrc(uint64_t at, size_t n) const {
    uint32_t crc = 0;
    std::string chunk;
    for (size_t done = 0; done < n;) {
      const size_t part = std::min(n - done, kReadWhole);
      if (!Read(at + done, part, chunk)) return ~Crc32(chunk);  // differs from any crc of these bytes
      crc = Crc32(chunk, crc);
      done += part;
    }
    return crc;
  }

  int fd_ = -1;
  bool missing_ = false;
  uint64_t size_ = 0;
};

/// One checkpoint as a journal holds it.
struct Batch {
  uint64_t number = 0;
  uint8_t members = 0;
  uint32_t rows_before = 0;  // the table's rows before it: entries from here on append
  std::vector<std::pair<uint32_t, std::vector<Value>>> rows;
};

// The body of a batch record, with the field types of the journal's header.
bool ParseBatch(std::string_view body, const std::vector<FieldType>& types, Batch& batch) {
  Cursor c(body);
  batch.number = c.Le<uint64_t>();
  batch.members = c.Le<uint8_t>();
  batch.rows_before = c.Le<uint32_t>();
  uint32_t count = c.Le<uint32_t>();
  for (uint32_t i = 0; i < count && c.ok(); ++i) {
    uint32_t row = c.Le<uint32_t>();
    std::vector<Value> values;
    for (FieldType type : types) {
      uint8_t tag = c.Le<uint8_t>();
      if (tag == 0) {
        values.emplace_back();
      } else if (tag == 1 && type == FieldType::kInteger) {
        values.emplace_back(c.Le<int32_t>());
      } else if (tag == 2 && type == FieldType::kText) {
        uint16_t n = c.Le<uint16_t>();
        values.emplace_back(std::string(c.Bytes(n)));
      } else {
        return false;
      }
    }
    batch.rows.push_back({row, std::move(values)});
  }
  return c.ok() && c.at() == body.size();
}

/// What a journal's header says, when it reads whole.
struct Head {
  uint32_t version = 0;
  FileIdentity identity;
  uint64_t first_checkpoint = 0;
  std::vector<FieldType> types;
  std::string field_list;  // as written
  uint64_t end = 0;        // where the records start
};

bool ReadHead(const JournalFile& file, Head& head) {
  std::string bytes;
  if (!file.Read(0, 16, bytes) || bytes.compare(0, 8, kMagic, 8) != 0) return false;
  head.version = LeAt(bytes, 8);
  const uint32_t n = LeAt(bytes, 12);
  if (head.version != kVersion) return true;  // of another program version: the caller decides
  std::string payload, crc;
  if (n > kMaxHeader || !file.Read(16, n, payload) || !file.Read(16 + n, 4, crc)) return false;
  if (LeAt(crc, 0) != Crc32(payload)) return false;
  Cursor h(payload);
  head.identity.exists = h.Le<uint8_t>() != 0;
  head.identity.size = h.Le<uint64_t>();
  head.identity.hash = h.Le<uint64_t>();
  head.first_checkpoint = h.Le<uint64_t>();
  const size_t field_list_at = h.at();
  uint32_t fields = h.Le<uint32_t>();
  for (uint32_t f = 0; f < fields && h.ok(); ++f) {
    head.types.push_back(h.Le<uint8_t>() == 0 ? FieldType::kInteger : FieldType::kText);
    h.Bytes(h.Le<uint16_t>());
  }
  if (!h.ok() || h.at() != payload.size()) return false;
  head.field_list = payload.substr(field_list_at);
  head.end = 16 + uint64_t{n} + 4;
  return true;
}

/// Row numbers as a journal counts them, onto the table's. They are the same
/// until damage hides the rows some checkpoint appended: rows the journal
/// appends after that follow on at the table's end, and the rows of the gap,
/// which this table never got, are passed over when later records change them.
class RowMap {
 public:
  explicit RowMap(size_t rows) : journal_rows_(rows) {}
  static constexpr size_t kUnknown = static_cast<size_t>(-1);

  /// True when `batch` follows on from the rows so far: it begins where the
  /// last one ended, or later when `gaps_allowed` (damage came before it),
  /// and appends its rows one after another.
  bool FollowsOn(const Batch& batch, bool gaps_allowed) const {
    if (batch.rows_before < journal_rows_ || (batch.rows_before > journal_rows_ && !gaps_allowed))
      return false;
    size_t next = batch.rows_before;
    for (const auto& entry : batch.rows) {
      if (entry.first > next) return false;
      if (entry.first == next) ++next;
    }
    return true;
  }
  /// Starts the rows of a batch that FollowsOn.
  void Begin(const Batch& batch) {
    if (batch.rows_before > journal_rows_) gaps_.push_back({journal_rows_, batch.rows_before});
    journal_rows_ = batch.rows_before;
  }
  /// The table's row for the journal's `row` of the batch begun; an append
  /// when it is the table's row count, kUnknown for a row of a gap.
  size_t Place(uint32_t row, size_t table_rows) {
    if (row == journal_rows_) {
      ++journal_rows_;
      return table_rows;
    }
    size_t shift = 0;
    for (auto [from, to] : gaps_) {
      if (row >= to) {
        shift += to - from;
      } else if (row >= from) {
        return kUnknown;
      }
    }
    return row - shift;
  }

 private:
  size_t journal_rows_;
  std::vector<std::pair<size_t, size_t>> gaps_;  // journal rows [from, to) this table lacks
};

std::string Checkpoints(uint64_t n) {
  return n == 1 ? "1 controlepunt" : std::to_string(n) + " controlepunten";
}

}  // namespace

/// How the next checkpoint writes a table's journal.
struct Journals::State {
  enum Mode { kFresh, kAppend, kRewrite } mode = kFresh;
  std::string path;
  size_t good_length = 0;  // kAppend: the bytes on disk that count
  std::string rewrite;     // kRewrite: the journal to write
};

/// What a start made of one table's journal.
struct Journals::Replay {
  enum Status { kMissing, kApplied, kSetAside } status = kMissing;
  uint64_t first_checkpoint = 0;
  uint64_t highest = 0;                               // highest checkpoint number read
  std::vector<std::pair<uint64_t, uint8_t>> applied;  // checkpoint, members
  std::set<uint64_t> numbers;                         // of the checkpoints applied
  uint64_t skipped = 0, skipped_bytes = 0, dropped_rows = 0;
  uint64_t torn_bytes = 0;  // a record cut short at the end
};

Journals::Journals(std::vector<Table*> tables, FileOps* ops, std::function<void(const std::string&)> report)
    : tables_(std::move(tables)), ops_(ops), report_(std::move(report)), states_(tables_.size()) {
  assert(tables_.size() <= kMaxTables);
}

Journals::~Journals() = default;

std::string Journals::PathFor(const std::string& data_file) { return data_file + ".journal"; }

void Journals::Report(const std::string& message) {
  if (report_) report_(message);
}

void Journals::Recover() {
  for (Table* table : tables_) {
    if (!table->active()) return;
  }
  std::vector<Replay> replays(tables_.size());
  for (size_t i = 0; i < tables_.size(); ++i) {
    states_[i] = State{State::kFresh, PathFor(tables_[i]->file_name()), 0, {}};
    replays[i] = ReplayOne(i);
    next_checkpoint_ = std::max(next_checkpoint_, replays[i].highest + 1);
  }
  // A checkpoint is applied to each table whose journal holds it whole; a
  // member whose journal was gone or damaged and lacks it lags behind by that
  // checkpoint. (One that lacks only the checkpoint a kill cut short between
  // the members' appends is as far as the cycle got.)
  for (size_t m = 0; m < tables_.size(); ++m) {
    const Replay& r = replays[m];
    if (r.status == Replay::kApplied && r.skipped == 0 && r.torn_bytes == 0) continue;
    uint64_t lacking = 0;
    std::set<uint64_t> counted;
    for (size_t i = 0; i < tables_.size(); ++i) {
      for (auto [number, members] : replays[i].applied) {
        if (i == m || !(members & (1u << m)) || counted.count(number)) continue;
        bool holds = r.numbers.count(number) || (r.status == Replay::kApplied && number < r.first_checkpoint);
        if (!holds && counted.insert(number).second) ++lacking;
      }
    }
    if (lacking > 0) {
      Report("herstel: " + BaseNameOf(states_[m].path) + " mist " + Checkpoints(lacking) +
             " van de andere tabellen; " + BaseNameOf(tables_[m]->file_name()) + " kan daardoor achterlopen");
    }
  }
}

Journals::Replay Journals::ReplayOne(size_t i) {
  Replay r;
  Table& table = *tables_[i];
  State& st = states_[i];
  const std::string name = BaseNameOf(st.path);
  JournalFile file(st.path);
  if (file.missing()) return r;
  Head head;
  const bool whole = file.readable() && ReadHead(file, head);
  std::string reason;
  if (!whole) {
    reason = "is onleesbaar";
  } else if (head.version != kVersion) {
    reason = "is van een andere versie van het programma";
  } else if (head.field_list != FieldList(table.data().fields)) {
    reason = "hoort bij andere velden";
  } else if (head.identity != table.loaded_identity()) {
    reason = "hoort niet bij deze " + BaseNameOf(table.file_name());
  }
  if (!reason.empty()) {
    r.status = Replay::kSetAside;
    try {
      std::string kept = KeepBeside(st.path, ".apart-", /*move=*/true);
      Report("herstel: " + name + " (" + std::to_string(file.size()) + " bytes) " + reason +
             "; niet toegepast, bewaard als " + BaseNameOf(kept));
    } catch (const KranterError& e) {
      Report("herstel: " + name + " " + reason + "; niet toegepast: " + e.what());
    }
    return r;
  }
  r.status = Replay::kApplied;
  r.first_checkpoint = head.first_checkpoint;
  r.highest = head.first_checkpoint > 0 ? head.first_checkpoint - 1 : 0;
  const size_t file_rows = table.total_rows();
  RowMap map(file_rows);
  bool damaged = false;  // a later record may lie past rows it never saw
  std::string typed;
  uint64_t at = head.end;
  while (at < file.size()) {
    uint64_t end = 0;
    JournalFile::Frame frame = file.ReadRecord(at, typed, end);
    if (frame == JournalFile::Frame::kGood) {
      Batch batch;
      if (typed[0] == kBatch && ParseBatch(std::string_view(typed).substr(1), head.types, batch) &&
          map.FollowsOn(batch, damaged)) {
        map.Begin(batch);
        for (const auto& [row, values] : batch.rows) {
          size_t place = map.Place(row, table.total_rows());
          if (place == RowMap::kUnknown || !table.RestoreRow(place, values)) ++r.dropped_rows;
        }
        r.applied.push_back({batch.number, batch.members});
        r.numbers.insert(batch.number);
        r.highest = std::max(r.highest, batch.number);
      } else {
        ++r.skipped;  // whole, but not one this program can apply here
        r.skipped_bytes += end - at;
        damaged = true;
      }
      at = end;
      continue;
    }
    const uint64_t next = file.FindRecord(at + 1, r.highest);
    if (frame == JournalFile::Frame::kTorn && next == file.size() && file.CutShortBatch(at)) {
      r.torn_bytes = next - at;  // a kill during the last append: that checkpoint never completed
    } else {
      ++r.skipped;
      r.skipped_bytes += next - at;
      damaged = true;
    }
    at = next;
  }
  if (r.skipped > 0 || r.dropped_rows > 0) {
    std::string kept;
    try {
      kept = ", bewaard als " + BaseNameOf(KeepBeside(st.path, ".beschadigd-"));
    } catch (const KranterError& e) {
      kept = std::string(" (") + e.what() + ")";
    }
    Report("herstel: " + name + ": " + Checkpoints(r.skipped) + " (" + std::to_string(r.skipped_bytes) +
           " bytes) beschadigd of niet passend, niet toegepast; " + Checkpoints(r.applied.size()) +
           " toegepast" +
           (r.dropped_rows > 0 ? ", " + std::to_string(r.dropped_rows) + " rijen overgeslagen" : "") + kept);
  }
  if (r.torn_bytes > 0) {
    Report("herstel: " + name + ": een onvolledig laatste controlepunt (" + std::to_string(r.torn_bytes) +
           " bytes) niet toegepast");
  }
  std::vector<uint32_t> restored = table.ChangedRows();
  table.Commit();
  table.MarkCheckpointed();
  if (r.skipped == 0 && r.dropped_rows == 0 && r.torn_bytes == 0) {
    st.mode = State::kAppend;
    st.good_length = file.size();
    return r;
  }
  // What counts is written anew at once, as one record of every row restored,
  // so that later appends follow whole records and a later start reads what
  // this one applied.
  std::string bytes = Header(table, r.highest);
  if (!restored.empty()) {
    bytes += BatchRecord(table, r.highest, static_cast<uint8_t>(1u << i), file_rows, restored);
  }
  try {
    WriteAnew(st, bytes);
  } catch (const KranterError&) {
    st.mode = State::kRewrite;
    st.rewrite = std::move(bytes);
  }
  return r;
}

void Journals::Checkpoint() {
  for (size_t i = 0; i < tables_.size(); ++i) {
    if (tables_[i]->active()) TakeBackDataFile(i);
  }
  std::vector<std::vector<uint32_t>> changed(tables_.size());
  uint8_t members = 0;
  for (size_t i = 0; i < tables_.size(); ++i) {
    if (!tables_[i]->active()) continue;
    changed[i] = tables_[i]->ChangedRows();
    if (!changed[i].empty()) members |= static_cast<uint8_t>(1u << i);
  }
  if (members == 0) return;
  const uint64_t number = next_checkpoint_++;
  for (size_t i = 0; i < tables_.size(); ++i) {
    if (!(members & (1u << i))) continue;
    std::string record = BatchRecord(*tables_[i], number, members, tables_[i]->checkpoint_rows(), changed[i]);
    Write(i, number, record);
  }
  for (size_t i = 0; i < tables_.size(); ++i) {
    if (members & (1u << i)) tables_[i]->MarkCheckpointed();
  }
}

void Journals::TakeBackDataFile(size_t i) {
  Table& table = *tables_[i];
  std::string kept = table.SetAsideExternalVersion();
  if (!table.other_version_found()) return;
  // A journal continues the file it was begun on: another program's file in
  // its place would make it useless after a crash. Ours goes back now.
  Report(ExternalVersionNotice(table.file_name(), kept));
  table.Save();
  table.MarkCheckpointed();
  State& st = states_[i];
  st.path = PathFor(table.file_name());
  WriteAnew(st, Header(table, next_checkpoint_));
}

void Journals::Write(size_t i, uint64_t number, const std::string& record) {
  State& st = states_[i];
  st.path = PathFor(tables_[i]->file_name());
  if (st.mode == State::kAppend && AppendInPlace(st, record)) return;
  std::string bytes;
  if (st.mode == State::kFresh) {
    bytes = Header(*tables_[i], number);
  } else if (!st.rewrite.empty()) {
    bytes = st.rewrite;
  } else {
    // A failed append may have left a torn record: what counts is read back.
    JournalFile file(st.path);
    if (file.missing() || file.size() < st.good_length) {
      bytes = Header(*tables_[i], number);  // gone from under us: start again from the loaded file
    } else if (!file.Read(0, st.good_length, bytes)) {
      ThrowSaveFailure(st.path, errno);
    }
  }
  WriteAnew(st, bytes + record);
}

void Journals::WriteAnew(State& st, const std::string& bytes) {
  SaveFileAtomically(*ops_, st.path, kJournalMode, [&](ByteSink& sink) { sink.Put(bytes); });
  st.mode = State::kAppend;
  st.good_length = bytes.size();
  st.rewrite.clear();
}

bool Journals::AppendInPlace(State& st, const std::string& record) {
  int fd = ops_->Open(st.path, O_WRONLY | O_APPEND, 0);
  if (fd < 0) {
    if (errno == ENOENT) {
      st.mode = State::kFresh;
      return false;
    }
    ThrowSaveFailure(st.path, errno);
  }
  const std::string_view bytes = record;
  int error = WriteFully(*ops_, fd, std::span(&bytes, 1));
  if (error == 0 && ops_->Fsync(fd) != 0) error = errno;
  if (ops_->Close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    // What was written may be a torn record: the next checkpoint writes the
    // journal anew from the part that counts.
    st.mode = State::kRewrite;
    ThrowSaveFailure(st.path, error);
  }
  st.good_length += record.size();
  return true;
}

void Journals::Remove(const Table& table) {
  for (size_t i = 0; i < tables_.size(); ++i) {
    if (tables_[i] != &table) continue;
    std::string path = PathFor(table.file_name());
    ops_->Unlink(path);
    states_[i] = State{State::kFresh, path, 0, {}};
  }
}

void Journals::Remove() {
  for (Table* table : tables_) Remove(*table);
}

}  // namespace kranter::store
