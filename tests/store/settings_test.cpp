/*
 * Checks the settings store at three levels: the byte scrambler on its own, Usettings reading and
 * writing one row per key in an instellingen table, and proxy credentials that must survive a save
 * and a fresh load. Usettings works on a Table it is given, so each test opens that table first
 * (CreateDataSet or Open), and the closed-table test shows every accessor failing through it.
 * Credentials are stored scrambled. Generators below build plain texts whose scrambled form holds
 * a zero byte or a trailing blank, forms the table would cut as ReadsBackWhatTheTableStores shows,
 * and the tests check they come back whole after a restart.
 */
#include "store/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/error.h"
#include "store/layouts.h"
#include "store/table.h"

namespace kranter::store {
namespace {

using std::string_literals::operator""s;

/// Runs `action` and expects it to throw KranterError with exactly `message`.
void ExpectError(const std::function<void()>& action, const std::string& message) {
  // Only KranterError is caught; any other exception escapes to gtest and fails the test, while a
  // KranterError with other text fails just the EXPECT below.
  try {
    action();
    ADD_FAILURE() << "no error, expected: " << message;
  } catch (const KranterError& e) {
    EXPECT_EQ(e.what(), message);
  }
}

// Quotes the stored text as it stands, e.g. "12px" gives '12px' is not a valid integer value.
std::string NotAnInteger(const std::string& text) { return "'" + text + "' is not a valid integer value"; }

// ---- Scrambling ----

std::string RandomBytes(std::mt19937& rng, size_t length, int lowest_byte) {
  // lowest_byte 0 lets zero bytes in; the credential helpers pass 1 so the plain text itself never
  // holds a zero.
  std::uniform_int_distribution<int> byte(lowest_byte, 255);
  std::string text(length, '\0');
  for (char& c : text) c = static_cast<char>(byte(rng));
  return text;
}

TEST(ScrambleTest, UnscrambleUndoesScrambleForAnyBytes) {
  // The fixed seed makes the 300 cases the same on every run.
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<size_t> length(0, 300);
  for (int i = 0; i < 300; ++i) {
    // Lengths 0 to 300 with any byte, zero included, so empty, binary and long texts all
    // round-trip.
    std::string text = RandomBytes(rng, length(rng), 0);
    std::string scrambled = ScrambleText(text, kScrambleKey);
    // Scrambling keeps the length, one output byte per input byte.
    ASSERT_EQ(scrambled.size(), text.size());
    ASSERT_EQ(UnscrambleText(scrambled, kScrambleKey), text);
  }
  EXPECT_EQ(ScrambleText("", kScrambleKey), "");
  EXPECT_EQ(UnscrambleText("", kScrambleKey), "");
}

TEST(ScrambleTest, ScramblesEveryCharacterOfALongText) {
  std::string text(300, 'a');
  std::string scrambled = ScrambleText(text, kScrambleKey);
  ASSERT_EQ(scrambled.size(), 300u);
  // The tail must be scrambled too, not copied beyond some limit.
  EXPECT_NE(scrambled.substr(250), text.substr(250));
  EXPECT_EQ(UnscrambleText(scrambled, kScrambleKey), text);
}

TEST(ScrambleTest, MatchesVectorWorkedOutByHand) {
  // Start key 6418 = 0x1912, high byte 0x19.
  //   'A' 0x41 ^ 0x19 = 0x58 'X'; key = (0x58 + 6418) * 41994 + 18505 mod 65536
  //        = 273231469 mod 65536 = 11885 = 0x2E6D, high byte 0x2E.
  //   'B' 0x42 ^ 0x2E = 0x6C 'l'; key = (0x6C + 11885) * 41994 + 18505 mod 65536
  //        = 503652547 mod 65536 = 8387 = 0x20C3, high byte 0x20.
  //   'C' 0x43 ^ 0x20 = 0x63 'c'.
  EXPECT_EQ(ScrambleText("ABC", 6418), "Xlc");
  // Unscrambling must feed the scrambled bytes 'X' and 'l' into the next key, as the trace above
  // does, to get ABC back.
  EXPECT_EQ(UnscrambleText("Xlc", 6418), "ABC");
  // A byte equal to the key's high byte scrambles to zero.
  EXPECT_EQ(ScrambleText("\x19", 6418), "\0"s);
}

// ---- Settings on an open table ----

class SettingsTest : public ::testing::Test {
 protected:
  // Without CreateDataSet the table stays closed and every Usettings call fails, as
  // SettingsClosedTableTest shows.
  SettingsTest() { table_.CreateDataSet(); }

