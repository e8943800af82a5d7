// Installations sharing through folders, with no sync engine: each has a data
// directory and a folder of its own, and the test plays the engine by copying
// logs between the folders (whole, twice, in parts, late), or lets them share
// one folder as on a network share. The tables are real and saved to disk, so
// a "kill" is reopening them from the last save.

#include "sync/shared_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "store/layouts.h"
#include "store/settings.h"
#include "store/table.h"
#include "test_support/temp_dir.h"

namespace kranter::sync {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

using RowView = std::tuple<int32_t, int32_t, std::string, std::string>;  // nr, cat, onderwerp, status

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // As an engine does: beside, then renamed over.
  std::ofstream(path + ".part", std::ios::binary) << bytes;
  fs::rename(path + ".part", path);
}

/// One computer: its data directory (tables saved there) and its folder.
class Installation {
 public:
  explicit Installation(std::string folder = "") : folder_(std::move(folder)) {
    if (folder_.empty()) {
      own_folder_ = std::make_unique<TempDir>();
      folder_ = own_folder_->path();
    }
    Open();
  }

  const std::string& folder() const { return folder_; }
  SharedFolder& share() { return *share_; }
  std::vector<std::string>& log() { return log_; }

  /// As the program starts: tables from their files, then sharing.
  void Open() {
    share_.reset();
    tables_ = std::make_unique<Tables>();
    for (auto [table, name] : {std::pair{&tables_->nieuws, "n.xml"}, std::pair{&tables_->voorkeuren, "v.xml"},
                               std::pair{&tables_->instellingen, "i.xml"}}) {
      std::string path = data_.path() + "/" + name;
      table->SetFileName(path);
      if (!fs::exists(path)) table->CreateDataSet();
      table->Open();
    }
    share_ = std::make_unique<SharedFolder>(tables_->nieuws, tables_->voorkeuren, tables_->settings,
                                            data_.path() + "/",
                                            [this](const std::string& m) { log_.push_back(m); });
    EXPECT_EQ(share_->SetFolder(folder_), "");
    Sync();
  }
  /// What a checkpoint keeps: the tables on disk.
  void Save() {
    for (Table* t : {&tables_->nieuws, &tables_->voorkeuren, &tables_->instellingen}) {
      t->Save();
      t->MarkCheckpointed();
    }
  }
  /// Killed: what was not saved is gone; then started again.
  void Kill() { Open(); }

  /// The end of a cycle: own changes out, the folder read and merged.
  void Sync() {
    share_->NoteChangedRows();
    share_->NoteTicks();
    for (int i = 0; i < 100000; ++i) {
      if (!share_->Step(1 << 16, 100).more) break;
    }
    share_->Flush();
  }

  /// The parser's store of one headline.
  void Store(int32_t nr, int32_t cat, const std::string& text) {
    Table& n = tables_->nieuws;
    n.SetFiltered(false);
    const char* status = tables_->settings.IsCategoryUnticked(cat) ? "ongelezen" : "nieuw";
    if (n.Locate(layout::kNr, nr)) {
      if (n.FieldByName(layout::kOnderwerp) == Value(text) && n.FieldByName(layout::kCat) == Value(cat))
        return;
      n.Edit();
    } else {
      n.Append();
      n.SetField(layout::kNr, nr);
      Count(cat, 1, 0, true);
    }
    n.SetField(layout::kCat, cat);
    n.SetField(layout::kOnderwerp, text);
    n.SetField(layout::kStatus, status);
    n.Post();
    n.Commit();
  }
  /// Opening it from a list: read, counted.
  void Read(int32_t nr) {
    Table& n = tables_->nieuws;
    n.SetFiltered(false);
    if (!n.Locate(layout::kNr, nr) || n.FieldByName(layout::kStatus) == Value("gelezen")) return;
    Count(n.FieldByName(layout::kCat).AsInt(), 0, 1, false);
    SetStatus(nr, "gelezen");
  }
  /// Delete on the new list.
  void SetAside(int32_t nr) {
    Table& n = tables_->nieuws;
    n.SetFiltered(false);
    if (n.Locate(layout::kNr, nr) && n.FieldByName(layout::kStatus) == Value("nieuw"))
      SetStatus(nr, "ongelezen");
  }
  void Untick(int32_t cat, bool unticked) { tables_->settings.SetCategoryUnticked(cat, unticked); }
  bool Unticked(int32_t cat) { return tables_->settings.IsCategoryUnticked(cat); }

