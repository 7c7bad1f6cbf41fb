/*
 * Parses semantic version strings into numeric major, minor and patch numbers plus a list of
 * pre-release identifiers, and orders two parsed versions by semver precedence. parse_version
 * splits off build metadata at the first '+', then the pre-release at the first '-' of what
 * remains, and checks each dot-separated part with the helpers. compare_versions walks the fields
 * in order and passes pre-release identifiers to compare_identifier. version_is_newer parses both
 * strings and reports which one failed.
 */
#include "host/commands/updater_version.h"

#include <algorithm>
#include <charconv>

namespace nimbra::host {
namespace {

bool all_digits(std::string_view s) {
  // Empty input is not all digits, so an empty identifier never counts as numeric.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_chars(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// A numeric part: digits without a leading zero, within 64 bits.
std::optional<unsigned long long> number(std::string_view s) {
  // Rejects leading zeros before converting, so "01" fails while "0" passes.
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  unsigned long long v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars reports result_out_of_range past 18446744073709551615, so a value one higher yields
  // nothing; the end check requires that all the text was consumed.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    // Each dot yields a part, including empty ones: "1..2" gives three parts and "" gives one
    // empty part, which the callers then reject.
    parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

int compare_identifier(const std::string& a, const std::string& b) {
  bool an = all_digits(a), bn = all_digits(b);
  if (an && bn) {
    // Numeric identifiers carry no leading zeros, so the longer one is the larger.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    // Digit strings of the same length order the same as text and as numbers: "12" against "19"
    // gives -1, while "10" against "9" was settled above by length.
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  }
  if (an != bn) return an ? -1 : 1;  // numeric identifiers come first
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

std::optional<SemVersion> parse_version(std::string_view text) {
  std::string_view core = text;
  std::string_view pre, build;
  bool has_build = false, has_pre = false;
  if (std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    has_build = true;
  }
  // The search covers only the text before '+', so a '-' inside build metadata does not start a
  // pre-release, and a later '-' stays inside the pre-release.
  if (std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_pre = true;
  }
  auto nums = split_dots(core);
  if (nums.size() != 3) return std::nullopt;
  SemVersion v;
  auto major = number(nums[0]), minor = number(nums[1]), patch = number(nums[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  if (has_pre) {
    for (std::string_view id : split_dots(pre)) {
      if (!identifier_chars(id)) return std::nullopt;
      // Numeric pre-release identifiers follow the same no-leading-zero rule as the core numbers.
      if (all_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
      v.pre.emplace_back(id);
    }
  }
  if (has_build) {
    // Build identifiers are only checked, never stored, so two versions that differ only in build
    // metadata compare equal.
    for (std::string_view id : split_dots(build))
      if (!identifier_chars(id)) return std::nullopt;
  }
  return v;
}

int compare_versions(const SemVersion& a, const SemVersion& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // A pre-release comes before the release itself.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
  for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i)
    if (int c = compare_identifier(a.pre[i], b.pre[i])) return c;
  // When every shared identifier matches, the longer list wins: alpha.1 ranks above alpha.
  if (a.pre.size() != b.pre.size()) return a.pre.size() < b.pre.size() ? -1 : 1;
  return 0;
}

Result<bool, std::string> version_is_newer(std::string_view offered, std::string_view running) {
  auto a = parse_version(offered);
  // offered is parsed first, so when both strings are invalid the error names the manifest
  // version.
  if (!a) return err("invalid version in the update manifest: " + std::string(offered));
  auto b = parse_version(running);
  if (!b) return err("invalid running version: " + std::string(running));
  return compare_versions(*a, *b) > 0;
}

}  // namespace nimbra::host
