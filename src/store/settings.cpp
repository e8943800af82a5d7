#include "store/settings.h"

#include <algorithm>
#include <optional>

#include "base/error.h"
#include "base/text.h"
#include "store/layouts.h"
#include "store/table_data.h"

namespace kranter::store {

namespace {

constexpr size_t kWaardeWidth = layout::kWaardeWidth;
constexpr std::string_view kCategoryPrefix = "cat";

constexpr std::string_view kMainTop = "MainTop";
constexpr std::string_view kMainLeft = "MainLeft";
constexpr std::string_view kMainHeight = "MainHeight";
constexpr std::string_view kMainWidth = "MainWidth";
constexpr std::string_view kMainState = "MainState";
constexpr std::string_view kFontsize = "Fontsize";
constexpr std::string_view kAchtergrondkleur = "Achtergrondkleur";
constexpr std::string_view kMeldingen = "Meldingen";
constexpr std::string_view kSynchronisatiemap = "Synchronisatiemap";
constexpr std::string_view kProxy = "proxy";
constexpr std::string_view kProxypoort = "proxypoort";
constexpr std::string_view kProxyusername = "proxyusername";
constexpr std::string_view kProxypassword = "proxypassword";
constexpr std::string_view kLogLevel = "LogLevel";
constexpr std::string_view kSerienummer = "serienummer";

/// ScrambleText or its inverse: either way the key advances over the
/// scrambled byte.
std::string Scramble(std::string_view text, uint16_t key, bool scrambling) {
  std::string out(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    out[i] = static_cast<char>(static_cast<uint8_t>(text[i]) ^ static_cast<uint8_t>(key >> 8));
    const auto scrambled = static_cast<uint8_t>(scrambling ? out[i] : text[i]);
    key = static_cast<uint16_t>((uint32_t{scrambled} + key) * 41994u + 18505u);
  }
  return out;
}

// ---- Stored form of the proxy credentials ----
//
// A scrambled credential can hold a zero byte or end in a blank, and the table
// cuts the first and drops the second, so such a value would come back as a
// different user name or password. The writer therefore stores the scrambled
// bytes as they are only when the table keeps them unchanged; otherwise it
// stores the escaped form
//
//     byte 1, then the scrambled bytes in padded base64 (RFC 4648 alphabet),
//
// which holds neither a zero byte nor a trailing blank, and fits the 100-byte
// field for up to 72 scrambled bytes (1 + 96 characters). The data file writes
// byte 1 as a character reference, so the escape survives the file as well.
//
// The reader takes a value as escaped only when it is byte 1 followed by
// non-empty, canonical, padded base64; anything else is a plain scrambled
// value, which keeps values stored before the escape existed readable. A
// scrambled form that happens to look escaped is itself escaped when written,
// so it is never misread. (A value stored plain before the escape existed
// could only be misread if its credential began with byte 24 and the rest
// scrambled into base64; no typed user name or password does.)

constexpr char kEscapeMarker = '\x01';
/// The most scrambled bytes whose escaped form fits the field.
constexpr size_t kMaxEscapedBytes = (kWaardeWidth - 1) / 4 * 3;

/// The scrambled bytes of an escaped stored value; nullopt when `stored` is not
/// exactly an escaped form.
std::optional<std::string> DecodeEscaped(std::string_view stored) {
  if (stored.empty() || stored[0] != kEscapeMarker) return std::nullopt;
  std::string_view body = stored.substr(1);
  std::optional<std::string> bytes = text::Base64Decode(body);
  if (!bytes || text::Base64Encode(*bytes) != body) return std::nullopt;
  return bytes;
}

/// What to store for a scrambled credential: the scrambled bytes themselves
/// when the table keeps them; else the form that keeps the longest prefix of
/// them, which for up to kMaxEscapedBytes bytes is all of them.
std::string StoredFormOf(std::string_view scrambled) {
  std::string_view kept = ApplyTextRules(scrambled, kWaardeWidth);
  bool kept_readable = !DecodeEscaped(kept);
  if (kept_readable && kept.size() == scrambled.size()) return std::string(scrambled);
  size_t escapable = std::min(scrambled.size(), kMaxEscapedBytes);
  if (!kept_readable || escapable >= kept.size()) {
    return kEscapeMarker + text::Base64Encode(scrambled.substr(0, escapable));
  }
  return std::string(kept);
}

}  // namespace

std::string ScrambleText(std::string_view text, uint16_t key) { return Scramble(text, key, true); }

std::string UnscrambleText(std::string_view text, uint16_t key) { return Scramble(text, key, false); }

Usettings::Usettings(Table& instellingen) : instellingen_(instellingen) {}

std::string Usettings::GetSetting(std::string_view key) {
  if (!instellingen_.Locate(layout::kNaam, Value(std::string(key)))) return {};
  Value value = instellingen_.FieldByName(layout::kWaarde);
  // Only a hand-edited file can leave `waarde` out of a row.
  if (value.is_null()) {
    throw KranterError("Could not convert variant of type (Null) into type (String)");
  }
  return value.AsText();
}

void Usettings::SetSetting(std::string_view key, std::string_view value) {
  if (instellingen_.Locate(layout::kNaam, Value(std::string(key)))) {
    instellingen_.Edit();
  } else {
    instellingen_.Append();
    instellingen_.SetField(layout::kNaam, Value(std::string(key)));
  }
  instellingen_.SetField(layout::kWaarde, Value(std::string(value)));
  instellingen_.Post();
  instellingen_.Commit();
}

int32_t Usettings::GetIntSetting(std::string_view key) {
  std::string text = GetSetting(key);
  return text.empty() ? 0 : text::StrToInt(text);
}

void Usettings::SetIntSetting(std::string_view key, int32_t value) { SetSetting(key, std::to_string(value)); }

bool Usettings::IsCategoryUnticked(int32_t category) {
  std::string key = std::string(kCategoryPrefix) + std::to_string(category);
  return (GetIntSetting(key) & 0xFF) != 0;
}

void Usettings::SetCategoryUnticked(int32_t category, bool unticked) {
  std::string key = std::string(kCategoryPrefix) + std::to_string(category);
  SetIntSetting(key, unticked ? 1 : 0);
}

std::string Usettings::GetScrambledSetting(std::string_view key) {
  const std::string stored = GetSetting(key);
  return UnscrambleText(DecodeEscaped(stored).value_or(stored), kScrambleKey);
}

void Usettings::SetScrambledSetting(std::string_view key, std::string_view plain) {
  SetSetting(key, StoredFormOf(ScrambleText(plain, kScrambleKey)));
}

int32_t Usettings::GetMainTop() { return GetIntSetting(kMainTop); }
void Usettings::SetMainTop(int32_t value) { SetIntSetting(kMainTop, value); }
int32_t Usettings::GetMainLeft() { return GetIntSetting(kMainLeft); }
void Usettings::SetMainLeft(int32_t value) { SetIntSetting(kMainLeft, value); }
int32_t Usettings::GetMainHeight() { return GetIntSetting(kMainHeight); }
void Usettings::SetMainHeight(int32_t value) { SetIntSetting(kMainHeight, value); }
int32_t Usettings::GetMainWidth() { return GetIntSetting(kMainWidth); }
void Usettings::SetMainWidth(int32_t value) { SetIntSetting(kMainWidth, value); }
int32_t Usettings::GetMainState() { return GetIntSetting(kMainState); }
void Usettings::SetMainState(int32_t value) { SetIntSetting(kMainState, value); }
int32_t Usettings::GetFontsize() { return GetIntSetting(kFontsize); }
void Usettings::SetFontsize(int32_t value) { SetIntSetting(kFontsize, value); }
int32_t Usettings::GetProxypoort() { return GetIntSetting(kProxypoort); }
void Usettings::SetProxypoort(int32_t value) { SetIntSetting(kProxypoort, value); }
int32_t Usettings::GetLogLevel() { return GetIntSetting(kLogLevel); }
void Usettings::SetLogLevel(int32_t value) { SetIntSetting(kLogLevel, value); }

std::string Usettings::GetAchtergrondkleur() { return GetSetting(kAchtergrondkleur); }
bool Usettings::GetMeldingen() { return GetSetting(kMeldingen) != "0"; }
void Usettings::SetMeldingen(bool on) { SetSetting(kMeldingen, on ? "1" : "0"); }
std::string Usettings::GetSynchronisatiemap() { return GetSetting(kSynchronisatiemap); }
void Usettings::SetSynchronisatiemap(std::string_view value) { SetSetting(kSynchronisatiemap, value); }
void Usettings::SetAchtergrondkleur(std::string_view value) { SetSetting(kAchtergrondkleur, value); }
std::string Usettings::GetProxy() { return GetSetting(kProxy); }
void Usettings::SetProxy(std::string_view value) { SetSetting(kProxy, value); }
std::string Usettings::GetSerienummer() { return GetSetting(kSerienummer); }
void Usettings::SetSerienummer(std::string_view value) { SetSetting(kSerienummer, value); }

std::string Usettings::GetProxyusername() { return GetScrambledSetting(kProxyusername); }
void Usettings::SetProxyusername(std::string_view value) { SetScrambledSetting(kProxyusername, value); }
std::string Usettings::GetProxypassword() { return GetScrambledSetting(kProxypassword); }
void Usettings::SetProxypassword(std::string_view value) { SetScrambledSetting(kProxypassword, value); }

}  // namespace kranter::store