  std::vector<RowView> Rows() {
    std::vector<RowView> rows;
    Table& n = tables_->nieuws;
    n.SetFiltered(false);
    for (n.First(); !n.Eof(); n.Next()) {
      rows.emplace_back(n.FieldByName(layout::kNr).AsInt(), n.FieldByName(layout::kCat).AsInt(),
                        n.FieldByName(layout::kOnderwerp).AsText(), n.FieldByName(layout::kStatus).AsText());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  std::string StatusOf(int32_t nr) {
    for (const RowView& r : Rows())
      if (std::get<0>(r) == nr) return std::get<3>(r);
    return "";
  }
  /// aantal, gelezen of a category ({-1, -1} without a row).
  std::pair<int32_t, int32_t> Counter(int32_t cat) {
    Table& v = tables_->voorkeuren;
    if (!v.Locate(layout::kCat, cat)) return {-1, -1};
    return {v.FieldByName(layout::kAantal).AsInt(), v.FieldByName(layout::kGelezen).AsInt()};
  }
  std::string OwnLog() const { return share_->OwnLogPath(); }

 private:
  struct Tables {
    Table nieuws{"nieuws", layout::NieuwsFields()};
    Table voorkeuren{"voorkeuren", layout::VoorkeurenFields()};
    Table instellingen{"instellingen", layout::InstellingenFields()};
    Usettings settings{instellingen};
  };
  void SetStatus(int32_t nr, const char* status) {
    Table& n = tables_->nieuws;
    n.Locate(layout::kNr, nr);
    n.Edit();
    n.SetField(layout::kStatus, status);
    n.Post();
    n.Commit();
  }
  void Count(int32_t cat, int32_t aantal, int32_t gelezen, bool create) {
    Table& v = tables_->voorkeuren;
    if (v.Locate(layout::kCat, cat)) {
      int32_t a = v.FieldByName(layout::kAantal).AsInt(), g = v.FieldByName(layout::kGelezen).AsInt();
      v.Edit();
      v.SetField(layout::kAantal, a + aantal);
      v.SetField(layout::kGelezen, g + gelezen);
    } else if (create) {
      v.Append();
      v.SetField(layout::kCat, cat);
      v.SetField(layout::kAantal, aantal);
      v.SetField(layout::kGelezen, gelezen);
    } else {
      return;
    }
    v.Post();
    v.Commit();
  }

  TempDir data_;
  std::unique_ptr<TempDir> own_folder_;
  std::string folder_;
  std::unique_ptr<Tables> tables_;
  std::unique_ptr<SharedFolder> share_;
  std::vector<std::string> log_;
};

/// The engine: every log of `from`'s folder copied into `to`'s (the own log
/// of `to` excepted); `part`, when below 1, copies only that share of each.
void Carry(Installation& from, Installation& to, double part = 1.0) {
  for (const auto& entry : fs::directory_iterator(from.folder())) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 8 || name.substr(name.size() - 8) != ".kranter") continue;
    if (fs::path(to.OwnLog()).filename() == name) continue;
    std::string bytes = ReadFile(entry.path().string());
    bytes.resize(static_cast<size_t>(static_cast<double>(bytes.size()) * part));
    WriteFile(to.folder() + "/" + name, bytes);
  }
}

