#include "store/table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <thread>

#include "base/error.h"
#include "store/layouts.h"
#include "test_support/files.h"
#include "test_support/table_rows.h"
#include "test_support/temp_dir.h"

namespace kranter::store {
namespace {

using test_support::ReadFile;
using test_support::WriteFile;

using test_support::AddNews;

std::vector<FieldInfo> NewsFields() { return layout::NieuwsFields(); }

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const KranterError& e) {
    return e.what();
  }
  return "(no error)";
}

class TableTest : public ::testing::Test {
 protected:
  test_support::TempDir dir_;
  std::string path_ = dir_.path() + "/Kranter_data2.xml";
  Table news_{"nieuws", NewsFields()};

  void CreateEmpty() {
    news_.SetFileName(path_);
    news_.CreateDataSet();
  }

  // A headline with a reference, so that reading it decodes it in place.
  static std::string LargeHeadline(int32_t nr) {
    return "kop & " + std::to_string(nr) + std::string(150, 'k');
  }
  static constexpr int32_t kLargeRows = 100000;
  // A history of kLargeRows read headlines, nr 1 up, in a file of over 16 MB.
  void WriteLargeHistory() {
    CreateEmpty();
    for (int32_t nr = 1; nr <= kLargeRows; ++nr) AddNews(news_, nr, nr % 9, LargeHeadline(nr), "gelezen");
    news_.Close();
    ASSERT_GT(std::filesystem::file_size(path_), uintmax_t{16} << 20);
  }
};

TEST_F(TableTest, StoringRulesCutZeroWidthAndTrailingBlanks) {
  CreateEmpty();
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {{std::string(250, 'x'), std::string(200, 'x')},
                                   {"abc ", "abc"},
                                   {std::string("abcd\0efg", 8), "abcd"},
                                   {"abc\t", "abc\t"},
                                   {"  lead", "  lead"},
                                   {"", ""}};
  for (const Case& c : cases) {
    AddNews(news_, 1, 1, c.in, "nieuw");
    EXPECT_EQ(news_.FieldByName("onderwerp"), Value(c.out));
  }
}

TEST_F(TableTest, FilterLimitsWalkCountAndLocate) {
  CreateEmpty();
  AddNews(news_, 1, 10, "een", "nieuw");
  AddNews(news_, 2, 10, "twee", "gelezen");
  AddNews(news_, 3, 11, "drie", "nieuw");
  news_.SetFilterText("status='nieuw'");
  news_.SetFiltered(true);
  EXPECT_EQ(news_.RecordCount(), 2);
  std::vector<int> walked;
  for (news_.First(); !news_.Eof(); news_.Next()) walked.push_back(news_.FieldByName("nr").AsInt());
  EXPECT_EQ(walked, (std::vector<int>{1, 3}));
  EXPECT_FALSE(news_.Locate("nr", 2));
  EXPECT_TRUE(news_.Locate("nr", 3));

  // An edit that takes a row out of the filter hides it; it stays in the table.
  news_.Edit();
  news_.SetField("status", "ongelezen");
  news_.Post();
  news_.Commit();
  EXPECT_EQ(news_.RecordCount(), 1);
  news_.SetFiltered(false);
  EXPECT_EQ(news_.RecordCount(), 3);
  EXPECT_TRUE(news_.Locate("nr", 3));
  EXPECT_EQ(news_.FieldByName("status"), Value("ongelezen"));
}

TEST_F(TableTest, LocateFindsTheFirstMatchAndKeepsTheRowOnMiss) {
  CreateEmpty();
  AddNews(news_, 7, 1, "eerste", "nieuw");
  AddNews(news_, 8, 1, "ander", "nieuw");
  AddNews(news_, 7, 2, "tweede", "nieuw");
  EXPECT_TRUE(news_.Locate("nr", 7));
  EXPECT_EQ(news_.FieldByName("onderwerp"), Value("eerste"));
  EXPECT_TRUE(news_.Locate("onderwerp", "ander"));
  EXPECT_FALSE(news_.Locate("onderwerp", "Ander"));  // letter case counts
  EXPECT_EQ(news_.FieldByName("nr"), Value(8));
}

