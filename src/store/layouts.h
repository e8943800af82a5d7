#pragma once

#include <string_view>
#include <vector>

#include "store/table.h"

// The program's three tables as their files declare them: field names and
// order, types, text widths, and the status texts of a headline.
namespace kranter::store::layout {

// `nieuws`: every headline ever seen (Kranter_data2.xml).
inline constexpr std::string_view kNr = "nr";
inline constexpr std::string_view kCat = "cat";
inline constexpr std::string_view kOnderwerp = "onderwerp";
inline constexpr std::string_view kStatus = "status";
inline constexpr int kOnderwerpWidth = 200;
inline constexpr int kStatusWidth = 10;

// `voorkeuren`: per category, headlines counted and read (Kranter_pref.xml).
inline constexpr std::string_view kAantal = "aantal";
inline constexpr std::string_view kGelezen = "gelezen";

// `instellingen`: the settings as key/value rows (Kranter_inst.xml).
inline constexpr std::string_view kNaam = "naam";
inline constexpr std::string_view kWaarde = "waarde";
inline constexpr int kNaamWidth = 20;
inline constexpr int kWaardeWidth = 100;

// A headline's status.
inline constexpr char kStatusNieuw[] = "nieuw";          ///< new, on the first list
inline constexpr char kStatusOngelezen[] = "ongelezen";  ///< set aside: "not interesting"
inline constexpr char kStatusGelezen[] = "gelezen";      ///< read

inline std::vector<FieldInfo> NieuwsFields() {
  return {{std::string(kNr), FieldType::kInteger},
          {std::string(kCat), FieldType::kInteger},
          {std::string(kOnderwerp), FieldType::kText, kOnderwerpWidth},
          {std::string(kStatus), FieldType::kText, kStatusWidth}};
}

inline std::vector<FieldInfo> VoorkeurenFields() {
  return {{std::string(kCat), FieldType::kInteger},
          {std::string(kAantal), FieldType::kInteger},
          {std::string(kGelezen), FieldType::kInteger}};
}

inline std::vector<FieldInfo> InstellingenFields() {
  return {{std::string(kNaam), FieldType::kText, kNaamWidth},
          {std::string(kWaarde), FieldType::kText, kWaardeWidth}};
}

}  // namespace kranter::store::layout
