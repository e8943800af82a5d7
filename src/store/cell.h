#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

namespace kranter::store {

/// One field of one row in 64 bits, as the reader makes it, the table keeps
/// it, the indexes hash it, the journal and the writer read it. Bit by bit:
///  - null:    bit 63 alone;
///  - integer: the 32-bit pattern in bits 0..31, the rest zero;
///  - text:    bit 62 picks the arena (0: the loaded file's bytes, 1: the
///             texts stored during the run), bit 61 marks a text of the file
///             still as written (decoded in place when first asked for), bit
///             60 one the reader found holding no byte the writer escapes,
///             bits 16..59 the offset in its arena and bits 0..15 the length.
/// A cell never changes once made: a changed value is a new cell.
class Cell {
 public:
  static constexpr size_t kMaxLength = 0xFFFF;
  static constexpr size_t kMaxOffset = (uint64_t{1} << 44) - 1;

  constexpr Cell() = default;
  static constexpr Cell Null() { return Cell(kNullBit); }
  static constexpr Cell Int(int32_t v) { return Cell(static_cast<uint32_t>(v)); }
  /// A text of the loaded file, decoded where it lies.
  static constexpr Cell BaseText(size_t offset, size_t length) { return Text(0, offset, length); }
  /// A text stored during the run.
  static constexpr Cell ExtraText(size_t offset, size_t length) { return Text(kExtraBit, offset, length); }
  /// A text of the loaded file still as written: `length` bytes with at least
  /// one character reference.
  static constexpr Cell WrittenText(size_t offset, size_t length) {
    return Text(kWrittenBit, offset, length);
  }

  constexpr bool is_null() const { return bits_ == kNullBit; }
  constexpr int32_t int_value() const { return static_cast<int32_t>(static_cast<uint32_t>(bits_)); }
  constexpr size_t offset() const { return static_cast<size_t>((bits_ & (kCleanBit - 1)) >> 16); }
  constexpr size_t length() const { return static_cast<size_t>(bits_ & kMaxLength); }
  constexpr bool in_extra() const { return (bits_ & kExtraBit) != 0; }
  constexpr bool written() const { return (bits_ & kWrittenBit) != 0; }
  /// Its bytes are as the writer writes them: a save copies them unlooked.
  constexpr bool clean() const { return (bits_ & kCleanBit) != 0; }
  constexpr Cell WithClean() const { return Cell(bits_ | kCleanBit); }
  /// The 64 bits, for hashing.
  constexpr uint64_t bits() const { return bits_; }
  constexpr bool operator==(const Cell&) const = default;

 private:
  static constexpr uint64_t kNullBit = uint64_t{1} << 63;
  static constexpr uint64_t kExtraBit = uint64_t{1} << 62;
  static constexpr uint64_t kWrittenBit = uint64_t{1} << 61;
  static constexpr uint64_t kCleanBit = uint64_t{1} << 60;

  explicit constexpr Cell(uint64_t bits) : bits_(bits) {}
  static constexpr Cell Text(uint64_t marks, size_t offset, size_t length) {
    assert(offset <= kMaxOffset && length <= kMaxLength);
    return Cell(marks | (uint64_t{offset} << 16) | length);
  }

  uint64_t bits_ = kNullBit;
};

static_assert(sizeof(Cell) == 8, "a million rows of four fields are 32 MB of cells");
static_assert(Cell::Int(-1).int_value() == -1 && !Cell::Int(-1).is_null());
static_assert(Cell::BaseText(Cell::kMaxOffset, Cell::kMaxLength).offset() == Cell::kMaxOffset);
static_assert(Cell::BaseText(Cell::kMaxOffset, Cell::kMaxLength).length() == Cell::kMaxLength);
static_assert(Cell::WrittenText(7, 9).WithClean().offset() == 7 && Cell::WrittenText(7, 9).written());
static_assert(!Cell::ExtraText(1, 2).written() && Cell::ExtraText(1, 2).in_extra());
static_assert(Cell().is_null() && Cell::Null().is_null());

}  // namespace kranter::store
