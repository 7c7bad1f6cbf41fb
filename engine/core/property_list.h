// The one reader of property lists from outside (bundles, launch agents, preferences,
// backups). libplist reads and frees recursively with no limit, copies a binary list's
// shared objects each time they are referenced and decodes XML entities in quadratic time,
// so the bytes are checked first: a length limit by kind of list, a nesting limit, for
// binary lists a bound on the objects reached through references and on what they make
// libplist build (cycles refused), for XML lists a bound on the entity decoding and on keys
// given again in one dictionary. Over a limit the list is unreadable, like a broken one; so
// are a command's further lists once they all together have built its bound. XML in UTF-8
// with a byte-order mark and in UTF-16 with one, or without one when it starts with its
// declaration, is taken as UTF-8.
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
// its own length; one string shared by every reference would build gigabytes. A list longer
// than half this may build twice its length.
inline constexpr std::uint64_t kPropertyListBuildLimit = 8ull << 20;
// Bytes libplist moves to decode an XML list's entity references: it shifts the rest of the
// text at each one, so the work grows as count times length (1 MiB of "&amp;" takes it
// seconds). Real lists hold a few entities in short texts; this is about 20 ms of moving.
inline constexpr std::uint64_t kPropertyListEntityWorkLimit = 256ull << 20;
// Keys one XML dictionary may give again: libplist replaces each by walking the dictionary
// up to the first, so 16,000 repeats of a late key (800 KB) take it seconds, each time the
// list is read. Real lists never repeat a key. (libplist keeps a binary list's repeats as
// they are, at no cost.)
inline constexpr int kPropertyListRepeatedKeyLimit = 16;

// What one command may make libplist build, all its lists together (counted as above; for
// XML, the text and a node per element): a machine's real lists build a few tens of MB.
// Past it the command's further lists are unreadable. The lists read by a command are kept
// for it within the same bound.
inline constexpr std::uint64_t kPropertyListCommandWorkLimit = 128ull << 20;

struct PlistFree {
  void operator()(void* node) const;
};
using PlistNode = std::unique_ptr<void, PlistFree>;  // a plist_t root

// The parsed list, null when over a limit or not a property list (XML or binary);
// `size_limit` is its kind's (above, or a backup's record). While a PropertyListReadOnce
// lives on the calling thread, the list counts against its command's bound.
PlistNode parse_property_list(std::string_view bytes, std::uint64_t size_limit);
// How reading a list went. `absent`: there is no such file, so nothing to read. `not_read`:
// the file is there but what it says was not had (unreadable, over a limit, or past the
// command's bound); it may say anything, so a decision that rests on it refuses rather than
// take it for empty; a folder or pipe where the file belongs is not read either. `no_list`: a
// regular file had whole that is no property list (empty, garbage): it says nothing, like an
// absent one.
enum class ListReading : unsigned char { read, absent, not_read, no_list };
struct PropertyListFile {
  ListReading reading = ListReading::not_read;
  PlistNode root;  // set exactly when read
};
// The file read through read_outside_file, then parsed as above. While a
// PropertyListReadOnce lives on the calling thread, a file met again (same device and inode,
// unchanged) is not read again: its answer is a copy of the first; and once the command's
// bound is spent, a file not met before is not read at all (not_read).
PropertyListFile read_property_list(const std::string& path, std::uint64_t size_limit);
// The same for the file at `path`, opened as `rel` below the open folder `dir_fd` (a walk
// reads what it finds relative to the folder in hand rather than looking it all up again).
PropertyListFile read_property_list_at(int dir_fd, const std::string& rel, const std::string& path,
                                       std::uint64_t size_limit);
// The same, null for absent and not read alike: for readers that only show what a list says.
PlistNode read_property_list_file(const std::string& path, std::uint64_t size_limit);
// False once the calling thread's command has spent its bound: a list read by other means
// need not be read then.
bool property_list_work_left();

// One command's memory of the lists it has read (a hard-linked Info.plist in a hundred
// bundles, a bundle read by several steps) and account of what they built: held on the
// stack of the thread that runs the command; nested ones leave the outer one in charge.
class PropertyListReadOnce {
 public:
  PropertyListReadOnce();
  ~PropertyListReadOnce();
  PropertyListReadOnce(const PropertyListReadOnce&) = delete;
  PropertyListReadOnce& operator=(const PropertyListReadOnce&) = delete;
  // The lists held for the command (none when an outer one is in charge).
  std::size_t kept_lists() const;
  struct Kept;

 private:
  std::unique_ptr<Kept> kept_;
};

// A budget of its own for the lists one decision rests on (whether an application is
// protected, which applications are installed): while it lives on the calling thread, the
// lists read count against it instead of the command's bound, which a scan before the
// decision may have spent, and are kept for it alone. It is as large as a command's, so a
// command with such decisions builds at most a few times its bound.
class PropertyListOwnBudget {
 public:
  PropertyListOwnBudget();
  ~PropertyListOwnBudget();
  PropertyListOwnBudget(const PropertyListOwnBudget&) = delete;
  PropertyListOwnBudget& operator=(const PropertyListOwnBudget&) = delete;

 private:
  std::unique_ptr<PropertyListReadOnce::Kept> kept_;
  PropertyListReadOnce::Kept* outer_ = nullptr;
};

// For tests: while set, each command may make libplist build only `bytes` (instead of
// kPropertyListCommandWorkLimit), and so may each own budget; std::nullopt restores the
// real bound. Process-wide.
void limit_property_list_work_for_tests(std::optional<std::uint64_t> bytes);

// --- the checks, each pure ---

// XML text as libplist takes it: a UTF-8 mark dropped, UTF-16 with a mark, or without one
// but starting "<?xml", converted to UTF-8; nothing for malformed UTF-16 or text holding a
// NUL (see below).
std::optional<std::string> property_list_xml_text(std::string_view bytes);
// False for bytes holding a NUL: never well-formed XML, and libplist's XML reader keeps the
// raw length of such a text or key beside the text cut at the NUL, so copying, writing or
// reading the key later runs past the text or stops the process on an assertion.
bool property_list_xml_readable(std::string_view bytes);
// Whether elements nest no deeper than `depth_limit`, number at most `element_limit`,
// decoding the entity references of the texts moves at most `entity_work_limit` bytes, and
// no element holds more than `repeated_key_limit` keys given again (a key written with
// references, CDATA or a comment counts as given again). The markup is read as libplist
// reads it: quoted attribute values, comments, CDATA, processing instructions and the
// document type skipped; markup left open, an internal DTD subset or another "<!"
// declaration make the text unreadable.
bool xml_elements_within(std::string_view xml, int depth_limit, std::uint64_t element_limit,
                         std::uint64_t entity_work_limit = kPropertyListEntityWorkLimit,
                         int repeated_key_limit = kPropertyListRepeatedKeyLimit);
// Whether a "bplist00" list's trailer, offset table and references hold together, nothing
// nests deeper than `depth_limit`, no object contains itself, and following references
// from the top reaches at most `object_limit` objects that build at most `build_limit` bytes.
bool binary_property_list_within(std::string_view bytes, int depth_limit, std::uint64_t object_limit,
                                 std::uint64_t build_limit = kPropertyListBuildLimit);

}  // namespace nimbra
