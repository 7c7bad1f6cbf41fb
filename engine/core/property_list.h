// The one reader of property lists from outside (bundles, launch agents, preferences,
// backups). libplist reads and frees recursively with no limit and copies a binary list's
// shared objects each time they are referenced, so the bytes are checked first: a length
// limit, a nesting limit, and for binary lists a bound on the objects reached through
// references (cycles refused). Over a limit the list is unreadable, like a broken one.
// XML in UTF-8 with a byte-order mark or in UTF-16 with one is taken as UTF-8.
//
//   PlistNode root = read_property_list_file(path);   // null: missing, not a file, unreadable
//   if (root && plist_get_node_type(root.get()) == PLIST_DICT) ...
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nimbra {

// Far above any Info.plist, launch agent or preferences file (kilobytes).
inline constexpr std::uint64_t kPropertyListSizeLimit = 8ull << 20;
// As the JSON reader's.
inline constexpr int kPropertyListDepthLimit = 256;
// Objects a list may make libplist build (XML elements; in a binary list a shared object
// counted each time it is reached). Real lists hold a few thousand; libplist's time grows
// faster than the count (a million objects take it tens of seconds).
inline constexpr std::uint64_t kPropertyListObjectLimit = 1u << 16;

struct PlistFree {
  void operator()(void* node) const;
};
using PlistNode = std::unique_ptr<void, PlistFree>;  // a plist_t root

// The parsed list, null when over a limit or not a property list (XML or binary). A kind of
// file that is larger by nature (a backup's record) passes its own size limit.
PlistNode parse_property_list(std::string_view bytes, std::uint64_t size_limit = kPropertyListSizeLimit);
// The file read through read_outside_file, then parsed as above.
PlistNode read_property_list_file(const std::string& path, std::uint64_t size_limit = kPropertyListSizeLimit);

// --- the checks, each pure ---

// XML text as libplist takes it: a UTF-8 mark dropped, UTF-16 with a mark converted to
// UTF-8; nothing for malformed UTF-16 or text holding a NUL (see below).
std::optional<std::string> property_list_xml_text(std::string_view bytes);
// False for bytes holding a NUL: never well-formed XML, and libplist's XML reader keeps the
// raw length of such a text or key beside the text cut at the NUL, so copying, writing or
// reading the key later runs past the text or stops the process on an assertion.
bool property_list_xml_readable(std::string_view bytes);
// Whether elements nest no deeper than `depth_limit` and number at most `element_limit`
// (comments, declarations and CDATA skipped).
bool xml_elements_within(std::string_view xml, int depth_limit, std::uint64_t element_limit);
// Whether a "bplist00" list's trailer, offset table and references hold together, nothing
// nests deeper than `depth_limit`, no object contains itself, and following references
// from the top reaches at most `object_limit` objects.
bool binary_property_list_within(std::string_view bytes, int depth_limit, std::uint64_t object_limit);

}  // namespace nimbra
