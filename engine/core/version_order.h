// Ordering of version texts as applications write them ("1.10", "v2", "2.1 (1234)",
// "1.0-beta"): pieces split at separators, numbers compared by value, a missing piece
// counting as "0". Used by the update checks and the maintenance tasks.
//
//   if (compare_versions("1.10", "1.9") > 0) ...   // std::strong_ordering::greater
#pragma once

#include <compare>
#include <string_view>

namespace nimbra {

// Both texts trimmed and stripped of leading "v"/"V", split at " ", "(", ")", "-", "." and
// "_"; numeric pieces (unsigned 64-bit) by value and above text pieces, text pieces byte-wise.
std::strong_ordering compare_versions(std::string_view a, std::string_view b);

}  // namespace nimbra
