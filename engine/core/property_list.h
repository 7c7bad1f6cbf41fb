// The one reader of property lists from outside (bundles, launch agents, preferences,
// backups). libplist reads and frees recursively with no limit, copies a binary list's
// shared objects each time they are referenced and decodes XML entities in quadratic time,
// so the bytes are checked first: a length limit by kind of list, a nesting limit, for
// binary lists a bound on the objects reached through references and on what they make
// libplist build (cycles refused), for XML lists a bound on the entity decoding. Over a
// limit the list is unreadable, like a broken one. XML in UTF-8 with a byte-order mark and
// in UTF-16 with one, or without one when it starts with its declaration, is taken as UTF-8.
//
//   PlistNode root = read_property_list_file(path, kInfoPlistSizeLimit);   // null: missing, not a file, unreadable
//   if (root && plist_get_node_type(root.get()) == PLIST_DICT) ...
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nimbra {

// Length limits by kind, far above real files: a command reads many of them, so each one's
// cost counts.
inline constexpr std::uint64_t kInfoPlistSizeLimit = 1ull << 20;     // a bundle's Info.plist: kilobytes
inline constexpr std::uint64_t kLaunchAgentSizeLimit = 1ull << 20;   // a launch agent: under a kilobyte
inline constexpr std::uint64_t kPreferencesSizeLimit = 8ull << 20;   // an exported domain (the Dock's: hundreds of KiB)
// As the JSON reader's.
inline constexpr int kPropertyListDepthLimit = 256;
// Objects a list may make libplist build (XML elements; in a binary list a shared object
// counted each time it is reached). Real lists hold a few thousand; libplist's time grows
// faster than the count (a million objects take it tens of seconds).
inline constexpr std::uint64_t kPropertyListObjectLimit = 1u << 16;
// Bytes libplist may build from a binary list: each object reached counts its own text,
// data or slots and a node, a shared one each time it is reached. A real list builds about
// its own length; one string shared by every reference would build gigabytes. A kind of
// list allowed to be longer may build twice its length.
inline constexpr std::uint64_t kPropertyListBuildLimit = 8ull << 20;
// Bytes libplist moves to decode an XML list's entity references: it shifts the rest of the
// text at each one, so the work grows as count times length (1 MiB of "&amp;" takes it
// seconds). Real lists hold a few entities in short texts; this is about 20 ms of moving.
inline constexpr std::uint64_t kPropertyListEntityWorkLimit = 256ull << 20;

struct PlistFree {
  void operator()(void* node) const;
};
using PlistNode = std::unique_ptr<void, PlistFree>;  // a plist_t root

// The parsed list, null when over a limit or not a property list (XML or binary);
// `size_limit` is its kind's (above, or a backup's record).
PlistNode parse_property_list(std::string_view bytes, std::uint64_t size_limit);
// The file read through read_outside_file, then parsed as above. While a
// PropertyListReadOnce lives on the calling thread, a file met again (same device and inode,
// unchanged) is not read again: its answer is a copy of the first.
PlistNode read_property_list_file(const std::string& path, std::uint64_t size_limit);

// One command's memory of the lists it has read (a hard-linked Info.plist in a hundred
// bundles, a bundle read by several steps): held on the stack of the thread that runs the
// command; nested ones leave the outer one in charge. Lists too long to keep are read again.
class PropertyListReadOnce {
 public:
  PropertyListReadOnce();
  ~PropertyListReadOnce();
  PropertyListReadOnce(const PropertyListReadOnce&) = delete;
  PropertyListReadOnce& operator=(const PropertyListReadOnce&) = delete;
  struct Kept;

 private:
  std::unique_ptr<Kept> kept_;
};

// --- the checks, each pure ---

// XML text as libplist takes it: a UTF-8 mark dropped, UTF-16 with a mark, or without one
// but starting "<?xml", converted to UTF-8; nothing for malformed UTF-16 or text holding a
// NUL (see below).
std::optional<std::string> property_list_xml_text(std::string_view bytes);
// False for bytes holding a NUL: never well-formed XML, and libplist's XML reader keeps the
// raw length of such a text or key beside the text cut at the NUL, so copying, writing or
// reading the key later runs past the text or stops the process on an assertion.
bool property_list_xml_readable(std::string_view bytes);
// Whether elements nest no deeper than `depth_limit`, number at most `element_limit`, and
// decoding the entity references of the texts moves at most `entity_work_limit` bytes. The
// markup is read as libplist reads it: quoted attribute values, comments, CDATA, processing
// instructions and the document type skipped; markup left open, an internal DTD subset or
// another "<!" declaration make the text unreadable.
bool xml_elements_within(std::string_view xml, int depth_limit, std::uint64_t element_limit,
                         std::uint64_t entity_work_limit = kPropertyListEntityWorkLimit);
// Whether a "bplist00" list's trailer, offset table and references hold together, nothing
// nests deeper than `depth_limit`, no object contains itself, and following references
// from the top reaches at most `object_limit` objects that build at most `build_limit` bytes.
bool binary_property_list_within(std::string_view bytes, int depth_limit, std::uint64_t object_limit,
                                 std::uint64_t build_limit = kPropertyListBuildLimit);

}  // namespace nimbra
