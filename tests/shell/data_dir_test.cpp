/*
 * Tests how the data directory is chosen and created. ChooseDataDirectory works on a DataDirFacts
 * value, so its cases need no disk. ReadDataDirFacts fills those facts from a real directory.
 * CreateDataDirectory makes missing levels with mode 0700 and reports failures as KranterError.
 */
#include "shell/data_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "base/error.h"
#include "test_support/temp_dir.h"

namespace kranter::shell {
namespace {

TEST(DataDirTest, PortableBesideTheExecutableInstalledUnderTheUsersDataHome) {
  struct Case {
    const char* name;
    DataDirFacts facts;
    const char* expected;
  };
  // The executable's directory is used when it differs from the installed bin directory, a
  // trailing slash aside, and is either writable or already holds the data. Otherwise the result
  // is XDG_DATA_HOME plus kranter/ when that is absolute, else .local/share/kranter/ under the
  // home. A directory below the installed one counts as different.
  const Case cases[] = {
      {"installed, run by a user",
       {"/usr/bin/", "/usr/bin", false, false, "", "/home/ann"},
       "/home/ann/.local/share/kranter/"},
      {"installed, run by root, who may write there",
       {"/usr/bin/", "/usr/bin", true, false, "", "/root"},
       "/root/.local/share/kranter/"},
      {"installed, an old headline file beside it",
       {"/usr/bin/", "/usr/bin/", true, true, "", "/root"},
       "/root/.local/share/kranter/"},
      {"installed, XDG_DATA_HOME set",
       {"/usr/bin/", "/usr/bin", false, false, "/data/ann/", "/home/ann"},
       "/data/ann/kranter/"},
      {"installed, XDG_DATA_HOME relative",
       {"/usr/bin/", "/usr/bin", false, false, "data", "/home/ann"},
       "/home/ann/.local/share/kranter/"},
      {"portable, writable", {"/opt/k/", "/usr/bin", true, false, "/data/ann", "/home/ann"}, "/opt/k/"},
      {"portable, writable, holding the files",
       {"/opt/k/", "/usr/bin", true, true, "", "/home/ann"},
       "/opt/k/"},
      {"portable but read-only",
       {"/opt/k/", "/usr/bin", false, false, "", "/home/ann/"},
       "/home/ann/.local/share/kranter/"},
      {"portable, read-only, XDG_DATA_HOME set",
       {"/opt/k/", "/usr/bin", false, false, "/x", "/home/ann"},
       "/x/kranter/"},
      {"portable, read-only but holding the files",
       {"/opt/k/", "/usr/bin", false, true, "", "/home/ann"},
       "/opt/k/"},
      {"never installed (the demo), writable", {"/usr/bin/", "", true, false, "", "/root"}, "/usr/bin/"},
      {"never installed (the demo), read-only",
       {"/usr/bin/", "", false, false, "", "/home/ann"},
       "/home/ann/.local/share/kranter/"},
      {"a bin directory below the installed one",
       {"/usr/bin/k/", "/usr/bin", true, false, "", "/root"},
       "/usr/bin/k/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseDataDirectory(c.facts), c.expected) << c.name;
  }
}

TEST(DataDirTest, InstalledCopyWithoutAnyHomeFails) {
  // With no home, the installed case has nowhere to go and throws, while a writable portable copy
  // needs no home at all.
  EXPECT_THROW(ChooseDataDirectory({"/usr/bin/", "/usr/bin", false, false, "", ""}), KranterError);
  EXPECT_EQ(ChooseDataDirectory({"/opt/k/", "/usr/bin", true, false, "", ""}), "/opt/k/");
}

TEST(DataDirTest, ReadsTheFactsOfARealDirectory) {
  test_support::TempDir dir;
  const std::string exe_dir = dir.path() + "/";
  DataDirFacts facts = ReadDataDirFacts(exe_dir, "/usr/bin");
  EXPECT_TRUE(facts.exe_dir_writable);
  EXPECT_FALSE(facts.exe_dir_holds_data);
  // A Kranter_data2.xml beside the executable is enough to make exe_dir_holds_data true.
  std::ofstream(exe_dir + "Kranter_data2.xml") << "x";
  facts = ReadDataDirFacts(exe_dir, "/usr/bin");
  EXPECT_TRUE(facts.exe_dir_holds_data);
  EXPECT_EQ(facts.installed_bin_dir, "/usr/bin");
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  // Keeps only the permission, setuid, setgid and sticky bits, so modes compare as plain octal.
  return info.st_mode & 07777;
}

TEST(DataDirTest, CreatesMissingLevelsPrivateAndLeavesExistingOnes) {
  test_support::TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  const std::string data = dir.path() + "/home/.local/share/kranter/";
  CreateDataDirectory(data);
  EXPECT_EQ(ModeOf(data), 0700u);
  EXPECT_EQ(ModeOf(dir.path() + "/home/.local"), 0700u);
  EXPECT_EQ(ModeOf(dir.path()), 0755u);
  ::chmod(data.c_str(), 0750);
  CreateDataDirectory(data);
  EXPECT_EQ(ModeOf(data), 0750u);

  std::ofstream(dir.path() + "/file") << "x";
  try {
    CreateDataDirectory(dir.path() + "/file/kranter");
    FAIL() << "a file in the way was accepted";
  } catch (const KranterError& e) {
    // The message carries the path and the system's error text, here ENOTDIR, because a file
    // stands where a directory is needed.
    EXPECT_EQ(std::string(e.what()),
              "Kan de map " + dir.path() + "/file/kranter niet maken: Not a directory");
  }
}

}  // namespace
}  // namespace kranter::shell
