/*
 * Turns the recorded text of developer tools into sizes, device lists and table rows, and decides
 * whether a text is a tool's answer at all. Each reader walks the text with for_each_line and
 * splits words with first_word. The brew and docker readers pass each size word through
 * parse_size_text. No function keeps state, so they may run in any order.
 */
#include "engine/clean/devtool_output.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/json.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

// Compares the six ASCII whitespace bytes directly, so the answer does not depend on locale.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Skips leading whitespace and returns the following run of non-whitespace, or an empty view when
// there is none. The view points into text, which words_of relies on.
std::string_view first_word(std::string_view text) {
  std::size_t b = 0;
  while (b < text.size() && is_space(text[b])) ++b;
  std::size_t e = b;
  while (e < text.size() && !is_space(text[e])) ++e;
  return text.substr(b, e - b);
}

template <class Fn>
void for_each_line(std::string_view text, Fn&& fn) {
  std::size_t start = 0;
  // The <= also visits the piece after a final newline: "a\n" gives "a" then "", and empty text
  // gives one empty line. Callers skip blank lines themselves.
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    fn(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}

}  // namespace

std::optional<std::uint64_t> parse_size_text(std::string_view text) {
  std::string_view word = first_word(text);
  if (word.empty()) return std::nullopt;
  std::size_t unit_at = 0;
  while (unit_at < word.size() && ((word[unit_at] >= '0' && word[unit_at] <= '9') || word[unit_at] == '.')) ++unit_at;
  if (unit_at == word.size()) return std::nullopt;
  auto number = parse_size_number(word.substr(0, unit_at));
  if (!number) return std::nullopt;
  // Case is ignored, so kB and KB both mean 1000; any other unit gives nothing.
  const std::string unit = ascii_lower(word.substr(unit_at));
  double factor = 0;
  if (unit == "b") factor = 1;
  else if (unit == "kb") factor = 1e3;
  else if (unit == "mb") factor = 1e6;
  else if (unit == "gb") factor = 1e9;
  else if (unit == "tb") factor = 1e12;
  else return std::nullopt;
  const double bytes = std::round(*number * factor);
  // 2^64 is the first value that no longer fits.
  if (!(bytes < 18446744073709551616.0)) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(bytes);
}

std::optional<std::vector<SimDevice>> parse_simctl_unavailable(std::string_view json_text) {
  std::vector<SimDevice> out;
  auto doc = parse_json(json_text);
  // Only an object holding an object under "devices" is an answer; anything else gives nothing,
  // not an empty list.
  if (!doc || !doc->is_object()) return std::nullopt;
  auto devices = doc->find("devices");
  if (devices == doc->end() || !devices->is_object()) return std::nullopt;
  // Each runtime beside its list: the ordered object finds a key by walking its members.
  std::vector<std::pair<std::string_view, const Json*>> runtimes;
  runtimes.reserve(devices->size());
  for (auto it = devices->begin(); it != devices->end(); ++it) runtimes.emplace_back(it.key(), &it.value());
  std::sort(runtimes.begin(), runtimes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [runtime, devices_of_runtime] : runtimes) {
    const Json& list = *devices_of_runtime;
    if (!list.is_array()) continue;
    // The label is the part after the last dot with dashes turned into spaces:
    // "...SimRuntime.iOS-17-2" becomes "iOS 17 2".
    std::string label(runtime.substr(runtime.rfind('.') == std::string_view::npos ? 0 : runtime.rfind('.') + 1));
    std::replace(label.begin(), label.end(), '-', ' ');
    for (const auto& device : list) {
      if (!device.is_object()) continue;
      auto available = device.find("isAvailable");
      // A device is kept only when isAvailable is the boolean false; a missing flag, true, or the
      // string "false" skips it. A missing, non-string or empty udid also skips it, and a name
      // that is not a string shows as "?".
      if (available == device.end() || !available->is_boolean() || available->get<bool>()) continue;
      auto udid = device.find("udid");
      if (udid == device.end() || !udid->is_string() || udid->get_ref<const std::string&>().empty()) continue;
      auto name = device.find("name");
      std::string shown = name != device.end() && name->is_string() ? name->get<std::string>() : "?";
      out.push_back({udid->get<std::string>(), shown + " (" + label + ")"});
    }
  }
  return out;
}

BrewCleanup parse_brew_cleanup(std::string_view output) {
  constexpr std::string_view kRemove = "Would remove: ";
  constexpr std::string_view kFree = "would free approximately ";
  BrewCleanup out;
  bool size_seen = false;
  bool blank = true;
  bool own_line = false;
  for_each_line(output, [&](std::string_view raw) {
    std::string_view line = trim(raw);
    if (!line.empty()) blank = false;
    // own_line is never reset, so one line of brew's own anywhere makes the whole text readable.
    for (std::string_view start : {"Would ", "Removing", "==> ", "Warning: "})
      if (line.starts_with(start)) own_line = true;
    if (raw.find(kFree) != std::string_view::npos) own_line = true;
    if (line.starts_with(kRemove)) {
      std::string_view rest = line.substr(kRemove.size());
      // Cuts the " (...)" note and trailing slashes, then takes the last component: "/x/downloads/
      // (12 files, 3MB)" gives "downloads". "Would remove (empty directory):" lines lack the
      // prefix and add no name.
      rest = rest.substr(0, rest.find(" ("));
      while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
      auto slash = rest.rfind('/');
      out.names.emplace_back(slash == std::string_view::npos ? rest : rest.substr(slash + 1));
    }
    // Only the first size line is read, even when its size cannot be read. The size ends at " of
    // ", so "1.5GB of disk space" gives 1,500,000,000.
    if (!size_seen) {
      auto at = raw.find(kFree);
      if (at != std::string_view::npos) {
        size_seen = true;
        std::string_view rest = raw.substr(at + kFree.size());
        rest = rest.substr(0, rest.find(" of "));
        out.free_bytes = parse_size_text(rest);
      }
    }
  });
  out.readable = blank || own_line;
  return out;
}

