#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/file_ops.h"
#include "store/cell.h"

namespace kranter::store {

enum class FieldType { kInteger, kText };

/// A column of a table: its name, its kind and, for text, the width in force.
struct FieldInfo {
  std::string name;
  FieldType type = FieldType::kText;
  int width = 0;  // text fields only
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
