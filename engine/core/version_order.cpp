/*
 * Splits each version text into pieces and compares them pair by pair, padding the shorter list
 * with "0", so trailing zero pieces never change the order. Pieces that parse as unsigned 64-bit
 * numbers compare by value and rank above any text piece.
 */
#include "engine/core/version_order.h"

#include <optional>
#include <vector>

#include "engine/core/text.h"

namespace nimbra {
namespace {

// All leading v/V letters go, so "Vv2" becomes "2". Adjacent separators produce no empty pieces,
// so "1..2" gives two pieces.
std::vector<std::string_view> version_pieces(std::string_view text) {
  text = trim(text);
  while (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // i == size acts as a final separator, so the last piece is emitted.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || std::string_view(" ()-._").find(text[i]) != std::string_view::npos) {
      if (i > start) pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

std::strong_ordering compare_pieces(std::string_view a, std::string_view b) {
  // A piece that overflows 64 bits fails parse_u64 and is ranked as text.
  const std::optional<std::uint64_t> na = parse_u64(a);
  const std::optional<std::uint64_t> nb = parse_u64(b);
  if (na && nb) return *na <=> *nb;
  if (na) return std::strong_ordering::greater;
  if (nb) return std::strong_ordering::less;
  return a.compare(b) <=> 0;  // bytes as unsigned: std::char_traits<char>::compare
}

}  // namespace

std::strong_ordering compare_versions(std::string_view a, std::string_view b) {
  const auto pa = version_pieces(a);
  const auto pb = version_pieces(b);
  // Trace: for "1.0-beta" against "1.0", the third pair is "beta" against the padded "0". The
  // number ranks higher, so "1.0-beta" is less.
  const std::size_t n = std::max(pa.size(), pb.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view x = i < pa.size() ? pa[i] : std::string_view("0");
    const std::string_view y = i < pb.size() ? pb[i] : std::string_view("0");
    if (auto order = compare_pieces(x, y); order != 0) return order;
  }
  return std::strong_ordering::equal;
}

}  // namespace nimbra