// The index must give exactly what a first-match scan over the visible rows gives,
// through appends, edits of the located field, duplicates and filters.
TEST_F(TableTest, LocateAgreesWithALinearScanUnderRandomChanges) {
  CreateEmpty();
  std::mt19937 rng(7);
  std::vector<std::pair<int, std::string>> model;  // nr, status per row
  const char* statuses[] = {"nieuw", "gelezen", "ongelezen"};
  ASSERT_FALSE(news_.Locate("nr", 1));  // builds the index on the empty table
  for (int step = 0; step < 3000; ++step) {
    int action = rng() % 4;
    if (action < 2 || model.empty()) {
      int nr = rng() % 300;
      std::string st = statuses[rng() % 3];
      AddNews(news_, nr, 1, "x", st);
      model.push_back({nr, st});
    } else if (action == 2) {
      int nr = rng() % 300;
      news_.SetFiltered(false);
      if (news_.Locate("nr", nr)) {
        size_t row = 0;
        while (model[row].first != nr) ++row;
        int to = rng() % 300;
        news_.Edit();
        news_.SetField("nr", to);
        news_.Post();
        model[row].first = to;
      }
    } else {
      std::string st = statuses[rng() % 3];
      news_.SetFilterText("status='" + st + "'");
      news_.SetFiltered(rng() % 2 == 0);
      int nr = rng() % 300;
      bool on = news_.filtered();
      int expected = -1;
      for (size_t r = 0; r < model.size(); ++r) {
        if (model[r].first == nr && (!on || model[r].second == st)) {
          expected = static_cast<int>(r);
          break;
        }
      }
      bool found = news_.Locate("nr", nr);
      ASSERT_EQ(found, expected >= 0) << "step " << step;
      if (found) {
        ASSERT_EQ(news_.FieldByName("status"), Value(model[expected].second));
      }
    }
  }
}

// The filter's walk and count against a plain list of statuses, under appends,
// edits, filter changes and a reload. `kinds` distinct statuses: the three of
// the program, or more than the table keeps as codes.
TEST_F(TableTest, FilterAgreesWithAModelUnderAppendsEditsAndReload) {
  for (int kinds : {3, 300}) {
    std::filesystem::remove(path_);
    Table t("nieuws", NewsFields());
    t.SetFileName(path_);
    t.CreateDataSet();
    std::mt19937 rng(kinds);
    auto status_of = [&](unsigned n) {
      const char* program[] = {"nieuw", "gelezen", "ongelezen"};
      return kinds == 3 ? std::string(program[n % 3]) : "s" + std::to_string(n % kinds);
    };
    std::vector<std::string> model;  // status per row; "" for null
    auto check = [&](const std::string& wanted, const std::string& at) {
      t.SetFilterText("status='" + wanted + "'");
      t.SetFiltered(true);
      std::vector<int> expected, walked;
      for (size_t r = 0; r < model.size(); ++r) {
        if (!model[r].empty() && model[r] == wanted) expected.push_back(static_cast<int>(r));
      }
      for (t.First(); !t.Eof(); t.Next()) walked.push_back(t.FieldByName("nr").AsInt());
      ASSERT_EQ(walked, expected) << at << " " << wanted;
      ASSERT_EQ(t.RecordCount(), static_cast<int>(expected.size())) << at << " " << wanted;
      std::vector<uint32_t> numbers = t.VisibleRows();
      ASSERT_EQ(std::vector<int>(numbers.begin(), numbers.end()), expected) << at << " " << wanted;
      ASSERT_TRUE(t.Eof());  // as after the walk
    };
    // Random appends, edits and checks; after the reload the status codes are
    // the ones learned while the file was read.
    auto steps = [&](int count, const std::string& phase) {
      for (int step = 0; step < count; ++step) {
        unsigned action = rng() % 5;
        if (action < 2 || model.empty()) {
          bool null_status = rng() % 20 == 0;
          t.Append();
          t.SetField("nr", static_cast<int>(model.size()));
          if (!null_status) t.SetField("status", status_of(rng()));
          t.Post();
          model.push_back(null_status ? "" : t.FieldByName("status").AsText());
        } else if (action < 4) {
          int row = static_cast<int>(rng() % model.size());
          t.SetFiltered(rng() % 2 == 0);  // an edit may happen under any filter
          if (t.Locate("nr", row)) {
            std::string to = status_of(rng());
            t.Edit();
            t.SetField("status", to);
            t.Post();
            model[row] = to;
          }
        } else {
          check(status_of(rng()), phase + " step " + std::to_string(step));
        }
      }
    };
    steps(4000, "first");
    t.Close();
    t.Open();
    for (int k = 0; k < 5; ++k) check(status_of(k), "reloaded");
    check("niet-bestaand", "reloaded");
    steps(1000, "reloaded");
  }
}

