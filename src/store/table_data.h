#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kranter::store {

enum class FieldType { kInteger, kText };

/// A column of a table: its name, its kind and, for text, the width in force.
struct FieldInfo {
  std::string name;
  FieldType type = FieldType::kText;
  int width = 0;  // text fields only
};

/// Bytes in one block that is not zero-filled when it is made, so that a file
/// is read straight into pages that nothing touched before: a heap block, or a
/// mapping of its own when large. Only anonymous memory: a file another
/// program may change or cut short is never mapped. A mapping is left out of
/// child processes: a process that forks (the web engine starts its helpers
/// so, and the toolkit its session bus) copies the page tables of all its
/// memory and makes every page copy-on-write until the child has replaced
/// itself; with hundreds of megabytes of headlines that costs more than the
/// helper's own start, and each page written afterwards faults once more. No
/// child of this program uses the parent's memory: each one starts another
/// program. (Heap blocks are not marked so: their pages go back to the heap
/// for other uses.)
class ByteBuffer {
 public:
  ByteBuffer() = default;
  /// `size` bytes of unspecified content.
  explicit ByteBuffer(size_t size);
  /// A copy of `bytes`.
  explicit ByteBuffer(std::string_view bytes) : ByteBuffer(bytes.size()) {
    if (size_ > 0) std::memcpy(bytes_, bytes.data(), size_);
  }
  ByteBuffer(ByteBuffer&& other) noexcept
      : bytes_(std::exchange(other.bytes_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        mapped_(std::exchange(other.mapped_, 0)) {}
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
      Release();
      bytes_ = std::exchange(other.bytes_, nullptr);
      size_ = std::exchange(other.size_, 0);
      mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
  }
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ~ByteBuffer() { Release(); }

  char* data() { return bytes_; }
  const char* data() const { return bytes_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  /// Forgets the bytes from `size` on; the block keeps its length.
  void Truncate(size_t size) {
    if (size < size_) size_ = size;
  }
  std::string_view view() const { return std::string_view(bytes_, size_); }

 private:
  void Release() noexcept;

  char* bytes_ = nullptr;
  size_t size_ = 0;
  size_t mapped_ = 0;  // the mapping's length; 0 for a heap block
};

/// The values of one text field as small codes: kNull for null, n for the
/// n-th distinct value met, kOther for values met after the first kMaxValues.
/// The table's filter walks these codes instead of the rows' texts.
struct ValueCodes {
  static constexpr uint8_t kNull = 0;
  static constexpr uint8_t kAbsent = 254;  // a value no row holds
  static constexpr uint8_t kOther = 255;
  static constexpr size_t kMaxValues = 253;

  int field = -1;
  std::vector<uint8_t> codes;       // one per row
  std::vector<std::string> values;  // code - 1 -> value

  /// The code of `text`, or kAbsent (kOther when it is not coded at all).
  uint8_t Lookup(std::string_view text) const {
    for (size_t i = 0; i < values.size(); ++i) {
      if (values[i] == text) return static_cast<uint8_t>(i + 1);
    }
    return values.size() < kMaxValues ? kAbsent : kOther;
  }
  /// The code of `text`, which becomes a value of its own when it is new.
  uint8_t CodeOf(std::string_view text) {
    uint8_t code = Lookup(text);
    if (code != kAbsent) return code;
    values.emplace_back(text);
    return static_cast<uint8_t>(values.size());
  }
};

/// The raw rows of a table, shared by the table and the data packet reader and
/// writer so that a million rows load and save without a copy per value.
///
/// Every field of every row is one 64-bit cell in `cells` (row-major):
///  - null:    kNullCell;
///  - integer: the 32-bit pattern in the low half;
///  - text:    bit 62 picks the arena (0 = `base`, 1 = `extra`), bit 61 marks
///             a text of `base` still as written (see below), bit 60 one the
///             reader found holding no byte the writer writes as a reference,
///             bits 16..59 hold the offset and bits 0..15 the length.
/// `base` is the loaded file. Its values are decoded in place, except those
/// in the writer's own form that hold only named character references and
/// need none of the storing rules: most headlines hold a reference or two,
/// and leaving them as written spares the load a write over most of the file
/// and lets an unchanged row be saved as the bytes it was read from. Such a
/// text is decoded in place when it is first asked for (TextOf); a zero in
/// its last written byte tells that it was, and its cell never changes.
/// Texts stored during the run are appended to `extra`.
struct TableData {
  static constexpr uint64_t kNullCell = uint64_t{1} << 63;
  static constexpr uint64_t kExtraBit = uint64_t{1} << 62;
  static constexpr uint64_t kWrittenBit = uint64_t{1} << 61;
  /// A text of `base` with no reference and no byte the writer writes as one:
  /// its bytes are as the writer writes them, which the save need not check.
  static constexpr uint64_t kCleanBit = uint64_t{1} << 60;
  static constexpr size_t kMaxTextLength = 0xFFFF;

  std::vector<FieldInfo> fields;
  std::vector<uint64_t> cells;
  ByteBuffer base;
  std::string extra;
  size_t pending = 0;  // rows read as pending changes
  /// Codes of a short text field learned by the reader while each row was in
  /// cache (field -1 when none), for the table to take over.
  ValueCodes learned;

  size_t field_count() const { return fields.size(); }
  size_t row_count() const { return fields.empty() ? 0 : cells.size() / fields.size(); }
  uint64_t cell(size_t row, size_t field) const { return cells[row * fields.size() + field]; }

  static bool IsNull(uint64_t cell) { return cell == kNullCell; }
  static uint64_t IntCell(int32_t v) { return static_cast<uint32_t>(v); }
  static int32_t IntOf(uint64_t cell) { return static_cast<int32_t>(static_cast<uint32_t>(cell)); }
  static uint64_t BaseTextCell(size_t offset, size_t length) { return (uint64_t{offset} << 16) | length; }
  static uint64_t ExtraTextCell(size_t offset, size_t length) {
    return kExtraBit | (uint64_t{offset} << 16) | length;
  }
  /// A text of `base` left as written, `length` bytes with at least one
  /// character reference.
  static uint64_t WrittenTextCell(size_t offset, size_t length) {
    return kWrittenBit | (uint64_t{offset} << 16) | length;
  }
  static size_t OffsetOf(uint64_t cell) { return (cell & (kCleanBit - 1)) >> 16; }
  static size_t LengthOf(uint64_t cell) { return cell & 0xFFFF; }
  /// The text of a text cell; one still as written is decoded first.
  std::string_view TextOf(uint64_t cell) const {
    if (cell & kWrittenBit) return DecodeWritten(OffsetOf(cell), LengthOf(cell));
    const char* arena = (cell & kExtraBit) ? extra.data() : base.data();
    return std::string_view(arena + OffsetOf(cell), LengthOf(cell));
  }
  /// Appends `text` to the run's arena and returns its cell.
  uint64_t StoreExtra(std::string_view text) {
    size_t offset = extra.size();
    extra.append(text);
    return ExtraTextCell(offset, text.size());
  }

 private:
  // Defined with the reader, which owns decoding. The bytes change, the text
  // they stand for does not, so this is a const read to every caller.
  std::string_view DecodeWritten(size_t offset, size_t length) const;
};

/// The table's text storing rules: cut at the first zero byte, cut to `width`,
/// then drop trailing blanks (only code 32).
std::string_view ApplyTextRules(std::string_view text, size_t width);

}  // namespace kranter::store