DockerDf parse_docker_df(std::string_view output) {
  DockerDf out;
  for_each_line(output, [&](std::string_view raw) {
    std::string_view line = trim(raw);
    if (line.empty()) return;
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
      std::size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    if (fields.size() < 3) return;
    std::string_view type = trim(fields[0]);
    std::string_view size = trim(fields[1]);
    std::string_view reclaimable = first_word(fields[2]);
    // A row needs three tab-separated fields, and later fields are ignored. An empty reclaimable
    // field reads as 0B, as in "Build Cache\t0B\t\tend".
    if (reclaimable.empty()) reclaimable = "0B";
    // A row is one whose two sizes read as sizes: anything else is not docker's table, and
    // counting it would offer a prune of what was never measured.
    const auto bytes = parse_size_text(reclaimable);
    if (type.empty() || !bytes || !parse_size_text(size)) return;
    // Volume rows are listed but not summed, and the sum holds at the largest count instead of
    // wrapping.
    if (type.find("Volume") == std::string_view::npos)
      out.reclaimable = *bytes > std::numeric_limits<std::uint64_t>::max() - out.reclaimable
                            ? std::numeric_limits<std::uint64_t>::max()
                            : out.reclaimable + *bytes;
    out.lines.push_back(std::string(type) + ": " + std::string(size) + " (" + std::string(reclaimable) +
                        " recuperável)");
  });
  return out;
}

namespace {

std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  while (true) {
    std::string_view word = first_word(line);
    if (word.empty()) return words;
    words.push_back(word);
    // Drops everything up to the end of the word just taken, using its position inside line, so
    // the next first_word starts after it.
    line.remove_prefix(static_cast<std::size_t>(word.data() + word.size() - line.data()));
  }
}

bool all_digits(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool is_docker_df_table(std::string_view output) {
  static constexpr std::string_view kHeader[] = {"TYPE", "TOTAL", "ACTIVE", "SIZE", "RECLAIMABLE"};
  static constexpr std::string_view kKinds[] = {"Images", "Containers", "Local Volumes", "Build Cache"};
  bool header = false, table = true, done = false;
  std::size_t rows = 0;
  for_each_line(output, [&](std::string_view raw) {
    std::string_view line = trim(raw);
    if (line.empty() || !table || done) return;
    if (!header) {
      const auto words = words_of(line);
      // The first non-blank line must be exactly the five header words. Otherwise table turns
      // false and every later line is skipped.
      header = table = std::equal(words.begin(), words.end(), std::begin(kHeader), std::end(kHeader));
      return;
    }
    const auto kind = std::find_if(std::begin(kKinds), std::end(kKinds), [&](std::string_view k) {
      // The kind must be followed by whitespace, so "Local Volumes" matches as one name and
      // "Images2" matches nothing.
      return line.starts_with(k) && line.size() > k.size() && is_space(line[k.size()]);
    });
    if (kind == std::end(kKinds)) {
      // After the table, what docker wrote to its error stream (warnings) ends it.
      table = rows > 0;
      done = true;
      return;
    }
    // The reclaimable size may carry a share after it: "191.2MB (99%)".
    const auto words = words_of(line.substr(kind->size()));
    // Each row overwrites table, and a false value stops the walk at the !table check, so one bad
    // row rejects the text. "Images 5 2 22.21GB 17.07GB (76%)" leaves two counts and two sizes
    // after the kind.
    table = words.size() >= 4 && all_digits(words[0]) && all_digits(words[1]) && parse_size_text(words[2]) &&
            parse_size_text(words[3]);
    ++rows;
  });
  return header && table && rows > 0;
}

bool is_count_objects_answer(std::string_view output) {
  // git prints "count" first and "size-pack" among the lines after it; what follows on its
  // error stream is not read.
  bool first = true, count = false, size_pack = false;
  for_each_line(output, [&](std::string_view raw) {
    std::string_view line = trim(raw);
    if (line.empty()) return;
    const std::size_t colon = line.find(": ");
    // Without ": " the key is empty. Only the first non-blank line can set count, as in "count:
    // 12"; size-pack may come on any line.
    const std::string_view key = line.substr(0, colon == std::string_view::npos ? 0 : colon);
    const std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 2);
    if (first) count = key == "count" && all_digits(value);
    first = false;
    size_pack = size_pack || key == "size-pack";
  });
  return count && size_pack;
}

}  // namespace nimbra