TEST_F(TableTest, OperationsFailWithTheirMessages) {
  Table closed("nieuws", NewsFields());
  EXPECT_EQ(ErrorOf([&] { closed.RecordCount(); }),
            "nieuws: Cannot perform this operation on a closed dataset");
  CreateEmpty();
  EXPECT_EQ(ErrorOf([&] { news_.SetField("nr", 1); }), "nieuws: Dataset not in edit or insert mode");
  EXPECT_EQ(ErrorOf([&] { news_.Post(); }), "nieuws: Dataset not in edit or insert mode");
  EXPECT_EQ(ErrorOf([&] { news_.FieldByName("titel"); }), "nieuws: Field 'titel' not found");
}

TEST_F(TableTest, LoadFailuresLeaveTheTableClosed) {
  struct Case {
    std::string file;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", "nieuws: Missing data provider or data packet"},
      {"<DATAPACKET><METADATA>", "Mismatch in datapacket."},
      {"<METADATA><FIELDS><FIELD attrname=\"nr\" fieldtype=\"i4\"/></FIELDS></METADATA>",
       "nieuws: Field 'cat' not found"},
      {"<METADATA><FIELDS><FIELD attrname=\"nr\" fieldtype=\"string\" WIDTH=\"5\"/></FIELDS></METADATA>",
       "nieuws: Type mismatch for field 'nr', expecting: i4 actual: string"},
  };
  for (const Case& c : cases) {
    WriteFile(path_, c.file);
    Table t("nieuws", NewsFields());
    t.SetFileName(path_);
    {
      // Read ahead, the file fails the same way.
      ReadAhead ahead({path_});
      EXPECT_EQ(ErrorOf([&] { t.Open(&ahead); }), c.message);
    }
    EXPECT_EQ(ErrorOf([&] { t.Open(); }), c.message);
    EXPECT_FALSE(t.active());
    t.Close();  // a table that never loaded writes nothing
    EXPECT_EQ(ReadFile(path_), c.file);
  }
}

