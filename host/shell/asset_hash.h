// The hash of the embedded-asset table, shared by the build-time generator (which picks a
// seed that gives every URL path its own slot) and the run-time lookup.
#pragma once

#include <cstdint>
#include <string_view>

namespace nimbra {

// FNV-1a over the key bytes, started from the seed.
constexpr std::uint32_t asset_hash(std::string_view key, std::uint32_t seed) {
  std::uint32_t h = 2166136261u ^ (seed * 16777619u);
  for (char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h ^ (h >> 15);
}

}  // namespace nimbra
