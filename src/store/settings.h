#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "store/table.h"

namespace kranter::store {

/// The start key every caller of the scrambling routines passes.
inline constexpr uint16_t kScrambleKey = 6418;

/// Scrambles `text` byte for byte: each output byte is the input byte XOR the
/// high byte of the running key; the key then advances over the output byte.
/// The result has the length of `text` and may hold any byte, zero included.
std::string ScrambleText(std::string_view text, uint16_t key);

/// The inverse of ScrambleText under the same start key.
std::string UnscrambleText(std::string_view text, uint16_t key);

/// The settings, kept as key/value rows of the table `instellingen` (fields
/// `naam`, text 20, and `waarde`, text 100). This is the only code that touches
/// those rows. Nothing is cached: every reader goes to the table, every writer
/// posts and commits at once. Every routine needs the table open; on a closed
/// table the table's own failure reaches the caller.
class Usettings {
 public:
  /// `instellingen` must outlive this object.
  explicit Usettings(Table& instellingen);

  /// The value stored under `key`; empty when there is no row (no row is
  /// created). Throws when the row's `waarde` is null.
  std::string GetSetting(std::string_view key);
  /// Writes `value` under `key`, appending the row when there is none. The table
  /// stores it under its text rules (cut at a zero byte, cut to 100 bytes,
  /// trailing blanks dropped); posts and commits.
  void SetSetting(std::string_view key, std::string_view value);

  /// 0 when the stored text is empty; otherwise text::StrToInt of it (which throws
  /// for a text that is not a whole number; the stored text stays as it is).
  int32_t GetIntSetting(std::string_view key);
  /// Stores `value` in plain decimal ("-5", "0", "180").
  void SetIntSetting(std::string_view key, int32_t value);

  /// True when the low 8 bits of the whole number under "cat" + `category` are
  /// not all zero; an absent key means ticked.
  bool IsCategoryUnticked(int32_t category);
  /// Stores "1" (unticked) or "0" under "cat" + `category`.
  void SetCategoryUnticked(int32_t category, bool unticked);

  // One reader and one writer per key.
  int32_t GetMainTop();
  void SetMainTop(int32_t value);
  int32_t GetMainLeft();
  void SetMainLeft(int32_t value);
  int32_t GetMainHeight();
  void SetMainHeight(int32_t value);
  int32_t GetMainWidth();
  void SetMainWidth(int32_t value);
  int32_t GetMainState();
  void SetMainState(int32_t value);
  int32_t GetFontsize();
  void SetFontsize(int32_t value);
  int32_t GetProxypoort();
  void SetProxypoort(int32_t value);
  int32_t GetLogLevel();
  void SetLogLevel(int32_t value);

  std::string GetAchtergrondkleur();
  void SetAchtergrondkleur(std::string_view value);
  /// Notifications of new headlines: on unless "Meldingen" is "0".
  bool GetMeldingen();
  /// Stores "1" or "0" under "Meldingen".
  void SetMeldingen(bool on);
  /// The folder shared with other installations; empty: nothing is shared.
  std::string GetSynchronisatiemap();
  void SetSynchronisatiemap(std::string_view value);
  std::string GetProxy();
  void SetProxy(std::string_view value);
  std::string GetSerienummer();
  void SetSerienummer(std::string_view value);

  /// The proxy credentials are stored scrambled. A credential of up to 72 bytes
  /// (any bytes but zero) reads back unchanged, through the table and its file;
  /// a longer one reads back as the longest prefix the field can carry.
  std::string GetProxyusername();
  void SetProxyusername(std::string_view value);
  std::string GetProxypassword();
  void SetProxypassword(std::string_view value);

 private:
  std::string GetScrambledSetting(std::string_view key);
  void SetScrambledSetting(std::string_view key, std::string_view plain);

  Table& instellingen_;
};

}  // namespace kranter::store