TEST_F(TableTest, AReadAheadIsTakenOnlyWhileTheFileIsTheOneItRead) {
  CreateEmpty();
  AddNews(news_, 1, 1, "oud", "nieuw");
  news_.Close();
  const std::string read_ahead = ReadFile(path_);
  std::string rewritten = read_ahead;
  rewritten.replace(rewritten.find("oud"), 3, "ander");
  enum class Change { kNone, kSameStatDifferentBytes, kReplaced, kRemoved };
  struct Case {
    Change change;
    std::string headline;  // or the error
  };
  const std::vector<Case> cases = {
      {Change::kNone, "oud"},
      // Written over in place with its modification time put back: the
      // change time still tells.
      {Change::kSameStatDifferentBytes, "xyz"},
      {Change::kReplaced, "ander"},
      {Change::kRemoved, "Cannot open file \"" + path_ + "\". No such file or directory"},
  };
  for (const Case& c : cases) {
    WriteFile(path_, read_ahead);
    ReadAhead ahead({path_, dir_.path() + "/absent.xml"});
    ahead.Wait();
    if (c.change == Change::kSameStatDifferentBytes) {
      struct stat before;
      ASSERT_EQ(::stat(path_.c_str(), &before), 0);
      std::string same_size = read_ahead;
      same_size.replace(same_size.find("oud"), 3, "xyz");
      int fd = ::open(path_.c_str(), O_WRONLY);
      ASSERT_EQ(::pwrite(fd, same_size.data(), same_size.size(), 0), static_cast<ssize_t>(same_size.size()));
      ::close(fd);
      const struct timespec times[2] = {before.st_atim, before.st_mtim};
      ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
    } else if (c.change == Change::kReplaced) {
      WriteFile(path_ + ".new", rewritten);
      ASSERT_EQ(std::rename((path_ + ".new").c_str(), path_.c_str()), 0);
    } else if (c.change == Change::kRemoved) {
      std::filesystem::remove(path_);
    }
    Table t("nieuws", NewsFields());
    t.SetFileName(path_);
    std::string got = ErrorOf([&] {
      t.Open(&ahead);
      throw KranterError(t.FieldByName("onderwerp").AsText());
    });
    EXPECT_EQ(got, c.headline) << static_cast<int>(c.change);
  }
}

// Runs `command` with the shell; true when it ended with status 0.
bool RunShell(const std::string& command) { return std::system(command.c_str()) == 0; }

// A large file is read into the program's own memory: whatever another
// program (or this one) does to the file meanwhile, the table keeps its
// bytes, and nobody has to wait for Kranter to let go of the file.
TEST_F(TableTest, ALargeFileIsReadWholeAndKeepsItsBytesWhenTheFileChanges) {
  ASSERT_NO_FATAL_FAILURE(WriteLargeHistory());
  const std::string file = ReadFile(path_);
  const std::vector<std::pair<const char*, std::string>> changes = {
      {"none", ""},
      {"overwritten in place", "dd if=/dev/zero of=" + path_ + " bs=1M count=32 conv=notrunc status=none"},
      {"cut by dd", "dd if=/dev/null of=" + path_ + " bs=1 seek=1 status=none"},
      // GNU truncate opens without waiting (O_NONBLOCK): nothing may hold it back.
      {"cut by truncate", "truncate -s 100 " + path_},
      {"emptied", ": > " + path_},
  };
  for (const auto& [name, command] : changes) {
    for (bool preload : {false, true}) {
      SCOPED_TRACE(testing::Message() << name << ", preload " << preload);
      WriteFile(path_, file);
      std::optional<ReadAhead> ahead;
      if (preload) ahead.emplace(std::vector<std::string>{path_});
      Table t("nieuws", NewsFields());
      t.SetFileName(path_);
      t.Open(ahead ? &*ahead : nullptr);
      ASSERT_TRUE(t.Locate("nr", 1));
      EXPECT_EQ(t.FieldByName("onderwerp"), Value(LargeHeadline(1)));  // decoded in place before the change
      if (!command.empty()) {
        ASSERT_TRUE(RunShell(command));
      }
      EXPECT_EQ(t.RecordCount(), kLargeRows);
      ASSERT_TRUE(t.Locate("nr", kLargeRows));
      EXPECT_EQ(t.FieldByName("onderwerp"), Value(LargeHeadline(kLargeRows)));
      EXPECT_TRUE(t.ToPacket() == file);
    }
  }
}

// The files in the table's directory whose names start with `prefix`.
std::vector<std::string> FilesStartingWith(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) found.push_back(entry.path().string());
  }
  return found;
}