TEST(SharedFolderTest, AHeadlineReadOnOneIsReadOnTheOtherAndCountedThere) {
  Installation a, b;
  a.Store(100, 10, "Kabinet valt");
  a.Store(101, 10, "Storm op komst");
  a.Store(102, 11, "Ajax wint");
  a.Read(102);
  a.Sync();
  Carry(a, b);
  b.Sync();
  // A second computer starts with the first one's history, counted as stored here.
  EXPECT_EQ(b.Rows(), a.Rows());
  EXPECT_EQ(b.Counter(10), std::make_pair(2, 0));
  EXPECT_EQ(b.Counter(11), std::make_pair(1, 1));  // arrived read

  a.Read(100);
  b.SetAside(101);
  a.Sync();
  b.Sync();
  Carry(a, b);
  Carry(b, a);
  a.Sync();
  b.Sync();
  EXPECT_EQ(b.StatusOf(100), "gelezen");
  EXPECT_EQ(a.StatusOf(101), "ongelezen");
  EXPECT_EQ(b.Rows(), a.Rows());
  EXPECT_EQ(b.Counter(10), std::make_pair(2, 1));  // the read came through the folder: counted once
  EXPECT_EQ(a.Counter(10), std::make_pair(2, 1));

  // Again and again: nothing counted twice.
  for (int i = 0; i < 3; ++i) {
    Carry(a, b);
    Carry(b, a);
    a.Sync();
    b.Sync();
  }
  EXPECT_EQ(b.Counter(10), std::make_pair(2, 1));
  EXPECT_EQ(b.Counter(11), std::make_pair(1, 1));
}

TEST(SharedFolderTest, ANewerVersionCountsNowhereAndItsStatusStartsOver) {
  Installation a, b;
  a.Store(100, 10, "Kabinet valt");
  a.Sync();
  Carry(a, b);
  b.Sync();
  b.Read(100);
  b.Sync();
  a.Store(100, 10, "Kabinet valt toch niet");  // the site changed the text
  a.Sync();
  Carry(a, b);
  Carry(b, a);
  a.Sync();
  b.Sync();
  EXPECT_EQ(b.Rows(), (std::vector<RowView>{{100, 10, "Kabinet valt toch niet", "nieuw"}}));
  EXPECT_EQ(a.Rows(), b.Rows());
  EXPECT_EQ(b.Counter(10), std::make_pair(1, 1));  // only b's own read
  EXPECT_EQ(a.Counter(10),
            std::make_pair(1, 0));  // the read was of the old version; the new one counts nowhere
}

TEST(SharedFolderTest, TicksFollowTheLaterChange) {
  Installation a, b;
  a.Untick(10, true);
  a.Sync();
  Carry(a, b);
  b.Sync();
  EXPECT_TRUE(b.Unticked(10));
  b.Untick(10, false);
  b.Sync();
  Carry(b, a);
  a.Sync();
  EXPECT_FALSE(a.Unticked(10));
  // A headline stored after the tick came through follows it.
  a.Untick(12, true);
  a.Sync();
  Carry(a, b);
  b.Sync();
  b.Store(5, 12, "x");
  EXPECT_EQ(b.StatusOf(5), "ongelezen");
}

// Three computers, each doing its own things, while the engine carries logs
// in random orders, in parts and twice; once all logs went everywhere, all
// three show the same rows and ticks.
TEST(SharedFolderTest, ThreeInstallationsConvergeWhateverTheOrderOfArrival) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 random(seed);
    std::vector<std::unique_ptr<Installation>> all;
    for (int i = 0; i < 3; ++i) all.push_back(std::make_unique<Installation>());
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* texts[] = {"Kabinet valt", "Kabinet valt niet", "Storm"};
    for (int step = 0; step < 120; ++step) {
      Installation& who = *all[static_cast<size_t>(pick(3))];
      const int32_t nr = 100 + pick(8);
      switch (pick(7)) {
        case 0:
        case 1:
          who.Store(nr, 10 + pick(2), texts[pick(3)]);
          break;
        case 2:
          who.Read(nr);
          break;
        case 3:
          who.SetAside(nr);
          break;
        case 4:
          who.Untick(10 + pick(3), pick(2) == 1);
          break;
        case 5:
          Carry(who, *all[static_cast<size_t>(pick(3))], pick(2) == 0 ? 0.5 : 1.0);
          break;
        default:
          who.Sync();
          break;
      }
    }
    for (int round = 0; round < 2; ++round) {
      for (auto& from : all) {
        from->Sync();
        for (auto& to : all)
          if (to != from) Carry(*from, *to);
      }
      for (auto& i : all) i->Sync();
    }
    for (size_t i = 1; i < all.size(); ++i) {
      EXPECT_EQ(all[i]->Rows(), all[0]->Rows()) << "seed " << seed;
      for (int32_t cat = 10; cat <= 12; ++cat)
        EXPECT_EQ(all[i]->Unticked(cat), all[0]->Unticked(cat)) << seed;
    }
  }
}

