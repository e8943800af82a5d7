/*
 * Decides where a copy of the program keeps its files and creates that directory. ReadDataDirFacts
 * collects the facts from the file system and the environment. ChooseDataDirectory uses
 * IsInstalledCopy to turn those facts into a path ending in "/". CreateDataDirectory then builds
 * the path one level at a time.
 */
#include "shell/data_dir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/error.h"

namespace kranter::shell {
namespace {

// A lone "/" is kept, so the root stays the root. For example, "/usr/bin//" becomes "/usr/bin",
// which lets "/usr/bin/" and "/usr/bin" compare equal.
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string WithSlash(std::string path) {
  // An empty path becomes "/".
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// $HOME wins when it is set and non-empty; otherwise the password database entry of the real user
// id is used. The result is empty when neither gives a directory.
std::string HomeOfUser() {
  std::string home = Environment("HOME");
  if (!home.empty()) return home;
  const passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

}  // namespace

bool IsInstalledCopy(const DataDirFacts& facts) {
  if (!facts.installed_bin_dir.empty() &&
      WithoutTrailingSlashes(facts.exe_dir) == WithoutTrailingSlashes(facts.installed_bin_dir)) {
    return true;
  }
  // A match with the installation's bin directory decides first. Otherwise a directory that is
  // writable, or that already holds the headline file, keeps the copy portable.
  return !facts.exe_dir_writable && !facts.exe_dir_holds_data;
}

std::string ChooseDataDirectory(const DataDirFacts& facts) {
  if (!IsInstalledCopy(facts)) return WithSlash(facts.exe_dir);
  // Relative values are invalid for the XDG base directories and are ignored.
  if (!facts.xdg_data_home.empty() && facts.xdg_data_home.front() == '/') {
    return WithSlash(facts.xdg_data_home) + "kranter/";
  }
  if (facts.home.empty() || facts.home.front() != '/') {
    throw KranterError("Geen map voor de gegevens: HOME en XDG_DATA_HOME zijn niet gezet.");
  }
  return WithSlash(facts.home) + ".local/share/kranter/";
}

DataDirFacts ReadDataDirFacts(const std::string& exe_dir, const std::string& installed_bin_dir) {
  DataDirFacts facts;
  facts.exe_dir = exe_dir;
  facts.installed_bin_dir = installed_bin_dir;
  facts.exe_dir_writable = ::access(exe_dir.c_str(), W_OK) == 0;
  facts.exe_dir_holds_data = ::access((WithSlash(exe_dir) + "Kranter_data2.xml").c_str(), F_OK) == 0;
  facts.xdg_data_home = Environment("XDG_DATA_HOME");
  facts.home = HomeOfUser();
  return facts;
}

void CreateDataDirectory(const std::string& dir) {
  const std::string path = WithoutTrailingSlashes(dir);
  // Each missing level from the top down, so that parents get 0700 as well.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string level = path.substr(0, slash);
    if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) {
      throw KranterError("Kan de map " + path + " niet maken: " + std::strerror(errno));
    }
    if (slash == std::string::npos) break;
  }
  // mkdir also reports EEXIST when the last level is a file; this check turns that case into an
  // error.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    throw KranterError("Kan de map " + path + " niet maken: " + std::strerror(ENOTDIR));
  }
}

}  // namespace kranter::shell