// Another program changes the data file while the table is open: at close the
// other version is kept beside ours and the table is written, whether or not
// it changed; a file that only looks touched is left alone.
TEST_F(TableTest, AnotherProgramsVersionOfTheFileIsKeptBesideOurs) {
  CreateEmpty();
  AddNews(news_, 1, 1, "eerste", "nieuw");
  news_.Close();
  const std::string ours = ReadFile(path_);
  std::string edited = ours;
  edited.replace(edited.find("eerste"), 6, "anders");
  struct Case {
    const char* name;
    std::function<void()> change;
    bool kept;  // another version is kept beside ours
    bool edit;  // the table changes a row during the run too
  };
  const std::vector<Case> cases = {
      {"emptied", [&] { WriteFile(path_, ""); }, true, false},
      {"edited", [&] { WriteFile(path_, edited); }, true, false},
      {"edited, and a row changed here", [&] { WriteFile(path_, edited); }, true, true},
      {"replaced by rename",
       [&] {
         WriteFile(path_ + ".new", edited);
         std::filesystem::rename(path_ + ".new", path_);
       },
       true, false},
      {"removed", [&] { std::filesystem::remove(path_); }, false, false},
      {"touched, same bytes", [&] { ASSERT_TRUE(RunShell("touch " + path_)); }, false, false},
      {"copied over with the same bytes", [&] { WriteFile(path_, ours); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& old : FilesStartingWith(dir_.path(), "Kranter_data2.xml.extern-")) {
      std::filesystem::remove(old);
    }
    WriteFile(path_, ours);
    Table t("nieuws", NewsFields());
    t.SetFileName(path_);
    t.Open();
    const std::string theirs_before = ReadFile(path_);
    c.change();
    const bool exists = std::filesystem::exists(path_);
    const std::string theirs = exists ? ReadFile(path_) : "";
    if (c.edit) {
      ASSERT_TRUE(t.Locate("nr", 1));
      t.Edit();
      t.SetField("status", "gelezen");
      t.Post();
    }
    const std::string expected = t.ToPacket();
    const bool changed = c.kept || !exists;
    EXPECT_EQ(t.FileChangedOnDisk(), changed);
    t.Close();
    std::vector<std::string> kept = FilesStartingWith(dir_.path(), "Kranter_data2.xml.extern-");
    ASSERT_EQ(kept.size(), c.kept ? 1u : 0u);
    if (c.kept) {
      EXPECT_EQ(ReadFile(kept[0]), theirs);
    }
    EXPECT_EQ(ReadFile(path_), changed || c.edit ? expected : theirs_before);
  }
}

TEST_F(TableTest, WriteRuleAtClose) {
  // A missing file is written even for an empty, unchanged table.
  CreateEmpty();
  news_.Close();
  ASSERT_TRUE(std::filesystem::exists(path_));

  // An unchanged table keeps its bytes and modification time.
  struct stat before;
  ASSERT_EQ(stat(path_.c_str(), &before), 0);
  std::string bytes = ReadFile(path_);
  news_.Open();
  news_.First();
  news_.Close();
  struct stat after;
  ASSERT_EQ(stat(path_.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(ReadFile(path_), bytes);

  // A post, even one that changes nothing, makes the file be rewritten.
  news_.Open();
  AddNews(news_, 5, 1, "vijf", "nieuw");
  news_.Close();
  news_.Open();
  EXPECT_EQ(news_.modification_count(), 0);
  EXPECT_TRUE(news_.Locate("nr", 5));
  news_.Edit();
  news_.Post();
  EXPECT_EQ(news_.modification_count(), 1);
  EXPECT_EQ(news_.pending_count(), 1u);
  news_.Commit();
  EXPECT_EQ(news_.pending_count(), 0u);
}

// A new file gets the table's mode; a file written again keeps the mode its
// owner gave it (a private one stays private), whatever the umask.
TEST_F(TableTest, ASaveKeepsTheOldFilesModeAndTheSettingsStayPrivate) {
  struct Case {
    const char* name;
    bool private_file;
    std::optional<mode_t> before;  // the file's mode before the save, if any
    mode_t after;
  };
  const Case cases[] = {
      {"new", false, std::nullopt, 0644},
      {"new private", true, std::nullopt, 0600},
      {"read-only", false, 0444, 0444},
      {"group-writable", false, 0664, 0664},
      {"private made readable", true, 0644, 0600},
      {"private read-only", true, 0400, 0400},
  };
  const mode_t umask_before = ::umask(077);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.path() + "/Kranter_inst.xml";
    std::filesystem::remove(path);
    Table settings("instellingen", layout::InstellingenFields(), &FileOps::System(), c.private_file);
    settings.SetFileName(path);
    settings.CreateDataSet();
    if (c.before) {
      settings.Save();
      ASSERT_EQ(::chmod(path.c_str(), *c.before), 0);
    }
    settings.Append();
    settings.SetField("naam", "Fontsize");
    settings.SetField("waarde", "9");
    settings.Post();
    settings.Close();
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.after);
  }
  ::umask(umask_before);
}

// Run as root, a save keeps the old file's owner and group.
TEST_F(TableTest, ASaveAsRootKeepsTheOldFilesOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  CreateEmpty();
  news_.Save();
  ASSERT_EQ(::chown(path_.c_str(), 4321, 8765), 0);
  AddNews(news_, 1, 1, "kop", "nieuw");
  news_.Close();
  struct stat st;
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 8765u);
}

