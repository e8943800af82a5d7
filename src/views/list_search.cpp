#include "views/list_search.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kranter::views {
namespace {

// Each Windows-1252 byte as the search sees it.
constexpr std::array<unsigned char, 256> MakeFold() {
  std::array<unsigned char, 256> fold{};
  for (int c = 0; c < 256; ++c) fold[c] = static_cast<unsigned char>(c);
  for (int c = 'A'; c <= 'Z'; ++c) fold[c] = static_cast<unsigned char>(c - 'A' + 'a');
  auto map = [&fold](std::initializer_list<int> bytes, char to) {
    for (int b : bytes) fold[b] = static_cast<unsigned char>(to);
  };
  map({0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5}, 'a');
  map({0xC7, 0xE7}, 'c');
  map({0xC8, 0xC9, 0xCA, 0xCB, 0xE8, 0xE9, 0xEA, 0xEB}, 'e');
  map({0xCC, 0xCD, 0xCE, 0xCF, 0xEC, 0xED, 0xEE, 0xEF}, 'i');
  map({0xD1, 0xF1}, 'n');
  map({0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD8, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF8}, 'o');
  map({0xD9, 0xDA, 0xDB, 0xDC, 0xF9, 0xFA, 0xFB, 0xFC}, 'u');
  map({0xDD, 0xFD, 0xFF, 0x9F}, 'y');
  map({0x8A, 0x9A}, 's');
  map({0x8E, 0x9E}, 'z');
  // Letters without a plain form keep one case of their own.
  fold[0xC6] = 0xE6;  // Æ
  fold[0x8C] = 0x9C;  // Œ
  fold[0xD0] = 0xF0;  // Ð
  fold[0xDE] = 0xFE;  // Þ
  return fold;
}

constexpr std::array<unsigned char, 256> kFold = MakeFold();

// A folded needle, with the bytes that fold to its first byte, so that a
// scan can look for those bytes sixteen at a time.
class Needle {
 public:
  explicit Needle(std::string folded) : text_(std::move(folded)) {
    if (text_.empty()) return;
    for (int b = 0; b < 256; ++b) {
      if (kFold[b] == static_cast<unsigned char>(text_[0])) firsts_.push_back(static_cast<char>(b));
    }
  }
  bool empty() const { return text_.empty(); }

  /// Whether the needle occurs in `text`, folding `text` as it goes.
  bool FoundIn(std::string_view text) const {
    if (text_.size() > text.size()) return false;
    const size_t last_start = text.size() - text_.size();
    size_t i = 0;
#if defined(__SSE2__)
    if (firsts_.size() <= kMaxWideFirsts) {
      for (; i + 16 <= last_start + 1; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        __m128i hits = _mm_setzero_si128();
        for (char f : firsts_) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8(f)));
        for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0; mask &= mask - 1) {
          if (RestMatches(text, i + static_cast<size_t>(__builtin_ctz(mask)))) return true;
        }
      }
    }
#endif
    for (; i <= last_start; ++i) {
      if (kFold[static_cast<unsigned char>(text[i])] == static_cast<unsigned char>(text_[0]) &&
          RestMatches(text, i)) {
        return true;
      }
    }
    return false;
  }

 private:
  static constexpr size_t kMaxWideFirsts = 12;

  bool RestMatches(std::string_view text, size_t at) const {
    for (size_t k = 1; k < text_.size(); ++k) {
      if (kFold[static_cast<unsigned char>(text[at + k])] != static_cast<unsigned char>(text_[k]))
        return false;
    }
    return true;
  }

  std::string text_;
  std::string firsts_;
};

}  // namespace

std::string FoldForSearch(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = static_cast<char>(kFold[static_cast<unsigned char>(c)]);
  return folded;
}

std::vector<uint32_t> SearchList(const HeadlineList& list, std::string_view query,
                                 const std::vector<uint32_t>* among) {
  const Needle needle(FoldForSearch(query));
  // Each category's name is looked at once, not once per row.
  std::vector<char> category_matches(list.categories().size());
  for (size_t c = 0; c < category_matches.size(); ++c) {
    category_matches[c] = needle.empty() || needle.FoundIn(list.categories()[c].categorie);
  }
  auto category_match = [&](uint32_t table_row) {
    // A row of a closed table has a record of no category: its name is empty.
    const CategoryRecord& record = list.CategoryOfTableRow(table_row);
    const size_t category = static_cast<size_t>(&record - list.categories().data());
    return category < category_matches.size() && category_matches[category] != 0;
  };
  std::vector<uint32_t> all;
  if (among == nullptr) {
    all.resize(list.size());
    for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
    among = &all;
  }
  if (needle.empty()) return *among;

  // The list shows rows grouped by category, scattered over the table; the
  // headlines are read in table order instead, where they lie one after
  // another in memory, and the list's order is restored after.
  enum : char { kSkip, kLook, kFound };
  std::vector<char> state(list.table_rows(), kSkip);
  for (uint32_t i : *among) state[list.table_row(i)] = kLook;
  for (uint32_t row = 0; row < state.size(); ++row) {
    if (state[row] == kLook && (category_match(row) || needle.FoundIn(list.HeadlineOfTableRow(row)))) {
      state[row] = kFound;
    }
  }
  std::vector<uint32_t> found;
  for (uint32_t i : *among) {
    if (state[list.table_row(i)] == kFound) found.push_back(i);
  }
  return found;
}

}  // namespace kranter::views