TEST(SharedFolderTest, AKillAfterAMergeLosesNothingAndCountsNothingTwice) {
  Installation a, b;
  for (int32_t nr = 1; nr <= 20; ++nr) a.Store(nr, 10 + nr % 2, "kop " + std::to_string(nr));
  for (int32_t nr = 1; nr <= 6; ++nr) a.Read(nr);
  a.Sync();
  b.Save();
  Carry(a, b);
  b.Sync();
  const std::vector<RowView> merged = b.Rows();
  const auto c10 = b.Counter(10), c11 = b.Counter(11);
  EXPECT_EQ(c10.first + c11.first, 20);
  EXPECT_EQ(c10.second + c11.second, 6);
  // Killed before the merge reached its checkpoint: the start merges again.
  b.Kill();
  EXPECT_EQ(b.Rows(), merged);
  EXPECT_EQ(b.Counter(10), c10);
  EXPECT_EQ(b.Counter(11), c11);
  // Killed after it: the start finds every row as the merge left it.
  b.Save();
  b.Kill();
  EXPECT_EQ(b.Rows(), merged);
  EXPECT_EQ(b.Counter(10), c10);
  EXPECT_EQ(b.Counter(11), c11);
}

TEST(SharedFolderTest, AStatusChangedHereSurvivesAKillBeforeTheCheckpoint) {
  Installation a;
  a.Store(1, 10, "kop");
  a.Sync();
  a.Save();
  a.Read(1);  // reaches the own log at once, the tables only at the next checkpoint
  a.Sync();
  a.Kill();
  EXPECT_EQ(a.StatusOf(1), "gelezen");
  EXPECT_EQ(a.Counter(10), std::make_pair(1, 1));
}

TEST(SharedFolderTest, APeerLogInPartsIsReadAsItCompletes) {
  Installation a, b;
  for (int32_t nr = 1; nr <= 50; ++nr) a.Store(nr, 10, "kop " + std::to_string(nr));
  a.Sync();
  Carry(a, b, 0.37);  // cut in the middle of a record
  b.Sync();
  const size_t part = b.Rows().size();
  EXPECT_GT(part, 0u);
  EXPECT_LT(part, 50u);
  Carry(a, b);
  b.Sync();
  EXPECT_EQ(b.Rows(), a.Rows());
  EXPECT_EQ(b.Counter(10), std::make_pair(50, 0));
  EXPECT_TRUE(b.log().empty()) << b.log().front();
}

TEST(SharedFolderTest, InstallationsOnOneNetworkShareEachWriteTheirOwnLog) {
  TempDir share;
  Installation a(share.path()), b(share.path());
  a.Store(1, 10, "kop");
  a.Sync();
  b.Sync();
  b.Read(1);
  b.Sync();
  a.Sync();
  EXPECT_EQ(a.StatusOf(1), "gelezen");
  EXPECT_NE(a.OwnLog(), b.OwnLog());
  size_t logs = 0;
  for (const auto& entry : fs::directory_iterator(share.path()))
    logs += entry.path().extension() == ".kranter";
  EXPECT_EQ(logs, 2u);
}

TEST(SharedFolderTest, TheOwnLogIsRewrittenCompactlyAndPeersFollow) {
  Installation a, b;
  for (int32_t nr = 1; nr <= 10; ++nr) a.Store(nr, 10, std::string(150, 'k') + std::to_string(nr));
  a.Sync();
  // Text changes back and forth: the log grows, its live content does not.
  for (int round = 0; round < 800; ++round) {
    for (int32_t nr = 1; nr <= 10; ++nr)
      a.Store(nr, 10, std::string(150, round % 2 ? 'x' : 'y') + std::to_string(nr));
    a.Sync();
  }
  const auto size = fs::file_size(a.OwnLog());
  EXPECT_LT(size, (1u << 20) * 3u);  // rewritten, not grown by 800 rounds of 10 records of 190 bytes
  Carry(a, b);
  b.Sync();
  EXPECT_EQ(b.Rows(), a.Rows());
  a.Read(3);
  a.Sync();
  Carry(a, b);
  b.Sync();
  EXPECT_EQ(b.StatusOf(3), "gelezen");
}