// Fails the k-th file operation of a save, the way a full disk or a failing
// device would.
class FailingOps : public FileOps {
 public:
  FailingOps(int fail_at, int error, bool short_write)
      : fail_at_(fail_at), error_(error), short_write_(short_write) {}
  int calls() const { return calls_; }

  int Open(const std::string& p, int f, mode_t m) override {
    return Hit() ? Err(-1) : System().Open(p, f, m);
  }
  ssize_t Write(int fd, const void* d, size_t n) override {
    if (fail_next_write_) return Err(-1);
    if (Hit()) {
      // A short write, and then the device refuses the rest.
      if (!short_write_ || n < 2) return Err(-1);
      fail_next_write_ = true;
      return System().Write(fd, d, n / 2);
    }
    return System().Write(fd, d, n);
  }
  int Fsync(int fd) override { return Hit() ? Err(-1) : System().Fsync(fd); }
  int Close(int fd) override {
    int r = System().Close(fd);
    return Hit() ? Err(-1) : r;
  }
  int Rename(const std::string& a, const std::string& b) override {
    return Hit() ? Err(-1) : System().Rename(a, b);
  }
  int Unlink(const std::string& p) override { return System().Unlink(p); }

 private:
  bool Hit() { return ++calls_ == fail_at_; }
  int Err(int r) {
    errno = error_;
    return r;
  }
  int fail_at_, error_;
  bool short_write_;
  bool fail_next_write_ = false;
  int calls_ = 0;
};

TEST_F(TableTest, AFailedSaveKeepsTheOldFileWhicheverStepFails) {
  CreateEmpty();
  // Over a megabyte: the later writes come from the save's writing thread.
  for (int i = 0; i < 8000; ++i) AddNews(news_, i, 1, std::string(150, 'a' + i % 26), "nieuw");
  news_.Close();
  const std::string old_bytes = ReadFile(path_);
  ASSERT_GT(old_bytes.size(), size_t{1} << 20);

  for (int error : {ENOSPC, EIO}) {
    for (int k = 1;; ++k) {
      FailingOps ops(k, error, /*short_write=*/k % 2 == 0);
      Table t("nieuws", NewsFields(), &ops);
      t.SetFileName(path_);
      t.Open();
      AddNews(t, 99999, 2, "nieuw bericht", "nieuw");
      std::string message = ErrorOf([&] { t.Close(); });
      if (message == "(no error)") {
        // k is past the last checked operation: the save went through.
        EXPECT_NE(ReadFile(path_), old_bytes);
        WriteFile(path_, old_bytes);
        break;
      }
      EXPECT_NE(message.find(path_), std::string::npos) << message;
      EXPECT_NE(message.find(strerror(error)), std::string::npos) << message;
      if (ReadFile(path_) != old_bytes) {
        // Only the directory's fsync comes after the rename: the new file is whole.
        Table check("nieuws", NewsFields());
        check.SetFileName(path_);
        check.Open();
        EXPECT_TRUE(check.Locate("nr", 99999)) << "op " << k;
        WriteFile(path_, old_bytes);
      }
      size_t files = 0;
      for (auto& e : std::filesystem::directory_iterator(dir_.path())) files += e.exists();
      EXPECT_EQ(files, 1u) << "a temporary file was left at op " << k;
    }
  }
}

