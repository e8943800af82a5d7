#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/table.h"

namespace kranter::bench {

/// The declared fields of `nieuws`, in file order.
std::vector<store::FieldInfo> NewsFields();

/// Writes Dutch-looking Windows-1252 headlines of 40 to 160 bytes: accented
/// letters (bytes above 127), ampersands, double quotes and apostrophes occur
/// as they do on a news site, so the writer's escapes and the reader's decoding
/// are exercised at their real rate. Deterministic for a given seed.
class HeadlineMaker {
 public:
  explicit HeadlineMaker(uint64_t seed) : state_(seed | 1) {}

  std::string Next();
  /// A category number from the site's catalogue, the busy sections more often.
  int32_t NextCategory();
  /// "nieuw", "ongelezen" or "gelezen", in the proportions of an old install.
  const char* NextStatus();
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>((Bits() >> 32) * n >> 32); }

 private:
  uint64_t Bits();  // xorshift64*: fast, and the same on every platform
  const char* Pick(const std::vector<const char*>& words) { return words[Below(words.size())]; }

  uint64_t state_;
};

/// Appends `rows` headlines to the open table `news`, each posted and committed
/// as the program does it. Article numbers rise with small gaps, as the site's do.
void AppendNews(store::Table& news, size_t rows, uint64_t seed);

}  // namespace kranter::bench