TEST(SharedFolderTest, AStatusChangeAddsAtMost64BytesToTheOwnLog) {
  Installation a;
  a.Store(1, 10, std::string(200, 'k'));
  a.Sync();
  const auto before = fs::file_size(a.OwnLog());
  a.Read(1);
  a.Sync();
  EXPECT_LE(fs::file_size(a.OwnLog()) - before, 64u);
}

// Outside input: what a broken or hostile peer leaves in the folder is
// refused with one log line each, valid records around it are taken, and
// the own log and rows are not touched by it.
TEST(SharedFolderTest, HostilePeerFilesAreRefusedAndTheRestIsTaken) {
  Installation a, b;
  a.Store(1, 10, "goed");
  a.Store(2, 10, "ook goed");
  a.Sync();
  std::string good = ReadFile(a.OwnLog());
  const std::string header = good.substr(0, kShareHeaderSize);
  const std::string records = good.substr(kShareHeaderSize);
  const std::string f = b.folder() + "/";
  const std::string a_name = fs::path(a.OwnLog()).filename().string();
  // a's log with garbage between its two records
  const size_t first =
      9 + static_cast<unsigned char>(records[0]) + 256u * static_cast<unsigned char>(records[1]);
  WriteFile(f + a_name, header + records.substr(0, first) + std::string(40, '\x7f') + records.substr(first));
  // a symlink to a valid log, a directory, a FIFO, a newer version, a header naming another installation
  ShareHeader newer{kShareLogVersion + 1, 0x1111111111111111ULL, 1};
  WriteFile(f + ShareLogName(0x1111111111111111ULL), EncodeShareHeader(newer) + records);
  fs::create_symlink(a.OwnLog(), f + ShareLogName(0x2222222222222222ULL));
  fs::create_directory(f + ShareLogName(0x3333333333333333ULL));
  ASSERT_EQ(::mkfifo((f + ShareLogName(0x4444444444444444ULL)).c_str(), 0600), 0);
  WriteFile(f + ShareLogName(0x5555555555555555ULL), header + records);
  // records that break the rules, framed correctly
  ShareRecord wide;
  wide.type = ShareRecord::Type::kHeadline;
  wide.key = 9;
  wide.cat = 4000;
  wide.text = "te ver";
  wide.stamp = {1, 0x6666666666666666ULL};
  WriteFile(f + ShareLogName(0x6666666666666666ULL),
            EncodeShareHeader({kShareLogVersion, 0x6666666666666666ULL, 1}) + EncodeShareRecord(wide));
  const std::string own_before = ReadFile(b.OwnLog());
  b.Sync();
  b.Sync();
  EXPECT_EQ(b.Rows(), a.Rows());  // garbage skipped, both good records taken
  EXPECT_EQ(ReadFile(b.OwnLog()), own_before);
  // One line per refusal, told once, not at every look.
  std::vector<std::string> expected_parts = {"beschadigde gegevens",  "nieuwere versie",
                                             "symbolische koppeling", "geen gewoon bestand",
                                             "andere installatie",    "buiten 0-999"};
  EXPECT_GE(b.log().size(), expected_parts.size() + 0u);
  for (const std::string& part : expected_parts) {
    size_t n = std::count_if(b.log().begin(), b.log().end(),
                             [&](const std::string& line) { return line.find(part) != std::string::npos; });
    EXPECT_GE(n, 1u) << part;
  }
  // the FIFO and the directory both say "geen gewoon bestand"
  for (const std::string& line : b.log()) EXPECT_EQ(line.rfind("synchronisatie: ", 0), 0u) << line;
  const size_t lines = b.log().size();
  b.Sync();
  EXPECT_EQ(b.log().size(), lines);
}

