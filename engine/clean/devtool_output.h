// Readers of what the developer tools print: sizes such as "2.1GB", the simulator list of
// `xcrun simctl list devices unavailable -j`, `brew cleanup -n` and the tab-separated
// `docker system df` lines. Pure functions over the recorded text; each says when the text
// is no answer of its tool.
//
//   parse_size_text("158.5MB of disk space")          // 158500000
//   BrewCleanup b = parse_brew_cleanup(output);        // names to remove, bytes it would free
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra {

// The first word as a decimal number with a 1000-based unit (B, KB, MB, GB, TB, any case);
// rounded to the nearest byte, halves away from zero, and held at the largest count instead
// of overflowing. A bare number or a unit with "i" (KiB) gives nothing.
std::optional<std::uint64_t> parse_size_text(std::string_view text);

struct SimDevice {
  std::string udid;
  std::string line;  // "iPhone 13 (iOS 16 0)"
};
// The unavailable devices (isAvailable false, a non-empty udid), runtimes in byte order of
// their identifiers, devices in listing order. Nothing when the text is not JSON or has no
// "devices" object: simctl with nothing to list still prints {"devices": {}}.
std::optional<std::vector<SimDevice>> parse_simctl_unavailable(std::string_view json_text);

struct BrewCleanup {
  std::vector<std::string> names;         // last path component of each "Would remove: " line
  std::optional<std::uint64_t> free_bytes;  // from "would free approximately <size>"
  // brew prints nothing when there is nothing to clean, else lines of its own ("Would
  // remove", "Removing", "==> ", "Warning: ", the size line); text with none of them is no
  // answer of brew.
  bool readable = true;
};
BrewCleanup parse_brew_cleanup(std::string_view output);

struct DockerDf {
  std::vector<std::string> lines;  // "Images: 22.21GB (17.07GB recuperável)"
  std::uint64_t reclaimable = 0;   // every row but volumes, which a prune leaves
};
// Lines "<type>\t<size>\t<reclaimable>" as the df template prints them; docker always
// prints a row per kind, so no row at all is no answer of docker.
DockerDf parse_docker_df(std::string_view output);

// Whether the text is the table plain `docker system df` prints: its header (TYPE, TOTAL,
// ACTIVE, SIZE, RECLAIMABLE) and at least one row, each row a kind docker names (Images,
// Containers, Local Volumes, Build Cache) with two counts and two sizes. Nothing, or
// anything else, is no answer of docker.
bool is_docker_df_table(std::string_view output);

// Whether the text is what `git count-objects -v` prints: "<key>: <value>" lines, its
// "count" and "size-pack" among them.
bool is_count_objects_answer(std::string_view output);

}  // namespace nimbra
