// The tmutil snapshot listing on arbitrary bytes: every snapshot kept is a trimmed "com.apple." name, dates
// only on Time Machine snapshots, dated ones first.
#include <cstdint>
#include <string_view>

#include "engine/system/local_snapshots.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbra;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto list = parse_snapshot_listing(text);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto& s = list[i];
    if (!s.name.starts_with("com.apple.") || s.name.back() == ' ' || s.name.back() == '\t') __builtin_trap();
    if (s.date && (s.date->size() != 19 || s.kind != SnapshotKind::TimeMachine)) __builtin_trap();
    if (i > 0 && !list[i - 1].date && s.date) __builtin_trap();
  }
  return 0;
}
