/*
 * Pulls one name's value out of sysctl output, then reads a boot time or a swap usage from that
 * value. sysctl_value splits the output into lines and returns the trimmed text after "name:".
 * parse_boottime and parse_swapusage both find their "key = value" fields with field_after, then
 * convert them with leading_int and swap_size respectively. uptime_secs turns a parsed boot time
 * and the current time into whole seconds, held to the uint64 range.
 */
#include "engine/system/sysctl_output.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/core/text.h"

namespace nimbra {
namespace {

// The decimal after "<key> = " in `text`, with what follows it.
std::optional<std::string_view> field_after(std::string_view text, std::string_view key) {
  // Each occurrence of the key is tried in turn, so in "{ usec = 2, sec = 1 }" the hit inside
  // "usec" is skipped and the later " sec" is taken.
  for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
    // Whole words only: "sec" must not match inside "usec".
    if (at > 0 && text[at - 1] != ' ' && text[at - 1] != '{' && text[at - 1] != ',') continue;
    // Spaces between key and "=" are allowed; a longer word such as "secs =" fails the "=" test
    // below.
    std::string_view rest = trim(text.substr(at + key.size()));
    if (!rest.starts_with("=")) continue;
    // Everything after "=" comes back, later fields included; callers read only the leading
    // number.
    return trim(rest.substr(1));
  }
  return std::nullopt;
}

std::optional<std::int64_t> leading_int(std::string_view text) {
  std::int64_t v = 0;
  // from_chars stops at the first non-digit, so a trailing ", usec = ..." is ignored, while a
  // value beyond int64 gives an error and nothing.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end == text.data()) return std::nullopt;
  return v;
}

// "259.75M" -> bytes; the tool prints sizes in binary units with two decimals.
std::optional<std::uint64_t> swap_size(std::string_view text) {
  // Only the first whitespace-separated token counts, so "1024.00M  used = ..." becomes
  // "1024.00M".
  std::string_view token = text.substr(0, text.find_first_of(" \t"));
  if (token.empty()) return std::nullopt;
  double unit = 1;
  switch (token.back()) {
    case 'K': unit = 1024.0; break;
    case 'M': unit = 1024.0 * 1024; break;
    case 'G': unit = 1024.0 * 1024 * 1024; break;
    case 'T': unit = 1024.0 * 1024 * 1024 * 1024; break;
    default: break;
  }
  // For "259.75M" the unit is 1048576 and the token "259.75", giving 272367616 bytes.
  if (unit != 1) token.remove_suffix(1);
  auto number = parse_size_number(token);
  if (!number) return std::nullopt;
  double bytes = std::round(*number * unit);
  // Products at or above 2^64 saturate to the maximum rather than overflowing the cast.
  if (!(bytes < 18446744073709551616.0)) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(bytes);
}

}  // namespace

std::optional<std::string_view> sysctl_value(std::string_view output, std::string_view name) {
  while (!output.empty()) {
    auto nl = output.find('\n');
    std::string_view line = output.substr(0, nl);
    output = nl == std::string_view::npos ? std::string_view{} : output.substr(nl + 1);
    // The name must be followed directly by ':', so "machdep.cpu" does not match a
    // "machdep.cpu.brand_string:" line; the first matching line wins.
    if (!line.starts_with(name) || line.substr(name.size(), 1) != ":") continue;
    std::string_view value = line.substr(name.size() + 1);
    // An empty value gives "" rather than nothing.
    return trim(value.substr(0, value.find('\0')));
  }
  return std::nullopt;
}

std::optional<BootTime> parse_boottime(std::string_view value) {
  auto sec_text = field_after(value, "sec");
  auto usec_text = field_after(value, "usec");
  if (!sec_text || !usec_text) return std::nullopt;
  auto sec = leading_int(*sec_text);
  auto usec = leading_int(*usec_text);
  // sec must be positive, which rejects the zero time, and usec must stay below one second.
  if (!sec || !usec || *sec <= 0 || *usec < 0 || *usec >= 1'000'000) return std::nullopt;
  return BootTime{*sec, *usec};
}

std::uint64_t uptime_secs(double now, const std::optional<BootTime>& boot) {
  if (!boot) return 0;
  // The boot time is taken with its fraction, e.g. sec 100 and usec 500000 give 100.5.
  const double up = now - (static_cast<double>(boot->sec) + static_cast<double>(boot->usec) / 1e6);
  // The negated test also turns a NaN difference into 0.
  if (!(up > 0)) return 0;
  if (up >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(up);
}

// Each field is searched from the start of the value, so the three may appear in any order.
std::optional<SwapUsage> parse_swapusage(std::string_view value) {
  auto total = field_after(value, "total");
  auto used = field_after(value, "used");
  auto free = field_after(value, "free");
  if (!total || !used || !free) return std::nullopt;
  auto t = swap_size(*total), u = swap_size(*used), f = swap_size(*free);
  if (!t || !u || !f) return std::nullopt;
  return SwapUsage{*t, *u, *f};
}

}  // namespace nimbra
