#pragma once

// The table's two lookup structures, kept apart from the table's operations:
// the hash index behind Locate and the status codes behind the filter. Only
// table.cpp includes this.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/table_data.h"

namespace kranter::store {

inline uint32_t HashInt(int32_t v) {
  uint32_t x = static_cast<uint32_t>(v);
  x ^= x >> 16;
  x *= 0x7feb352d;
  x ^= x >> 15;
  x *= 0x846ca68b;
  x ^= x >> 16;
  return x;
}

inline uint32_t HashText(std::string_view s) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ULL;
  return static_cast<uint32_t>(h ^ (h >> 32));
}

/// Hash index of one field: value -> the rows holding it, in row order.
/// Open addressing with linear probing; rows with an equal value are chained
/// through `next_`, so duplicates (which the table allows) stay in row order.
class FieldIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  explicit FieldIndex(const TableData& data, int field) : data_(data), field_(field) {
    const size_t rows = data.row_count();
    Rehash(rows * 2 + 16);
    next_.assign(rows, kNone);
    for (size_t r = 0; r < rows; ++r) Insert(static_cast<uint32_t>(r));
  }

  /// First row (in row order) whose value equals the value of `probe_cell`.
  uint32_t Find(Cell probe_cell) const {
    if (probe_cell.is_null()) return kNone;
    uint32_t hash = Hash(probe_cell);
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.head == kNone) return kNone;
      if (s.hash == hash && Equal(CellOf(s.head), probe_cell)) return s.head;
    }
  }
  uint32_t Next(uint32_t row) const { return next_[row]; }

  /// Adds `row` under its current value.
  void Insert(uint32_t row) {
    if (row >= next_.size()) next_.resize(row + 1, kNone);
    Cell cell = CellOf(row);
    if (cell.is_null()) return;
    if ((used_ + 1) * 2 > slots_.size()) Rehash(slots_.size() * 2);
    uint32_t hash = Hash(cell);
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.head == kNone) {
        s = {hash, row, row};
        next_[row] = kNone;
        ++used_;
        return;
      }
      if (s.hash == hash && Equal(CellOf(s.head), cell)) {
        Link(s, row);
        return;
      }
    }
  }

  /// Removes `row`, which is held under the value of `old_cell`.
  void Remove(uint32_t row, Cell old_cell) {
    if (old_cell.is_null()) return;
    uint32_t hash = Hash(old_cell);
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.head == kNone) return;
      // Called before the row changes, so every row of the right chain still
      // holds the old value.
      if (s.hash != hash || !Equal(CellOf(s.head), old_cell)) continue;
      Unlink(s, row);
      if (s.head == kNone) EraseSlot(i);
      return;
    }
  }

 private:
  struct Slot {
    uint32_t hash = 0;
    uint32_t head = kNone;
    uint32_t tail = kNone;
  };

  Cell CellOf(uint32_t row) const { return data_.cell(row, field_); }
  uint32_t Hash(Cell cell) const {
    return data_.fields[field_].type == FieldType::kInteger ? HashInt(cell.int_value())
                                                            : HashText(data_.TextOf(cell));
  }
  bool Equal(Cell a, Cell b) const {
    if (a.is_null() || b.is_null()) return false;
    if (data_.fields[field_].type == FieldType::kInteger) {
      return a.int_value() == b.int_value();
    }
    return data_.TextOf(a) == data_.TextOf(b);
  }

  // Puts `row` into the chain of `s` at its place in row order.
  void Link(Slot& s, uint32_t row) {
    if (row > s.tail) {
      next_[s.tail] = row;
      next_[row] = kNone;
      s.tail = row;
    } else if (row < s.head) {
      next_[row] = s.head;
      s.head = row;
    } else {
      uint32_t at = s.head;
      while (next_[at] != kNone && next_[at] < row) at = next_[at];
      next_[row] = next_[at];
      next_[at] = row;
    }
  }

  // Takes `row` out of the chain of `s`, when it is in it.
  void Unlink(Slot& s, uint32_t row) {
    uint32_t prev = kNone;
    for (uint32_t at = s.head; at != kNone; prev = at, at = next_[at]) {
      if (at != row) continue;
      if (prev == kNone) {
        s.head = next_[at];
      } else {
        next_[prev] = next_[at];
      }
      if (s.tail == row) s.tail = prev;
      next_[row] = kNone;
      return;
    }
  }

  // Backward-shift deletion keeps every probe sequence unbroken.
  void EraseSlot(size_t i) {
    --used_;
    for (size_t j = (i + 1) & mask_;; j = (j + 1) & mask_) {
      if (slots_[j].head == kNone) break;
      size_t home = slots_[j].hash & mask_;
      bool movable = (j > i) ? (home <= i || home > j) : (home <= i && home > j);
      if (movable) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = Slot{};
  }

  void Rehash(size_t wanted) {
    size_t capacity = 16;
    while (capacity < wanted) capacity *= 2;
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    for (const Slot& s : old) {
      if (s.head == kNone) continue;
      for (size_t i = s.hash & mask_;; i = (i + 1) & mask_) {
        if (slots_[i].head == kNone) {
          slots_[i] = s;
          break;
        }
      }
    }
  }

  const TableData& data_;
  int field_;
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t used_ = 0;
  std::vector<uint32_t> next_;
};

/// The values of one text field as small codes, one byte per row, so that a
/// status filter walks and counts a byte array and never the rows' texts. A
/// field with more distinct values than codes keeps the rest as kOther, whose
/// rows are compared by text.
class FieldCodes {
 public:
  static constexpr uint8_t kNull = ValueCodes::kNull;
  static constexpr uint8_t kAbsent = ValueCodes::kAbsent;
  static constexpr uint8_t kOther = ValueCodes::kOther;

  FieldCodes(const TableData& data, int field) : data_(data) {
    codes_.field = field;
    const size_t rows = data.row_count();
    codes_.codes.reserve(rows);
    for (size_t r = 0; r < rows; ++r) Set(r, data.cell(r, field));
  }
  /// Takes over `learned`, one code per row of `data`.
  FieldCodes(const TableData& data, ValueCodes learned) : data_(data), codes_(std::move(learned)) {
    for (uint8_t code : codes_.codes) ++counts_[code];
  }

  int field() const { return codes_.field; }
  uint8_t At(size_t row) const { return codes_.codes[row]; }
  const uint8_t* codes() const { return codes_.codes.data(); }
  size_t rows_with(uint8_t code) const { return counts_[code]; }

  /// The code of `text`, or kAbsent (kOther when it is not coded at all).
  uint8_t Lookup(std::string_view text) const { return codes_.Lookup(text); }

  /// Records the value of `row`, an existing row or the next one at the end.
  void Set(size_t row, Cell cell) {
    uint8_t code = cell.is_null() ? kNull : codes_.CodeOf(data_.TextOf(cell));
    std::vector<uint8_t>& row_codes = codes_.codes;
    if (row == row_codes.size()) {
      row_codes.push_back(code);
    } else {
      --counts_[row_codes[row]];
      row_codes[row] = code;
    }
    ++counts_[code];
  }

 private:
  const TableData& data_;
  ValueCodes codes_;
  size_t counts_[256] = {};
};

}  // namespace kranter::store
