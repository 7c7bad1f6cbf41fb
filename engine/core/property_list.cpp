#include "engine/core/property_list.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace nimbra {
namespace {

constexpr int kMaxDepth = 256;

bool whole(plist_t node, int depth) {
  if (!node || depth > kMaxDepth) return false;
  switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
      std::uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      // strlen stays inside the text's own buffer, which always ends with a NUL.
      return text && std::strlen(text) == length;
    }
    case PLIST_ARRAY: {
      std::uint32_t n = plist_array_get_size(node);
      for (std::uint32_t i = 0; i < n; ++i)
        if (!whole(plist_array_get_item(node, i), depth + 1)) return false;
      return true;
    }
    case PLIST_DICT: {
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      bool ok = true;
      for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, it, &key, &value);
        if (!value) {
          std::free(key);
          break;
        }
        std::free(key);
        if (!whole(value, depth + 1)) {
          ok = false;
          break;
        }
      }
      std::free(it);
      return ok;
    }
    default:
      return true;
  }
}

}  // namespace

bool property_list_texts_whole(plist_t node) { return whole(node, 0); }

}  // namespace nimbra
