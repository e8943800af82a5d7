#include "store/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <set>

#include "store/error.h"

namespace kranter::store {
namespace {

constexpr char kMagic[] = "KRANTERJ";
constexpr uint32_t kVersion = 1;
constexpr char kBatch = 'B';
constexpr mode_t kJournalMode = 0600;  // the settings' journal holds the proxy password

const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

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
  explicit Cursor(std::string_view bytes, size_t at = 0) : bytes_(bytes), at_(at) {}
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
  size_t at_;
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
  PutLe<uint64_t>(payload, id.device);
  PutLe<uint64_t>(payload, id.inode);
  PutLe<int64_t>(payload, id.mtime_ns);
  PutLe<uint64_t>(payload, id.sample_hash);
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
    uint64_t cell = data.cell(row, f);
    if (TableData::IsNull(cell)) {
      PutU8(out, 0);
    } else if (data.fields[f].type == FieldType::kInteger) {
      PutU8(out, 1);
      PutLe<int32_t>(out, TableData::IntOf(cell));
    } else {
      std::string_view text = data.TextOf(cell);
      PutU8(out, 2);
      PutLe<uint16_t>(out, static_cast<uint16_t>(text.size()));
      out += text;
    }
  }
}

std::string BatchRecord(const Table& table, uint64_t number, uint8_t members,
                        const std::vector<uint32_t>& rows) {
  std::string body;
  PutLe<uint64_t>(body, number);
  PutU8(body, members);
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

/// One checkpoint as a journal holds it.
struct Batch {
  uint64_t number = 0;
  uint8_t members = 0;
  size_t offset = 0;  // where its record starts in the journal
  size_t end = 0;     // and where it ends
  std::vector<std::pair<uint32_t, std::vector<Value>>> rows;
};

/// What a journal file holds, as far as it can be read.
struct Parsed {
  enum Status { kMissing, kUnreadable, kForeign, kGood } status = kMissing;
  uint64_t first_checkpoint = 0;
  size_t file_size = 0;
  size_t good_length = 0;  // header and the records that read whole
  uint64_t highest = 0;    // highest checkpoint number seen
  size_t header_length = 0;
  std::string bytes;
  std::vector<Batch> batches;
  std::set<uint64_t> numbers;
};

bool ReadWhole(const std::string& path, std::string& bytes, bool& missing) {
  missing = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    missing = errno == ENOENT;
    return false;
  }
  char chunk[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return n == 0;
    }
    bytes.append(chunk, static_cast<size_t>(n));
  }
}

// The body of a batch record, with the field types of the journal's header.
bool ParseBatch(std::string_view body, const std::vector<FieldType>& types, Batch& batch) {
  Cursor c(body);
  batch.number = c.Le<uint64_t>();
  batch.members = c.Le<uint8_t>();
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

Parsed ParseJournal(const std::string& path, const Table& table) {
  Parsed p;
  std::string bytes;
  bool missing;
  if (!ReadWhole(path, bytes, missing)) {
    p.status = missing ? Parsed::kMissing : Parsed::kUnreadable;
    return p;
  }
  p.file_size = bytes.size();
  p.status = Parsed::kUnreadable;
  Cursor c(bytes);
  if (c.Bytes(8) != std::string_view(kMagic, 8) || c.Le<uint32_t>() != kVersion) return p;
  uint32_t n = c.Le<uint32_t>();
  std::string_view payload = c.Bytes(n);
  if (!c.ok() || c.Le<uint32_t>() != Crc32(payload) || !c.ok()) return p;
  Cursor h(payload);
  FileIdentity id;
  id.exists = h.Le<uint8_t>() != 0;
  id.size = h.Le<uint64_t>();
  id.device = h.Le<uint64_t>();
  id.inode = h.Le<uint64_t>();
  id.mtime_ns = h.Le<int64_t>();
  id.sample_hash = h.Le<uint64_t>();
  p.first_checkpoint = h.Le<uint64_t>();
  std::vector<FieldType> types;
  uint32_t fields = h.Le<uint32_t>();
  for (uint32_t f = 0; f < fields && h.ok(); ++f) {
    types.push_back(h.Le<uint8_t>() == 0 ? FieldType::kInteger : FieldType::kText);
    h.Bytes(h.Le<uint16_t>());
  }
  if (!h.ok()) return p;
  constexpr size_t kFieldListAt = 1 + 5 * 8 + 8;
  bool fits = id == table.loaded_identity() && payload.substr(kFieldListAt) == FieldList(table.data().fields);
  p.status = fits ? Parsed::kGood : Parsed::kForeign;
  p.highest = p.first_checkpoint > 0 ? p.first_checkpoint - 1 : 0;
  p.good_length = p.header_length = c.at();
  for (;;) {
    Cursor r(bytes, p.good_length);
    uint32_t length = r.Le<uint32_t>();
    uint32_t crc = r.Le<uint32_t>();
    std::string_view typed = r.Bytes(size_t{length} + 1);
    if (!r.ok() || Crc32(typed) != crc || typed[0] != kBatch) break;
    Batch batch;
    batch.offset = p.good_length;
    if (!ParseBatch(typed.substr(1), types, batch)) break;
    batch.end = r.at();
    p.highest = std::max(p.highest, batch.number);
    p.numbers.insert(batch.number);
    p.batches.push_back(std::move(batch));
    p.good_length = r.at();
  }
  p.bytes = std::move(bytes);
  return p;
}

// True when the entries of `batch` follow on from a table of `rows` rows.
bool FollowsOn(const Batch& batch, size_t rows) {
  for (const auto& [row, values] : batch.rows) {
    if (row > rows) return false;
    if (row == rows) ++rows;
  }
  return true;
}

[[noreturn]] void ThrowFor(const std::string& path, int error) {
  throw KranterError("Het bestand \"" + path +
                     "\" kon niet worden opgeslagen: " + std::strerror(error == 0 ? EIO : error));
}

}  // namespace

