#include "store/settings.h"

#include <algorithm>
#include <array>
#include <optional>

#include "base/error.h"
#include "base/text.h"
#include "store/layouts.h"
#include "store/table_data.h"

namespace kranter::store {

namespace {

constexpr std::string_view kNaam = layout::kNaam;
constexpr std::string_view kWaarde = layout::kWaarde;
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

// ---- Whole numbers ----

[[noreturn]] void FailNotInteger(std::string_view text) {
  throw KranterError("'" + std::string(text) + "' is not a valid integer value");
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

/// The 32-bit pattern of 1 to 8 hex digits; nullopt for anything else.
std::optional<uint32_t> ParseHexPattern(std::string_view digits) {
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  uint32_t pattern = 0;
  for (char c : digits) {
    int d = HexDigitValue(c);
    if (d < 0) return std::nullopt;
    pattern = (pattern << 4) | static_cast<uint32_t>(d);
  }
  return pattern;
}

/// The magnitude of a decimal number, as long as it can still be an int32 with
/// some sign (at most 2147483648); nullopt for anything else.
std::optional<uint32_t> ParseDecimalMagnitude(std::string_view digits) {
  constexpr uint64_t kLimit = uint64_t{1} << 31;
  if (digits.empty()) return std::nullopt;
  uint64_t magnitude = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
    if (magnitude > kLimit) return std::nullopt;
  }
  return static_cast<uint32_t>(magnitude);
}

/// The hex digits after "$", "x", "X", "0x" or "0X"; nullopt when the number
/// is not introduced as hexadecimal.
std::optional<std::string_view> HexDigitsOf(std::string_view number) {
  if (!number.empty() && (number[0] == '$' || number[0] == 'x' || number[0] == 'X')) {
    return number.substr(1);
  }
  if (number.size() >= 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X')) {
    return number.substr(2);
  }
  return std::nullopt;
}

/// Two's complement negation, so that "-$80000000" wraps to itself as it must
/// for a 32-bit pattern.
int32_t ApplySign(uint32_t magnitude, bool negative) {
  return static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
}

// ---- Scrambling ----

uint8_t HighByte(uint16_t key) { return static_cast<uint8_t>(key >> 8); }

uint16_t NextKey(uint8_t scrambled, uint16_t key) {
  return static_cast<uint16_t>((uint32_t{scrambled} + key) * 41994u + 18505u);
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

std::string EncodeEscaped(std::string_view scrambled) {
  return kEscapeMarker + text::Base64Encode(scrambled);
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
    return EncodeEscaped(scrambled.substr(0, escapable));
  }
  return std::string(kept);
}

std::string ScrambledFromStored(std::string_view stored) {
  std::optional<std::string> escaped = DecodeEscaped(stored);
  return escaped ? *escaped : std::string(stored);
}

}  // namespace

int32_t StrToInt(std::string_view text) {
  size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) FailNotInteger(text);
  std::string_view rest = text.substr(start);
  bool negative = rest[0] == '-';
  if (negative || rest[0] == '+') rest.remove_prefix(1);

  if (std::optional<std::string_view> hex = HexDigitsOf(rest)) {
    std::optional<uint32_t> pattern = ParseHexPattern(*hex);
    if (!pattern) FailNotInteger(text);
    return ApplySign(*pattern, negative);
  }
  std::optional<uint32_t> magnitude = ParseDecimalMagnitude(rest);
  constexpr uint32_t kMaxPositive = 0x7FFFFFFF;
  if (!magnitude || (!negative && *magnitude > kMaxPositive)) FailNotInteger(text);
  return ApplySign(*magnitude, negative);
}

std::string ScrambleText(std::string_view text, uint16_t key) {
  std::string out(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t scrambled = static_cast<uint8_t>(text[i]) ^ HighByte(key);
    out[i] = static_cast<char>(scrambled);
    key = NextKey(scrambled, key);
  }
  return out;
}

std::string UnscrambleText(std::string_view text, uint16_t key) {
  std::string out(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t scrambled = static_cast<uint8_t>(text[i]);
    out[i] = static_cast<char>(scrambled ^ HighByte(key));
    key = NextKey(scrambled, key);
  }
  return out;
}

Usettings::Usettings(Table& instellingen) : instellingen_(instellingen) {}

std::string Usettings::GetSetting(std::string_view key) {
  if (!instellingen_.Locate(kNaam, Value(std::string(key)))) return {};
  Value value = instellingen_.FieldByName(kWaarde);
  // Only a hand-edited file can leave `waarde` out of a row.
  if (value.is_null()) {
    throw KranterError("Could not convert variant of type (Null) into type (String)");
  }
  return value.AsText();
}

void Usettings::SetSetting(std::string_view key, std::string_view value) {
  if (instellingen_.Locate(kNaam, Value(std::string(key)))) {
    instellingen_.Edit();
  } else {
    instellingen_.Append();
    instellingen_.SetField(kNaam, Value(std::string(key)));
  }
  instellingen_.SetField(kWaarde, Value(std::string(value)));
  instellingen_.Post();
  instellingen_.Commit();
}

int32_t Usettings::GetIntSetting(std::string_view key) {
  std::string text = GetSetting(key);
  return text.empty() ? 0 : StrToInt(text);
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
  return UnscrambleText(ScrambledFromStored(GetSetting(key)), kScrambleKey);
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
