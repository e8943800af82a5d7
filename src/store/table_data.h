#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/cell.h"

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
/// Every field of every row is one Cell in `cells` (row-major).
///
/// `base` is the loaded file. Its values are decoded in place, except those
/// in the writer's own form that hold only named character references and
/// need none of the storing rules: most headlines hold a reference or two,
/// and leaving them as written spares the load a write over most of the file
/// and lets an unchanged row be saved as the bytes it was read from. Such a
/// text is decoded in place when it is first asked for: TextOf writes into
/// `base`, which is mutable for that reason alone (the text a cell stands for
/// never changes). Once decoded, the text's last written byte is zero, which
/// the writer looks at, and the two bytes before it hold the decoded length:
/// a reference shortens a text by three bytes at least, so they lie past the
/// decoded text. Texts stored during the run are appended to `extra`.
///
/// Thread contract: one thread at a time; the read-ahead's thread makes it
/// and hands it over whole.
struct TableData {
  static constexpr size_t kMaxTextLength = Cell::kMaxLength;

  std::vector<FieldInfo> fields;
  std::vector<Cell> cells;
  mutable ByteBuffer base;
  std::string extra;
  size_t pending = 0;  // rows read as pending changes
  /// Codes of a short text field learned by the reader while each row was in
  /// cache (field -1 when none), for the table to take over.
  ValueCodes learned;

  size_t field_count() const { return fields.size(); }
  size_t row_count() const { return fields.empty() ? 0 : cells.size() / fields.size(); }
  Cell cell(size_t row, size_t field) const { return cells[row * fields.size() + field]; }

  /// The text of a text cell; one still as written is decoded first, in place.
  std::string_view TextOf(Cell cell) const {
    if (cell.written()) return DecodeWritten(cell.offset(), cell.length());
    const char* arena = cell.in_extra() ? extra.data() : base.data();
    return std::string_view(arena + cell.offset(), cell.length());
  }
  /// Appends `text` to the run's arena and returns its cell.
  Cell StoreExtra(std::string_view text) {
    size_t offset = extra.size();
    extra.append(text);
    return Cell::ExtraText(offset, text.size());
  }

 private:
  // Defined with the reader, which owns decoding.
  std::string_view DecodeWritten(size_t offset, size_t length) const;
};

/// The table's text storing rules: cut at the first zero byte, cut to `width`,
/// then drop trailing blanks (only code 32).
std::string_view ApplyTextRules(std::string_view text, size_t width);

}  // namespace kranter::store
