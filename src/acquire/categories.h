#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kranter::acquire {

/// The site's category names, indexed by category number 1 to 999. Filled at
/// start-up; an unnamed slot holds the empty text. Names are Windows-1252 bytes.
class CategoryNameTable {
 public:
  static constexpr int kSlots = 999;

  /// Empties every slot, then sets the named ones.
  void Fill();
  /// The name of category `number`; empty when unnamed or outside 1 to 999
  /// (the link parser accepts any number, and such a category simply has no name).
  const std::string& operator[](int number) const;

 private:
  std::array<std::string, kSlots + 1> names_;  // slot 0 unused
};

/// The program-wide table of category names.
extern CategoryNameTable CategoryNames;

/// A page read in every refresh cycle after the front page.
struct SectionPage {
  std::string_view path;  ///< relative to the site's base address
  int progress;           ///< value of the progress bar once the page is parsed
};

/// The eight section pages, in the order they are read.
inline constexpr std::array<SectionPage, 8> SectionPages = {{
    {"/rubriek.jsp?n=100&c=10", 2},
    {"/rubriek.jsp?n=99&c=30", 3},
    {"/rubriek.jsp?n=224&c=50", 4},
    {"/rubriek.jsp?n=125&c=60", 5},
    {"/rubriek.jsp?n=127&c=71", 6},
    {"/rubriek.jsp?n=149&c=40", 7},
    {"/rubriek.jsp?n=169&c=73", 8},
    {"/rubriek.jsp?n=211&c=77", 9},
}};

}  // namespace kranter::acquire
