#pragma once

#include <string>

namespace kranter::shell {

/// What decides where a copy of the program keeps its files.
struct DataDirFacts {
  std::string exe_dir;              ///< directory of the executable, canonical, ending in "/"
  std::string installed_bin_dir;    ///< the installation's bin directory; empty for a copy never installed
  bool exe_dir_writable = false;    ///< the running user may create files in `exe_dir`
  bool exe_dir_holds_data = false;  ///< `exe_dir` holds "Kranter_data2.xml"
  std::string xdg_data_home;        ///< $XDG_DATA_HOME, empty when unset
  std::string home;                 ///< the user's home directory
};

/// True when the copy counts as installed: it runs from the installation's bin
/// directory (whoever runs it, root included), or its directory is not
/// writable and holds no headline file.
bool IsInstalledCopy(const DataDirFacts& facts);

/// The data directory, ending in "/": `exe_dir` for a portable copy;
/// $XDG_DATA_HOME/kranter/ for an installed one, where an unset, empty or
/// relative $XDG_DATA_HOME means $HOME/.local/share. Throws KranterError when
/// an installed copy has neither an absolute $XDG_DATA_HOME nor a home.
std::string ChooseDataDirectory(const DataDirFacts& facts);

/// Gathers the facts for the running process from the file system and the
/// environment (the home falls back to the password database).
DataDirFacts ReadDataDirFacts(const std::string& exe_dir, const std::string& installed_bin_dir);

/// Creates `dir` and any missing parents with mode 0700 (existing ones keep
/// theirs). Throws KranterError "Kan de map <dir> niet maken: <system text>"
/// when that fails or `dir` is not a directory.
void CreateDataDirectory(const std::string& dir);

}  // namespace kranter::shell