  Table table_{"instellingen", layout::InstellingenFields()};
  // Declared after table_, so it is built after the table it refers to; swapping the members would
  // bind it to an unbuilt table.
  Usettings settings_{table_};
};

TEST_F(SettingsTest, FreshTableReadsEmptyOrZeroAndCreatesNoRow) {
  EXPECT_EQ(settings_.GetSetting("proxy"), "");
  EXPECT_EQ(settings_.GetIntSetting("MainTop"), 0);
  EXPECT_EQ(settings_.GetMainTop(), 0);
  EXPECT_EQ(settings_.GetLogLevel(), 0);
  EXPECT_EQ(settings_.GetAchtergrondkleur(), "");
  EXPECT_EQ(settings_.GetProxyusername(), "");
  EXPECT_EQ(settings_.GetProxypassword(), "");
  EXPECT_FALSE(settings_.IsCategoryUnticked(10));
  // Reads of missing keys return "" or 0 and must not add rows.
  EXPECT_EQ(table_.total_rows(), 0u);
}

TEST_F(SettingsTest, WritingAKeyAgainOverwritesItsOneRow) {
  settings_.SetSetting("proxy", "eerste");
  settings_.SetSetting("proxy", "tweede");
  settings_.SetSetting("Proxy", "ander");  // letter case makes another key
  EXPECT_EQ(settings_.GetSetting("proxy"), "tweede");
  EXPECT_EQ(settings_.GetSetting("Proxy"), "ander");
  // Keys compare case-sensitively, so proxy and Proxy are two rows.
  EXPECT_EQ(table_.total_rows(), 2u);
  EXPECT_EQ(table_.pending_count(), 0u);  // committed at once
}

TEST_F(SettingsTest, ReadsBackWhatTheTableStores) {
  struct Case {
    std::string written, read;
  };
  // Each case expects what the table gives back: at most 100 characters, trailing blanks dropped
  // but a trailing tab kept, text ending at the first zero byte, leading blanks kept.
  const Case kCases[] = {
      {std::string(120, 'p'), std::string(100, 'p')},
      {"abc ", "abc"},
      {"abc\t", "abc\t"},
      {"abcd\0efg"s, "abcd"},
      {"", ""},
      {" lead", " lead"},
  };
  for (const Case& c : kCases) {
    settings_.SetProxy(c.written);
    // Each SetProxy overwrites the one proxy row, so every case reads only its own value.
    EXPECT_EQ(settings_.GetProxy(), c.read);
  }
}

TEST_F(SettingsTest, WholeNumbersAreStoredInPlainDecimal) {
  const std::pair<int32_t, std::string> kCases[] = {
      {-5, "-5"}, {0, "0"}, {180, "180"}, {INT32_MIN, "-2147483648"}, {INT32_MAX, "2147483647"}};
  for (const auto& [number, text] : kCases) {
    settings_.SetIntSetting("MainTop", number);
    EXPECT_EQ(settings_.GetSetting("MainTop"), text);
    EXPECT_EQ(settings_.GetIntSetting("MainTop"), number);
  }
  // A stored "$" prefix is read as hexadecimal: 0000000C gives 12.
  settings_.SetSetting("Fontsize", "$0000000C");
  EXPECT_EQ(settings_.GetIntSetting("Fontsize"), 12);
}

TEST_F(SettingsTest, NonNumberFailsTheReaderAndStaysStored) {
  // "12px" shows a trailing unit is not stripped and "0x" that a prefix without digits is
  // rejected.
  for (const std::string text : {"abc", "12px", "0x"}) {
    settings_.SetSetting("proxypoort", text);
    ExpectError([&] { settings_.GetIntSetting("proxypoort"); }, NotAnInteger(text));
    ExpectError([&] { settings_.GetProxypoort(); }, NotAnInteger(text));
    // A failed read leaves the stored row untouched.
    EXPECT_EQ(settings_.GetSetting("proxypoort"), text);
  }
}

TEST_F(SettingsTest, NullValueFailsTheReader) {
  // Only a hand-edited file can give a row without `waarde`.
  table_.Append();
  // The row gets naam only, so waarde stays null.
  table_.SetField("naam", Value("LogLevel"));
  table_.Post();
  table_.Commit();
  // Both the raw and the integer reader fail on the same text conversion of the null value.
  const std::string kMessage = "Could not convert variant of type (Null) into type (String)";
  ExpectError([&] { settings_.GetSetting("LogLevel"); }, kMessage);
  ExpectError([&] { settings_.GetLogLevel(); }, kMessage);
}

TEST(SettingsCategoryTest, TickFollowsTheLowEightBitsOfTheStoredNumber) {
  struct Case {
    std::optional<std::string> stored;  // nullopt: no row
    bool unticked;
  };
  // Worked cases: "257" is 0x101, low byte 1, unticked; "256" is 0x100, low byte 0, ticked; "-1"
  // has low byte 0xFF, unticked; "$FF" is 255, unticked; an empty value reads as ticked, like no
  // row.
  const Case kCases[] = {{std::nullopt, false}, {"1", true},   {"256", false}, {"0", false},
                         {"257", true},         {"$FF", true}, {"-1", true},   {"", false}};
  for (const Case& c : kCases) {
    // A fresh table per case keeps an earlier case's cat10 row out.
    Table table("instellingen", layout::InstellingenFields());
    table.CreateDataSet();
    Usettings settings(table);
    if (c.stored) settings.SetSetting("cat10", *c.stored);
    SCOPED_TRACE("stored: " + c.stored.value_or("(no row)"));
    EXPECT_EQ(settings.IsCategoryUnticked(10), c.unticked);
    // cat11 is never written, so it stays ticked whatever cat10 holds.
    EXPECT_FALSE(settings.IsCategoryUnticked(11));
  }
}

TEST_F(SettingsTest, CategoryTickIsStoredAsOneOrZeroUnderItsKey) {
  settings_.SetCategoryUnticked(10, true);
  settings_.SetCategoryUnticked(999, true);
  // Unticking again stores "0" rather than removing the row.
  settings_.SetCategoryUnticked(999, false);
  EXPECT_EQ(settings_.GetSetting("cat10"), "1");
  EXPECT_EQ(settings_.GetSetting("cat999"), "0");
  EXPECT_TRUE(settings_.IsCategoryUnticked(10));
  EXPECT_FALSE(settings_.IsCategoryUnticked(999));
  EXPECT_FALSE(settings_.IsCategoryUnticked(1));
  settings_.SetSetting("cat7", "ja");
  // The tick reader parses the stored text, so a non-number throws the integer error.
  ExpectError([&] { settings_.IsCategoryUnticked(7); }, NotAnInteger("ja"));
}

TEST_F(SettingsTest, EachAccessorPairUsesItsOwnKey) {
  struct IntKey {
    std::string key;
    int32_t (Usettings::*get)();
    void (Usettings::*set)(int32_t);
  };
  const IntKey kIntKeys[] = {
      {"MainTop", &Usettings::GetMainTop, &Usettings::SetMainTop},
      {"MainLeft", &Usettings::GetMainLeft, &Usettings::SetMainLeft},
      {"MainHeight", &Usettings::GetMainHeight, &Usettings::SetMainHeight},
      {"MainWidth", &Usettings::GetMainWidth, &Usettings::SetMainWidth},
      {"MainState", &Usettings::GetMainState, &Usettings::SetMainState},
      {"Fontsize", &Usettings::GetFontsize, &Usettings::SetFontsize},
      {"proxypoort", &Usettings::GetProxypoort, &Usettings::SetProxypoort},
      {"LogLevel", &Usettings::GetLogLevel, &Usettings::SetLogLevel},
  };
  struct TextKey {
    std::string key;
    std::string (Usettings::*get)();
    void (Usettings::*set)(std::string_view);
    bool scrambled;
  };
  const TextKey kTextKeys[] = {
      {"Achtergrondkleur", &Usettings::GetAchtergrondkleur, &Usettings::SetAchtergrondkleur, false},
      {"proxy", &Usettings::GetProxy, &Usettings::SetProxy, false},
      {"serienummer", &Usettings::GetSerienummer, &Usettings::SetSerienummer, false},
      {"proxyusername", &Usettings::GetProxyusername, &Usettings::SetProxyusername, true},
      {"proxypassword", &Usettings::GetProxypassword, &Usettings::SetProxypassword, true},
  };
  // Every pair gets a distinct value first, so two pairs sharing a key show up.
  int32_t number = 100;
  // Integer keys get 101 to 108 in table order, text keys a value naming their own key.
  for (const IntKey& k : kIntKeys) (settings_.*k.set)(++number);
  for (const TextKey& k : kTextKeys) (settings_.*k.set)("waarde van " + k.key);

  number = 100;
  for (const IntKey& k : kIntKeys) {
    SCOPED_TRACE(k.key);
    ++number;
    EXPECT_EQ((settings_.*k.get)(), number);
    EXPECT_EQ(settings_.GetSetting(k.key), std::to_string(number));
  }
  for (const TextKey& k : kTextKeys) {
    SCOPED_TRACE(k.key);
    std::string value = "waarde van " + k.key;
    EXPECT_EQ((settings_.*k.get)(), value);
    std::string stored = settings_.GetSetting(k.key);
    // Scrambled keys hold the ScrambleText form, plain keys the value as given.
    EXPECT_EQ(k.scrambled ? UnscrambleText(stored, kScrambleKey) : stored, value);
    if (k.scrambled) {
      EXPECT_NE(stored, value);
    }
  }
  // 8 integer plus 5 text keys make 13 rows; two accessors sharing a key would give fewer.
  EXPECT_EQ(table_.total_rows(), std::size(kIntKeys) + std::size(kTextKeys));
}

TEST(SettingsClosedTableTest, FailsThroughTheTable) {
  Table table("instellingen", layout::InstellingenFields());
  // No CreateDataSet, so the table stays closed.
  Usettings settings(table);
  // The message starts with the table's name.
  const std::string kMessage = "instellingen: Cannot perform this operation on a closed dataset";
  ExpectError([&] { settings.GetSetting("proxy"); }, kMessage);
  ExpectError([&] { settings.SetSetting("proxy", "x"); }, kMessage);
  ExpectError([&] { settings.GetMainTop(); }, kMessage);
  ExpectError([&] { settings.SetProxyusername("x"); }, kMessage);
  ExpectError([&] { settings.IsCategoryUnticked(10); }, kMessage);
}

// ---- Proxy credentials through the table and its file ----

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kranter-settings-XXXXXX");
    // mkdtemp rewrites the XXXXXX in place, hence data() on a non-const string and reading pattern
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  // Removes the whole directory, the settings file included.
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

class ProxyCredentialTest : public ::testing::Test {
 protected:
  /// A fresh open table bound to the settings file.
  std::unique_ptr<Table> NewTable() {
    auto table = std::make_unique<Table>("instellingen", layout::InstellingenFields());
    // The file name is set, but CreateDataSet starts empty and reads nothing from disk.
    table->SetFileName(path_);
    table->CreateDataSet();
    return table;
  }

