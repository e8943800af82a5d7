#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace kranter::test_support {

/// The whole file at `path` ("" when there is none).
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

/// Makes the file at `path` hold exactly `bytes`.
inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace kranter::test_support
