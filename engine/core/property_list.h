// Checks on trees that libplist has read from outside input, before anything else uses them.
//
//   if (!property_list_texts_whole(root)) { plist_free(root); return std::nullopt; }
#pragma once

#include <plist/plist.h>

namespace nimbra {

// False when a text node's recorded length disagrees with its text (libplist's XML reader
// can leave a length longer than the text it shortened for entities; copying or writing
// such a tree reads past the text), or when nesting goes deeper than any real file.
bool property_list_texts_whole(plist_t node);

}  // namespace nimbra