// Takes at most `most` bytes a call through writev, as a device may, so that a
// save goes on from inside a piece as well as from between pieces.
class DribblingOps : public FileOps {
 public:
  explicit DribblingOps(size_t most) : most_(most) {}
  int most_pieces() const { return most_pieces_; }

  int Open(const std::string& p, int f, mode_t m) override { return System().Open(p, f, m); }
  ssize_t Write(int fd, const void* d, size_t n) override {
    return System().Write(fd, d, std::min(n, most_));
  }
  ssize_t WriteV(int fd, const iovec* pieces, int count) override {
    most_pieces_ = std::max(most_pieces_, count);
    std::vector<iovec> taken;
    size_t left = most_;
    for (int i = 0; i < count && left > 0; ++i) {
      taken.push_back({pieces[i].iov_base, std::min(left, pieces[i].iov_len)});
      left -= taken.back().iov_len;
    }
    return System().WriteV(fd, taken.data(), static_cast<int>(taken.size()));
  }
  int Fsync(int fd) override { return System().Fsync(fd); }
  int Close(int fd) override { return System().Close(fd); }
  int Rename(const std::string& a, const std::string& b) override { return System().Rename(a, b); }
  int Unlink(const std::string& p) override { return System().Unlink(p); }

 private:
  size_t most_;
  int most_pieces_ = 0;
};

TEST_F(TableTest, ASaveOfCopiedAndChangedRowsSurvivesShortWrites) {
  CreateEmpty();
  for (int i = 0; i < 8000; ++i)
    AddNews(news_, i, 1, "kop " + std::to_string(i) + std::string(150, 'a' + i % 26), "nieuw");
  news_.Close();
  DribblingOps ops(4093);
  Table t("nieuws", NewsFields(), &ops);
  t.SetFileName(path_);
  t.Open();
  // Changed rows between runs of rows saved as they were read.
  for (int i = 0; i < 8000; i += 37) {
    ASSERT_TRUE(t.Locate("nr", i));
    t.Edit();
    t.SetField("status", "gelezen");
    t.Post();
    t.Commit();
  }
  const std::string expected = t.ToPacket();
  t.Save();
  EXPECT_EQ(ReadFile(path_), expected);
  EXPECT_GT(ops.most_pieces(), 2) << "the runs were not handed over as pieces";
}

// Program end lets go of a long history's rows while the disk works, and only
// once the save has written every byte: the unchanged rows are written from
// the loaded file's pages, which letting go unmaps.
TEST_F(TableTest, ClosingALargeTableLetsGoOfItsRowsOnlyOnceEveryByteIsWritten) {
  ASSERT_NO_FATAL_FAILURE(WriteLargeHistory());
  auto headline = LargeHeadline;

  struct WatchingOps : DribblingOps {
    WatchingOps() : DribblingOps(1 << 16) {}
    int Fsync(int fd) override {
      if (watched != nullptr && !fsynced) {
        fsynced = true;
        active_at_fsync = watched->active();
      }
      return DribblingOps::Fsync(fd);
    }
    const Table* watched = nullptr;
    bool fsynced = false, active_at_fsync = true;
  };
  for (bool close : {false, true}) {
    SCOPED_TRACE(close ? "Close" : "Save");
    WatchingOps ops;
    Table t("nieuws", NewsFields(), &ops);
    t.SetFileName(path_);
    t.Open();
    // Texts decoded in place, rows changed among rows written as read.
    for (int32_t nr = 1; nr <= kLargeRows; nr += 997) {
      ASSERT_TRUE(t.Locate("nr", nr));
      EXPECT_EQ(t.FieldByName("onderwerp"), Value(headline(nr)));
      t.Edit();
      t.SetField("status", nr % 2 ? "nieuw" : "gelezen");
      t.Post();
    }
    const std::string expected = t.ToPacket();
    ops.watched = &t;
    ASSERT_NO_THROW(close ? t.Close() : t.Save());
    EXPECT_TRUE(ReadFile(path_) == expected);
    ASSERT_TRUE(ops.fsynced);
    // A save that leaves the table open keeps its rows.
    EXPECT_EQ(ops.active_at_fsync, !close);
  }
}

