#pragma once

namespace kranter {

/// The program's version as the maker's service and the information page know it.
inline constexpr char kProgramVersion[] = "01.20.00";

}  // namespace kranter
