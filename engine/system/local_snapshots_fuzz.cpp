// The tmutil snapshot listing on arbitrary bytes: when it reads as a listing, every snapshot kept is a trimmed
// "com.apple." name, dates only on Time Machine snapshots, dated ones first; output with a line that names a
// snapshot always reads as a listing.
#include <cstdint>
#include <string_view>

#include "engine/system/local_snapshots.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbra;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto listed = parse_snapshot_listing(text);
  if (!listed) {
    // Only output in which no line names a snapshot reads as no listing (ASCII lines read
    // the same before and after invalid UTF-8 is replaced).
    std::string_view rest = text;
    while (!rest.empty()) {
      const auto nl = rest.find('\n');
      const std::string_view line = rest.substr(0, nl);
      bool ascii = true;
      for (char c : line) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
      if (ascii && parse_snapshot_line(line)) __builtin_trap();
      rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    }
    return 0;
  }
  const auto& list = *listed;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto& s = list[i];
    if (!s.name.starts_with("com.apple.") || s.name.back() == ' ' || s.name.back() == '\t') __builtin_trap();
    if (s.date && (s.date->size() != 19 || s.kind != SnapshotKind::TimeMachine)) __builtin_trap();
    if (i > 0 && !list[i - 1].date && s.date) __builtin_trap();
  }
  return 0;
}