// At the process's file-size limit a save fails like one on a full disk:
// the old file stays, no temporary is left, and the program lives on.
TEST_F(TableTest, AFileSizeLimitFailsTheSaveInsteadOfKillingTheProgram) {
  CreateEmpty();
  news_.Close();
  const std::string old_bytes = ReadFile(path_);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ReportFileSizeLimitAsError();
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Table t("nieuws", NewsFields());
    t.SetFileName(path_);
    t.Open();
    for (int i = 0; i < 200; ++i) AddNews(t, i, 1, std::string(100, 'x'), "nieuw");
    const std::string message = ErrorOf([&] { t.Close(); });
    ::_exit(message.find(strerror(EFBIG)) != std::string::npos ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not report EFBIG";
  EXPECT_EQ(ReadFile(path_), old_bytes);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
}

// A file may declare a text field wider than the table does: the table's
// width stays in force and longer values are cut at load, as the storing
// rules would cut them (a blank left at the end goes too).
TEST_F(TableTest, AValueWiderInTheFileThanTheTableIsCutAtLoad) {
  WriteFile(
      path_,
      "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"nr\" fieldtype=\"i4\"/>"
      "<FIELD attrname=\"cat\" fieldtype=\"i4\"/><FIELD attrname=\"onderwerp\" fieldtype=\"string\" "
      "WIDTH=\"300\"/><FIELD attrname=\"status\" fieldtype=\"string\" WIDTH=\"10\"/></FIELDS></METADATA>"
      "<ROWDATA><ROW nr=\"1\" cat=\"1\" onderwerp=\"" +
          std::string(250, 'x') +
          "\" status=\"nieuw\"/>"
          "<ROW nr=\"2\" cat=\"1\" onderwerp=\"" +
          std::string(199, 'y') +
          " zz\" status=\"nieuw\"/>"
          "</ROWDATA></DATAPACKET>");
  news_.SetFileName(path_);
  news_.Open();
  EXPECT_EQ(news_.FieldByName("onderwerp").AsText(), std::string(200, 'x'));
  news_.Next();
  EXPECT_EQ(news_.FieldByName("onderwerp").AsText(), std::string(199, 'y'));
  news_.Close();

  // A status wider in the file: the filter sees the values as cut.
  WriteFile(path_,
            "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"nr\" fieldtype=\"i4\"/>"
            "<FIELD attrname=\"status\" fieldtype=\"string\" WIDTH=\"14\"/></FIELDS></METADATA>"
            "<ROWDATA><ROW nr=\"1\" status=\"gelezen-abcdef\"/><ROW nr=\"2\" status=\"gelezen-ab\"/>"
            "<ROW nr=\"3\" status=\"gelezen-abcd  \"/><ROW nr=\"4\"/></ROWDATA></DATAPACKET>");
  Table narrow("nieuws", {{"nr", FieldType::kInteger, 0}, {"status", FieldType::kText, 10}});
  narrow.SetFileName(path_);
  narrow.Open();
  narrow.SetFilterText("status='gelezen-ab'");
  narrow.SetFiltered(true);
  EXPECT_EQ(narrow.RecordCount(), 3);
  narrow.SetFilterText("status='gelezen-abcdef'");
  EXPECT_EQ(narrow.RecordCount(), 0);
}

TEST_F(TableTest, StaleTemporariesAreRemoved) {
  WriteFile(path_ + ".tmp-abc12345", "half");
  WriteFile(dir_.path() + "/other.xml.tmp-x", "keep");
  RemoveStaleTemporaries(path_);
  EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp-abc12345"));
  EXPECT_TRUE(std::filesystem::exists(dir_.path() + "/other.xml.tmp-x"));
}

}  // namespace
}  // namespace kranter::store
