// The similar-photos commands: the search over the user's folders and the thumbnails its
// grid shows.
#include "engine/analysis/photo_thumbnail.h"
#include "engine/analysis/similar_photos.h"
#include "host/commands/commands.h"

namespace nimbra::host::cmd {

// Parses the roots and the optional maxDistance first, so an argument error returns before any
// work. The search then runs in a BlockingJob that owns the moved-in values.
Prepared find_similar_photos(const Args& args, CommandContext&) {
  auto roots = arg_string_list(args, "roots");
  if (!roots) return err(std::move(roots).error());
  auto max_distance = arg_opt_u32(args, "maxDistance");
  if (!max_distance) return err(std::move(max_distance).error());
  return BlockingJob([roots = std::move(*roots), max_distance = *max_distance] {
    return to_answer(find_similar_photos_core(roots, max_distance));
  });
}

// On success the worker's data-URL string becomes the JSON answer. On failure the worker's error
// is passed through unchanged.
Prepared photo_thumbnail(const Args& args, CommandContext&) {
  auto path = arg_string(args, "path");
  if (!path) return err(std::move(path).error());
  auto max_side = arg_opt_u32(args, "maxSide");
  if (!max_side) return err(std::move(max_side).error());
  return BlockingJob([path = std::move(*path), max_side = *max_side]() -> CoreResult<Json> {
    auto url = photo_thumbnail_worker(path, max_side);
    if (!url) return err(std::move(url).error());
    return Json(*url);
  });
}

}  // namespace nimbra::host::cmd