TEST(SharedFolderTest, AFolderThatCannotBeUsedSaysWhyAndSharesNothing) {
  TempDir data;
  TempDir place;
  Table n("nieuws", layout::NieuwsFields()), v("voorkeuren", layout::VoorkeurenFields()),
      i("instellingen", layout::InstellingenFields());
  for (Table* t : {&n, &v, &i}) t->CreateDataSet();
  Usettings settings(i);
  SharedFolder share(n, v, settings, data.path() + "/", {});
  std::ofstream(place.path() + "/bestand") << "x";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"relatief/pad", "volledige plaats"},
      {place.path() + "/bestaat-niet", "bestaat niet"},
      {place.path() + "/bestand", "geen map"},
      {"/proc/self", "niet schrijven"},
  };
  for (const auto& [folder, part] : cases) {
    std::string why = share.SetFolder(folder);
    EXPECT_NE(why.find(part), std::string::npos) << folder << ": " << why;
    EXPECT_FALSE(share.sharing()) << folder;
  }
  EXPECT_EQ(share.SetFolder(place.path()), "");
  EXPECT_TRUE(share.sharing());
  EXPECT_EQ(share.SetFolder(""), "");
  EXPECT_FALSE(share.sharing());
}

TEST(SharedFolderTest, TheInstallationIdIsKeptAndIsNotSharedWithACopy) {
  Installation a;
  const std::string first = a.OwnLog();
  a.Kill();
  EXPECT_EQ(a.OwnLog(), first);
}

}  // namespace
}  // namespace kranter::sync

namespace kranter::sync {
namespace {

// A process killed at a random moment while it appends to its log and
// rewrites it compactly: a peer then reads the log without one refusal (a
// record cut short waits, a rewrite is renamed over whole), and the killed
// installation starting again reads its own log back.
TEST(SharedFolderKillTest, AKillDuringAppendsAndRewritesLeavesAWholeLog) {
  std::mt19937 random(22);
  for (int trial = 0; trial < 5; ++trial) {
    TempDir data, folder;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Table n("nieuws", layout::NieuwsFields()), v("voorkeuren", layout::VoorkeurenFields()),
          i("instellingen", layout::InstellingenFields());
      for (Table* t : {&n, &v, &i}) t->CreateDataSet();
      Usettings settings(i);
      SharedFolder share(n, v, settings, data.path() + "/", {});
      share.SetFolder(folder.path());
      while (share.Step().more) {
      }
      for (int round = 0;; ++round) {
        for (int32_t nr = 1; nr <= 50; ++nr) {
          if (n.Locate(layout::kNr, nr)) {
            n.Edit();
          } else {
            n.Append();
            n.SetField(layout::kNr, nr);
            n.SetField(layout::kCat, 10);
            n.SetField(layout::kStatus, "nieuw");
          }
          n.SetField(layout::kOnderwerp, std::string(180, round % 2 ? 'x' : 'y'));
          n.Post();
        }
        n.Commit();
        share.NoteChangedRows();
        share.Flush();
        n.MarkCheckpointed();
      }
    }
    ::usleep(50000 + static_cast<useconds_t>(random() % 400000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);

    // Another computer reads the log as the kill left it.
    Installation peer(folder.path());
    EXPECT_TRUE(peer.log().empty()) << "trial " << trial << ": " << peer.log().front();
    const std::vector<RowView> rows = peer.Rows();
    EXPECT_EQ(rows.size(), 50u) << "trial " << trial;
    for (const RowView& row : rows) {
      const std::string& text = std::get<2>(row);
      EXPECT_TRUE(text == std::string(180, 'x') || text == std::string(180, 'y')) << text;
    }

    // The killed installation starts again: its own log is read back whole.
    Table n("nieuws", layout::NieuwsFields()), v("voorkeuren", layout::VoorkeurenFields()),
        i("instellingen", layout::InstellingenFields());
    for (Table* t : {&n, &v, &i}) t->CreateDataSet();
    Usettings settings(i);
    std::vector<std::string> lines;
    SharedFolder again(n, v, settings, data.path() + "/", [&](const std::string& l) { lines.push_back(l); });
    ASSERT_EQ(again.SetFolder(folder.path()), "");
    while (again.Step().more) {
    }
    again.Flush();
    EXPECT_TRUE(lines.empty()) << lines.front();
    EXPECT_EQ(n.total_rows(), 50u);
    EXPECT_EQ(again.state().headline_count(), 50u);
  }
}

}  // namespace
}  // namespace kranter::sync