  /// The table's packet written to its file and loaded into a fresh table, as
  /// the next start of the program loads it.
  std::unique_ptr<Table> ReloadFromPacket(const Table& table) {
    {
      // trunc drops any earlier packet; the inner scope closes the stream so the file is complete
      // before Open reads it.
      std::ofstream out(path_, std::ios::binary | std::ios::trunc);
      out << table.ToPacket();
    }
    auto fresh = std::make_unique<Table>("instellingen", layout::InstellingenFields());
    fresh->SetFileName(path_);
    // Open loads from the file name set above.
    fresh->Open();
    return fresh;
  }

  /// Stores user name and password, restarts, and reads both back.
  std::pair<std::string, std::string> RoundTrip(const std::string& user, const std::string& password) {
    std::unique_ptr<Table> table = NewTable();
    // Each wrapper is temporary; the row lands in the table, so later wrappers see it.
    Usettings(*table).SetProxyusername(user);
    Usettings(*table).SetProxypassword(password);
    std::unique_ptr<Table> reloaded = ReloadFromPacket(*table);
    Usettings settings(*reloaded);
    return {settings.GetProxyusername(), settings.GetProxypassword()};
  }

  TempDir dir_;
  // Declared after dir_, so File runs on a TempDir that already exists.
  std::string path_ = dir_.File("Kranter_inst.xml");
  // The seed fixes every generated credential.
  std::mt19937 rng_{6418};
};

/// A credential without zero bytes whose scrambled form has `scrambled_byte` at
/// position `prefix_length`, followed by `suffix_length` random bytes.
std::string CredentialScramblingTo(std::mt19937& rng, size_t prefix_length, char scrambled_byte,
                                   size_t suffix_length) {
  for (;;) {
    // Prefix bytes range over 1 to 255, so no zeros.
    std::string prefix = RandomBytes(rng, prefix_length, 1);
    // The scramble of a zero byte at this position is the key byte in force there.
    char key_byte = ScrambleText(prefix + '\0', kScrambleKey).back();
    // XOR with the key byte gives the plain byte that scrambles to scrambled_byte; with start key
    // 6418 and an empty prefix the key byte is 0x19, so '\0' needs 0x19 and ' ' needs 0x39.
    char byte = static_cast<char>(key_byte ^ scrambled_byte);
    // The plain byte is zero when the key byte equals the target; a new prefix is drawn so the
    // credential stays zero-free.
    if (byte == '\0') continue;
    // The suffix cannot change the chosen byte's scramble, because the key there depends only on
    // earlier scrambled bytes.
    return prefix + byte + RandomBytes(rng, suffix_length, 1);
  }
}

std::vector<std::string> CredentialsUpTo(std::mt19937& rng, size_t max_length) {
  std::uniform_int_distribution<size_t> length(1, max_length);
  std::vector<std::string> credentials;
  // 120 plain random credentials with no hard case forced.
  for (int i = 0; i < 120; ++i) credentials.push_back(RandomBytes(rng, length(rng), 1));
  for (int i = 0; i < 60; ++i) {
    size_t at = length(rng) - 1;
    // at lies in 0 to max_length-1, and this bound keeps at + 1 + suffix within max_length; at 71
    // of 72 allows no suffix.
    std::uniform_int_distribution<size_t> suffix(0, max_length - 1 - at);
    // a zero byte somewhere in the scrambled form
    credentials.push_back(CredentialScramblingTo(rng, at, '\0', suffix(rng)));
    // a trailing blank in the scrambled form
    credentials.push_back(CredentialScramblingTo(rng, at, ' ', 0));
  }
  // 240 credentials: 120 random, 60 with a scrambled zero, 60 with a scrambled trailing blank.
  return credentials;
}

TEST_F(ProxyCredentialTest, AnyCredentialUpTo72BytesSurvivesARestart) {
  std::vector<std::string> credentials = CredentialsUpTo(rng_, 72);
  // Boundaries: shortest, a zero at the very start, the longest that must fit.
  credentials.push_back(CredentialScramblingTo(rng_, 0, '\0', 0));
  credentials.push_back(CredentialScramblingTo(rng_, 0, '\0', 71));
  credentials.push_back(CredentialScramblingTo(rng_, 71, '\0', 0));
  credentials.push_back(CredentialScramblingTo(rng_, 71, ' ', 0));
  // 72 bytes of 0xFF, the longest input made only of the highest byte.
  credentials.push_back(std::string(72, '\xFF'));
  size_t zero_or_blank = 0;
  for (size_t i = 0; i < credentials.size(); ++i) {
    const std::string& user = credentials[i];
    // The password is the next credential, wrapping round, so each value is tested as both user
    // name and password.
    const std::string& password = credentials[(i + 1) % credentials.size()];
    std::string scrambled = ScrambleText(user, kScrambleKey);
    // Counts inputs whose scrambled form the table would cut if stored bare.
    if (scrambled.find('\0') != std::string::npos || scrambled.back() == ' ') ++zero_or_blank;
    auto [user_read, password_read] = RoundTrip(user, password);
    ASSERT_EQ(user_read, user) << "credential #" << i;
    ASSERT_EQ(password_read, password) << "credential #" << i;
  }
  EXPECT_GE(zero_or_blank, 120u);  // the hard cases were really exercised
}

TEST_F(ProxyCredentialTest, SurvivesTheSaveAtCloseAndTheLoadAtOpen) {
  // A scrambled zero at position 5 of 36 bytes, and a 64-byte password whose scrambled form ends
  // in a blank.
  std::string user = CredentialScramblingTo(rng_, 5, '\0', 30);
  std::string password = CredentialScramblingTo(rng_, 63, ' ', 0);
  {
    std::unique_ptr<Table> table = NewTable();
    Usettings(*table).SetProxyusername(user);
    Usettings(*table).SetProxypassword(password);
    // Close must write the file itself; no packet is written by hand here.
    table->Close();
  }
  Table reloaded("instellingen", layout::InstellingenFields());
  reloaded.SetFileName(path_);
  reloaded.Open();
  Usettings settings(reloaded);
  EXPECT_EQ(settings.GetProxyusername(), user);
  EXPECT_EQ(settings.GetProxypassword(), password);
}

TEST_F(ProxyCredentialTest, ScrambledFormThatLooksEscapedSurvives) {
  // A credential whose plain scrambled form is byte 1 followed by base64 text.
  for (const std::string& scrambled : {"\x01QUJD"s, "\x01QQ=="s, "\x01" + std::string(68, 'A')}) {
    // Unscrambling yields the plain credential whose scramble is exactly this text.
    std::string user = UnscrambleText(scrambled, kScrambleKey);
    // The cases rely on the derived credential holding no zero byte.
    ASSERT_EQ(user.find('\0'), std::string::npos);
    EXPECT_EQ(RoundTrip(user, user), std::make_pair(user, user));
  }
}

TEST_F(ProxyCredentialTest, LongerCredentialReadsBackAsAPrefixOfAtLeast72Bytes) {
  // Lengths past 72, up to 300.
  std::uniform_int_distribution<size_t> length(73, 300);
  for (int i = 0; i < 40; ++i) {
    std::string user =
        i % 2 ? RandomBytes(rng_, length(rng_), 1) : CredentialScramblingTo(rng_, i, '\0', length(rng_));
    std::string read = RoundTrip(user, "").first;
    // No exact length is fixed: at least 72, at most 100, the width seen in
    // ReadsBackWhatTheTableStores, and what comes back must be the start of what went in.
    EXPECT_GE(read.size(), 72u);
    EXPECT_LE(read.size(), 100u);
    EXPECT_EQ(read, user.substr(0, read.size()));
  }
}

TEST_F(ProxyCredentialTest, PlainScrambledValuesStillReadBack) {
  // Values that need no escape are stored as the bare scrambled bytes, so
  // settings files written before and after the escape read the same.
  for (const std::string name : {"gebruiker", "jan.jansen@example.nl", "p@ss&<wo\"rd>\\'"}) {
    std::string scrambled = ScrambleText(name, kScrambleKey);
    // Guards that each chosen name needs no escape.
    ASSERT_EQ(scrambled.find('\0'), std::string::npos);
    ASSERT_NE(scrambled.back(), ' ');

    std::unique_ptr<Table> table = NewTable();
    Usettings writer(*table);
    writer.SetProxyusername(name);
    // An escape-free value is stored as the bare scrambled bytes.
    EXPECT_EQ(writer.GetSetting("proxyusername"), scrambled);
    writer.SetSetting("proxypassword", scrambled);  // as an older version stored it
    std::unique_ptr<Table> reloaded = ReloadFromPacket(*table);
    Usettings reader(*reloaded);
    EXPECT_EQ(reader.GetProxyusername(), name);
    EXPECT_EQ(reader.GetProxypassword(), name);
  }
}

TEST_F(ProxyCredentialTest, OnlyAnExactEscapeIsReadAsOne) {
  // Byte 1 followed by anything but canonical padded base64 is a plain value.
  for (const std::string& stored :
       {"\x01"s, "\x01QR=="s, "\x01QUJ"s, "\x01Q==="s, "\x01QU=D"s, "\x01QUJD\x01"s, "\x01QUJD\t"s}) {
    std::unique_ptr<Table> table = NewTable();
    Usettings settings(*table);
    settings.SetSetting("proxyusername", stored);
    // Byte 1 alone, a wrong pad, a wrong length, too many pads, a pad inside, or bytes after the
    // text: each is unscrambled as plain.
    EXPECT_EQ(settings.GetProxyusername(), UnscrambleText(stored, kScrambleKey));
  }
}

TEST_F(ProxyCredentialTest, EmptyCredentialIsStoredAsEmptyValue) {
  std::unique_ptr<Table> table = NewTable();
  Usettings settings(*table);
  settings.SetProxyusername("");
  // The row exists even though its value is empty.
  EXPECT_EQ(table->total_rows(), 1u);
  EXPECT_EQ(settings.GetSetting("proxyusername"), "");
  EXPECT_EQ(settings.GetProxyusername(), "");
}

}  // namespace
}  // namespace kranter::store