uint32_t Crc32(std::string_view bytes, uint32_t crc) {
  const auto& table = CrcTable();
  crc = ~crc;
  for (unsigned char b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

/// How the next checkpoint writes a table's journal.
struct Journals::State {
  enum Mode { kFresh, kAppend, kRewrite } mode = kFresh;
  std::string path;
  size_t good_length = 0;  // kAppend, kRewrite: the bytes on disk that count
  std::string rewrite;     // kRewrite: the journal to write, when not those bytes
};

Journals::Journals(std::vector<Table*> tables, FileOps* ops)
    : tables_(std::move(tables)), ops_(ops), states_(tables_.size()) {}

Journals::~Journals() = default;

std::string Journals::PathFor(const std::string& data_file) { return data_file + ".journal"; }

void Journals::Recover() {
  for (Table* table : tables_) {
    if (!table->active()) return;
  }
  std::vector<Parsed> parsed;
  for (size_t i = 0; i < tables_.size(); ++i) {
    states_[i] = State{State::kFresh, PathFor(tables_[i]->file_name()), 0, {}};
    parsed.push_back(ParseJournal(states_[i].path, *tables_[i]));
    next_checkpoint_ = std::max(next_checkpoint_, parsed.back().highest + 1);
  }
  auto complete = [&](const Batch& batch) {
    for (size_t m = 0; m < parsed.size(); ++m) {
      if (!(batch.members & (1u << m))) continue;
      const Parsed& p = parsed[m];
      // A journal whose data file was written since holds nothing that file lacks.
      if (p.status == Parsed::kForeign) continue;
      if (p.status != Parsed::kGood) return false;
      if (p.first_checkpoint <= batch.number && !p.numbers.count(batch.number)) return false;
    }
    return true;
  };
  for (size_t i = 0; i < tables_.size(); ++i) {
    Parsed& p = parsed[i];
    if (p.status != Parsed::kGood) continue;
    Table& table = *tables_[i];
    // What stays is written back at once: a checkpoint found incomplete now must
    // not become complete later when another member's journal is made anew.
    std::string kept = p.bytes.substr(0, p.header_length);
    bool dropped = p.good_length != p.file_size;
    for (const Batch& batch : p.batches) {
      if (!complete(batch)) {
        dropped = true;
        continue;
      }
      if (!FollowsOn(batch, table.total_rows())) {
        dropped = true;  // the rest does not belong to this table
        break;
      }
      for (const auto& [row, values] : batch.rows) table.RestoreRow(row, values);
      kept.append(p.bytes, batch.offset, batch.end - batch.offset);
    }
    table.Commit();
    table.MarkCheckpointed();
    State& st = states_[i];
    st.mode = State::kAppend;
    st.good_length = kept.size();
    if (!dropped) continue;
    try {
      SaveFileAtomically(*ops_, st.path, kJournalMode, [&](ByteSink& sink) { sink.Put(kept); });
    } catch (const KranterError&) {
      st.mode = State::kRewrite;
      st.rewrite = std::move(kept);
    }
  }
}

void Journals::Checkpoint() {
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
    std::string record = BatchRecord(*tables_[i], number, members, changed[i]);
    Write(i, number, record);
  }
  // Only a checkpoint that every member holds lets the changes go.
  for (size_t i = 0; i < tables_.size(); ++i) {
    if (members & (1u << i)) tables_[i]->MarkCheckpointed();
  }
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
    bool missing;
    if (!ReadWhole(st.path, bytes, missing) || bytes.size() < st.good_length) {
      if (!missing) ThrowFor(st.path, errno);
      // Gone from under us: start again from the loaded file.
      bytes = Header(*tables_[i], number);
    } else {
      bytes.resize(st.good_length);
    }
  }
  bytes += record;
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
    ThrowFor(st.path, errno);
  }
  std::string_view rest = record;
  int error = 0;
  while (!rest.empty()) {
    ssize_t n = ops_->Write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n == 0 ? ENOSPC : errno;
      break;
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
  if (error == 0 && ops_->Fsync(fd) != 0) error = errno;
  if (ops_->Close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    // What was written may be a torn record: the next checkpoint writes the
    // journal anew from the part that counts.
    st.mode = State::kRewrite;
    ThrowFor(st.path, error);
  }
  st.good_length += record.size();
  return true;
}

void Journals::Remove() {
  for (size_t i = 0; i < tables_.size(); ++i) {
    std::string path = PathFor(tables_[i]->file_name());
    ops_->Unlink(path);
    states_[i] = State{State::kFresh, path, 0, {}};
  }
}

}  // namespace kranter::store
