/*
 * Reads the plain-text reports of macOS tools into typed figures, answering nothing instead of
 * failing on odd input. Local helpers split on any Unicode white space, trim ASCII blanks and read
 * decimals that may use a comma. Integers go through parse_u64, with parse_u32 narrowing its
 * result. parse_power_report and parse_vpn_list check for their tool's heading and then pass the
 * same text to parse_power_source and parse_vpn_connected, so whenever they answer, the answer
 * matches the plain reader.
 */
#include "engine/system/tool_reports.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "engine/core/text.h"

namespace nimbra {
namespace {

// The length of the Unicode white-space character at the start of `s`, or 0.
std::size_t white_space_at(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.empty()) return 0;
  const unsigned char c = b(0);
  // ASCII space plus 0x09 to 0x0D: tab, line feed, vertical tab, form feed and carriage return.
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (s.size() >= 2 && c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (s.size() >= 3) {
    if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
    // U+2000 to U+200A, U+2028, U+2029 and U+202F, three bytes each.
    if (c == 0xE2 && b(1) == 0x80 && (b(2) <= 0x8A || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF)) return 3;
    if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
    if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  }
  return 0;
}

// Runs of separators and leading or trailing blanks give no empty pieces: "\t12  x " gives "12"
// and "x".
std::vector<std::string_view> split_white_space(std::string_view s) {
  std::vector<std::string_view> pieces;
  std::size_t i = 0, start = 0;
  while (i < s.size()) {
    if (std::size_t w = white_space_at(s.substr(i))) {
      if (i > start) pieces.push_back(s.substr(start, i - start));
      i += w;
      start = i;
    } else {
      ++i;
    }
  }
  if (i > start) pieces.push_back(s.substr(start, i - start));
  return pieces;
}

// Takes its text by value so commas can become dots in place: "0,5" reads as 0.5.
std::optional<float> parse_float(std::string text) {
  for (char& c : text)
    if (c == ',') c = '.';
  std::string_view v = text;
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  float value = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  // The whole text must be used, so "0.5x" fails; from_chars also accepts "nan", which passes
  // through.
  if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return value;
}

std::string_view trim_blanks(std::string_view s) {
  const char* ws = " \t\r\n\v\f";
  auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

}  // namespace

std::optional<std::uint32_t> parse_u32(std::string_view text) {
  auto value = parse_u64(text);
  // Values above 4294967295 are refused, not truncated.
  if (!value || *value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

std::optional<PsRow> parse_ps_row(std::string_view line) {
  std::vector<std::string_view> pieces = split_white_space(line);
  if (pieces.size() < 5) return std::nullopt;
  auto pid = parse_u32(pieces[0]);
  auto uid = parse_u32(pieces[1]);
  auto pcpu = parse_float(std::string(pieces[2]));
  auto rss = parse_u64(pieces[3]);
  if (!pid || !uid || !pcpu || !rss) return std::nullopt;
  std::string command;
  // The command is rejoined from the fifth field on with single blanks, so a path with spaces
  // survives, though runs of spaces shrink to one.
  for (std::size_t i = 4; i < pieces.size(); ++i) {
    if (i > 4) command += ' ';
    command += pieces[i];
  }
  // The name follows the last slash: "/usr/libexec/logd" gives "logd", and "/" gives an empty
  // name.
  auto slash = command.rfind('/');
  PsRow row{*pid, *uid, *pcpu, *rss, slash == std::string::npos ? command : command.substr(slash + 1)};
  return row;
}

PowerSource parse_power_source(std::string_view report) {
  PowerSource p;
  p.on_battery = report.find("'Battery Power'") != std::string_view::npos;
  std::size_t start = 0;
  // Pieces end at blanks, tabs and semicolons but not at line breaks; letting i reach size closes
  // the last piece.
  for (std::size_t i = 0; i <= report.size(); ++i) {
    if (i < report.size() && report[i] != ' ' && report[i] != '\t' && report[i] != ';') continue;
    std::string_view piece = report.substr(start, i - start);
    start = i + 1;
    if (piece.size() < 2 || piece.back() != '%') continue;
    auto value = parse_u64(piece.substr(0, piece.size() - 1));
    // Values over 255 do not fit the byte and are skipped, so "300%; 85%" gives 85.
    if (!value || *value > 255) continue;
    p.battery_percent = static_cast<std::uint8_t>(*value);
    break;
  }
  return p;
}

std::optional<PowerSource> parse_power_report(std::string_view report) {
  if (report.find("Now drawing from '") == std::string_view::npos) return std::nullopt;
  return parse_power_source(report);
}

std::optional<std::string> parse_thermal_state(std::string_view report) {
  std::string_view rest = report;
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    auto eq = line.find('=');
    if (eq == std::string_view::npos || trim_blanks(line.substr(0, eq)) != "CPU_Speed_Limit") continue;
    auto limit = parse_u32(trim_blanks(line.substr(eq + 1)));
    // The first matching line decides: if its value does not parse, later lines are not tried.
    if (!limit) return std::nullopt;
    return std::string(*limit < 100 ? "throttled" : "nominal");
  }
  if (report.find("No thermal warning level has been recorded") != std::string_view::npos ||
      report.find("No CPU power status has been recorded") != std::string_view::npos)
    return std::string("nominal");
  return std::nullopt;
}

std::optional<float> parse_gpu_utilization(std::string_view report) {
  static constexpr std::string_view key = "\"Device Utilization %\"=";
  std::optional<float> best;
  for (auto at = report.find(key); at != std::string_view::npos; at = report.find(key, at + 1)) {
    std::size_t i = at + key.size(), end = i;
    while (end < report.size() && report[end] >= '0' && report[end] <= '9') ++end;
    // Only digits right after "=" count, so "=-5" is skipped.
    if (end == i) continue;
    // A long run of digits reads as a large float rather than failing.
    double value = 0;
    for (std::size_t k = i; k < end; ++k) value = value * 10 + (report[k] - '0');
    const float f = static_cast<float>(value);
    if (!std::isfinite(f)) continue;
    if (!best || f > *best) best = f;
  }
  return best;
}

bool parse_vpn_connected(std::string_view report) { return report.find("(Connected)") != std::string_view::npos; }

std::optional<bool> parse_vpn_list(std::string_view report) {
  if (!trim_blanks(report).starts_with("Available network connection services")) return std::nullopt;
  return parse_vpn_connected(report);
}

}  // namespace nimbra
