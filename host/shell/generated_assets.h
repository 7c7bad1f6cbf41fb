// The tables the build generates from the web build (host/generated_assets.cpp in the
// build folder): the Brotli streams of the interface files, the perfect-hash slots over
// their URL paths, the script digests and the built-in icons.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nimbra::generated {

struct EmbeddedAsset {
  const char* key;  // URL path with its leading "/"
  std::size_t key_len;
  const unsigned char* stream;  // Brotli
  std::size_t stream_len;
  std::size_t decoded_len;  // so that a request decodes into one buffer of the right size
};

extern const EmbeddedAsset embedded_assets[];
extern const std::size_t embedded_asset_count;

// slot = asset_hash(key, asset_hash_seed) & (asset_slot_count - 1); -1 marks an empty slot.
extern const std::uint32_t asset_hash_seed;
extern const std::int16_t asset_slots[];
extern const std::size_t asset_slot_count;

// "'sha256-<base64>'" of each decoded script file.
extern const char* const script_digests[];
extern const std::size_t script_digest_count;

// 32 x 32 template image of the menu-bar item, and the 32 x 32 RGBA window icon.
extern const unsigned char tray_icon_png[];
extern const std::size_t tray_icon_png_len;
extern const unsigned char default_window_icon_rgba[];

}  // namespace nimbra::generated
