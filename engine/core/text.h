// Text helpers shared by the engine: lossy UTF-8 decoding of bytes from the
// file system and from child processes, and strict decimal readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nimbra {

// Every invalid UTF-8 sequence becomes U+FFFD; valid text comes back unchanged.
std::string lossy_utf8(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
// Lower case by the Unicode simple case mapping; invalid bytes are replaced first.
std::string unicode_lower(std::string_view text);
// `text` when at most `max_bytes` long; else its first whole characters with "…" after,
// within `max_bytes` (at least 3): for texts of outside origin that an answer carries.
std::string shortened(std::string_view text, std::size_t max_bytes);

// An optional leading "+", then decimal digits only, no overflow.
std::optional<std::uint64_t> parse_u64(std::string_view text);
// A finite non-negative decimal as tools print sizes ("1.5", "60.85", ".5"); no sign,
// "nan" or "inf", nothing after the number.
std::optional<double> parse_size_number(std::string_view text);

std::string_view trim(std::string_view text);
bool starts_with(std::string_view text, std::string_view prefix);
bool ends_with(std::string_view text, std::string_view suffix);

// ASCII-only case folding, as file and bundle names are compared.
std::string ascii_lower(std::string_view text);
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);

}  // namespace nimbra
