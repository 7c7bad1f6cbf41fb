/*
 * Validates, repairs, lower-cases and shortens UTF-8 text byte by byte, and parses strict decimal
 * numbers. valid_sequence_length is the one judge of a well-formed sequence. is_valid_utf8 walks
 * with it. lossy_utf8 uses it to copy good sequences and uses invalid_run_length to decide how
 * many bad bytes one U+FFFD replaces. unicode_lower repairs its input through lossy_utf8 first, so
 * its decoding loop meets only valid sequences. The remaining helpers are independent operations
 * on string_view.
 */
#include "engine/core/text.h"

#include <locale.h>
#include <wctype.h>

#include <charconv>
#include <cmath>

namespace nimbra {
namespace {

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when it is invalid.
std::size_t valid_sequence_length(std::string_view s) {
  // Precondition: s is not empty; every caller checks this before calling.
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return 1;
  std::size_t len;
  // lo and hi bound only the second byte. They start at the general continuation range and are
  // narrowed for leads whose encodings would be overlong, surrogates or beyond U+10FFFF: E0 80 80
  // is refused because E0 needs a second byte of at least A0.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no UTF-16 surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // Stray continuation bytes 80–BF, the overlong leads C0 and C1, and F5 and above.
    return 0;
  }
  // A sequence cut short by the end of input is invalid as a whole.
  if (s.size() < len) return 0;
  const auto b1 = static_cast<unsigned char>(s[1]);
  if (b1 < lo || b1 > hi) return 0;
  for (std::size_t i = 2; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80 || b > 0xBF) return 0;
  }
  return len;
}

// How many bytes a replacement swallows: the maximal prefix of a valid sequence, at least one.
std::size_t invalid_run_length(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  // Lead bytes above F4 announce 4 here, but the second-byte check below stops them at one byte.
  std::size_t want = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 1;
  std::size_t n = 1;
  // Trace: F0 9F 41 gives n = 2, so one U+FFFD replaces F0 9F and 41 is then read as itself. F0 8F
  // stops at n = 1 because 8F is below F0's bound.
  while (n < want && n < s.size()) {
    const auto b = static_cast<unsigned char>(s[n]);
    if (b < 0x80 || b > 0xBF) break;
    // The second byte has tighter bounds for some lead bytes; stop where it is invalid.
    if (n == 1 && ((b0 == 0xE0 && b < 0xA0) || (b0 == 0xED && b > 0x9F) || (b0 == 0xF0 && b < 0x90) ||
                   (b0 == 0xF4 && b > 0x8F) || b0 > 0xF4))
      break;
    ++n;
  }
  return n;
}

}  // namespace

// An empty view is valid.
bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t n = valid_sequence_length(bytes);
    if (n == 0) return false;
    bytes.remove_prefix(n);
  }
  return true;
}

std::string shortened(std::string_view text, std::size_t max_bytes) {
  // Text that fits comes back unchanged, whatever max_bytes is.
  if (text.size() <= max_bytes) return std::string(text);
  constexpr std::string_view kEllipsis = "\u2026";
  // The ellipsis takes 3 bytes of the budget. For example, max 5 leaves cut 2, so "abcdef" gives
  // "ab…". With max 3 or less, cut is 0.
  std::size_t cut = max_bytes > kEllipsis.size() ? max_bytes - kEllipsis.size() : 0;
  // Never inside a character: back off its continuation bytes.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  // Trace: "aééé" (7 bytes) at max 5 starts with cut 2, the second byte of the first é, which
  // backs off to 1 and gives "a…".
  return std::string(text.substr(0, cut)) + std::string(kEllipsis);
}

std::string lossy_utf8(std::string_view bytes) {
  // Valid input is copied as it is, without the per-sequence loop.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  // A replacement is three bytes and may stand for a single byte, so the output can outgrow the
  // input; the reserve is only a starting size.
  out.reserve(bytes.size() + 8);
  while (!bytes.empty()) {
    std::size_t n = valid_sequence_length(bytes);
    if (n > 0) {
      out.append(bytes.substr(0, n));
    } else {
      out.append("\xEF\xBF\xBD");
      n = invalid_run_length(bytes);
    }
    bytes.remove_prefix(n);
  }
  return out;
}

std::string unicode_lower(std::string_view text) {
  // The C.UTF-8 locale's wide-character table, made once, never the process's own locale.
  static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  // After the repair, every sequence is valid, so n below is never 0.
  std::string valid = lossy_utf8(text);
  std::string out;
  out.reserve(valid.size());
  std::string_view rest = valid;
  while (!rest.empty()) {
    std::size_t n = valid_sequence_length(rest);
    auto b0 = static_cast<unsigned char>(rest[0]);
    // The lead byte keeps 7−n payload bits: 0x7F >> 2 is 0x1F. Trace: C3 A9 gives (0x03 << 6) |
    // 0x29 = 0xE9.
    std::uint32_t cp = n == 1 ? b0 : b0 & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) cp = (cp << 6) | (static_cast<unsigned char>(rest[i]) & 0x3F);
    rest.remove_prefix(n);
    // ASCII is lowered directly, without the locale.
    if (cp < 0x80) {
      out.push_back(cp >= 'A' && cp <= 'Z' ? static_cast<char>(cp - 'A' + 'a') : static_cast<char>(cp));
      continue;
    }
    if (utf8) cp = static_cast<std::uint32_t>(::towlower_l(static_cast<wint_t>(cp), utf8));
    if (cp < 0x80) {  // the Kelvin sign lowers to "k"
      out.push_back(static_cast<char>(cp));
      continue;
    }
    // The lowered code point is encoded again, and its length may differ from the original
    // sequence's.
    if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    }
    // The last continuation byte is common to all three lengths.
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return out;
}

std::optional<std::uint64_t> parse_u64(std::string_view text) {
  // A lone "+" leaves nothing behind and is refused.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // Every byte must be a digit, so spaces, a second sign or a minus are refused before parsing.
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // An overflow such as 18446744073709551616 yields an error from from_chars and so nullopt, never
  // a wrapped value.
  if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<double> parse_size_number(std::string_view text) {
  // Requiring a digit or a point first refuses signs, leading spaces, "inf" and "nan", which
  // from_chars would otherwise accept.
  if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.')) return std::nullopt;
  double v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // A trailing unit or space leaves p short of the end and is refused.
  if (ec != std::errc() || p != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string_view trim(std::string_view text) {
  const char* ws = " \t\r\n\f\v";
  const auto b = text.find_first_not_of(ws);
  // Empty or all-whitespace text gives an empty view.
  if (b == std::string_view::npos) return {};
  const auto e = text.find_last_not_of(ws);
  // The result points into text and is valid only while text is.
  return text.substr(b, e - b + 1);
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }
bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Only A–Z are folded, so any other byte must match exactly.
bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace nimbra
