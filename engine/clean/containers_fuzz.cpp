// The container tool's outputs on arbitrary bytes: the first line picks the reader, the rest
// is the output (a tab-separated pair for the stale-container join).
#include <cstdint>
#include <string_view>

#include "engine/clean/containers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbra;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)parse_build_cache(text);
  (void)parse_dangling_images(text);
  (void)parse_docker_size(text);
  (void)docker_finish_seconds(text);
  auto cut = text.find('\f');
  std::string_view ps = text.substr(0, cut);
  std::string_view inspect = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
  (void)list_stale_containers(join_stale_listing(ps, inspect), 1'700'000'000);
  (void)list_stale_containers(text, 0);
  return 0;
}
