/*
 * Splits the Caches and Logs folders of a home into items the cleaner can offer: each entry is
 * listed, filtered by the whitelist, measured in parallel, then grouped under a key and turned
 * into one rated item per group. Grouping goes by name and size, so one owner's entries share an
 * item while small unknown entries fall into one catch-all group. Each member is also walked
 * breadth first, to a bounded depth and entry count, for names that mark sensitive content, and
 * any such kind downgrades the item to Caution. resolve_breakdown_group repeats the same steps for
 * one key so that a clean acts on the disk as it is now.
 */
#include "engine/clean/breakdown.h"


#include <algorithm>
#include <clocale>
#include <cwctype>
#include <deque>

#include <tbb/parallel_for.h>

#include "engine/clean/appsupport_caches.h"
#include "engine/core/error.h"
#include "engine/core/folder_lister.h"
#include "engine/core/paths.h"
#include "engine/core/sizes.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

using K = KnownAppCategory;

// Linear search; the lists searched here hold a handful of kinds.
bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Letters and digits of any script, as the C library's Unicode tables know them.
bool is_letter_or_digit(char32_t cp) {
  // ASCII is answered without any locale; only other code points need the C library's tables.
  if (cp < 0x80) return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  // Made once, on first use; the first UTF-8 locale that exists wins, and none at all leaves it
  // null.
  static const locale_t loc = [] {
    for (const char* name : {"C.UTF-8", "en_US.UTF-8", "UTF-8"})
      if (locale_t l = ::newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr))) return l;
    return static_cast<locale_t>(nullptr);
  }();
  // Without a UTF-8 locale no non-ASCII code point counts, so a log owner key then stops at the
  // first such character.
  return loc && ::iswalnum_l(static_cast<wint_t>(cp), loc);
}

// Decodes one UTF-8 sequence of valid text; answers its length.
std::size_t decode_utf8(std::string_view s, char32_t& cp) {
  auto b = static_cast<unsigned char>(s[0]);
  // The length comes from the lead byte alone: below 0x80 one byte, below 0xE0 two, below 0xF0
  // three, else four; `s` must not be empty.
  std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  // A sequence cut short by the end of `s` is decoded from the bytes that remain, so the caller
  // never reads past the view.
  if (n > s.size()) n = s.size();
  // The lead byte keeps its low 7 - n bits, e.g. 0x1F for a two-byte sequence, then each
  // continuation byte adds six bits.
  cp = n == 1 ? b : b & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  return n;
}

// Maps an entry name to a kind word, or an empty view for none. Matches are exact and
// case-sensitive except for the keychain suffixes.
std::string_view sensitive_kind(std::string_view name) {
  static constexpr std::string_view kMessages[] = {"V10", "Mail", "Messages", "MailData", "chat.db"};
  static constexpr std::string_view kLogins[] = {"Cookies",       "Web Data",        "Sessions",
                                                 "IndexedDB",     "Login Data",      "Local Storage",
                                                 "Session Storage", "Account Web Data", "Login Data For Account"};
  static constexpr std::string_view kAiContext[] = {"state.vscdb", "chat_history", "globalStorage", "conversations",
                                                    "workspaceStorage"};
  for (auto n : kMessages)
    if (name == n) return "messages";
  if (name == ".git") return "project";
  for (auto n : kLogins)
    if (name == n) return "logins";
  if (name == "History") return "history";
  for (auto n : kAiContext)
    if (name == n) return "ai_context";
  std::string lower = ascii_lower(name);
  // Only the suffix test ignores case, so "login.KEYCHAIN-DB" is a keychain.
  if (lower.ends_with(".keychain-db") || lower.ends_with(".keychain")) return "keychain";
  return {};
}

// Every name of the folder, raw and in listing order; a folder that cannot be opened yields none.
std::vector<std::string> list_names(const std::string& folder) {
  std::vector<std::string> names;
  FolderLister listing = FolderLister::open(folder);
  while (const FolderEntry* e = listing.next()) names.emplace_back(e->name);
  return names;
}

// The folder `rel` ("" or pieces joined by "/") below the open folder `root_fd`, entered
// one piece at a time so that no piece is followed as a link.
FolderLister open_below(int root_fd, std::string_view rel) {
  // "." reopens the root so the caller's listing of `root_fd` is left untouched, and "" ends up as
  // the root itself.
  FolderLister dir = FolderLister::open_at(root_fd, ".");
  std::string piece;
  std::size_t i = 0;
  // A piece that cannot be entered leaves `dir` empty and ends the walk, so the caller gets an
  // empty lister, not a shallower folder.
  while (dir && i < rel.size()) {
    std::size_t j = rel.find('/', i);
    if (j == std::string_view::npos) j = rel.size();
    piece.assign(rel.substr(i, j - i));
    dir = dir.open_child(piece.c_str());
    i = j + 1;
  }
  return dir;
}

}  // namespace

// Rejects the listing's own "." and "..", the Finder's .DS_Store, unknown buckets, and any entry
// the whitelist covers either by item id or by path: for the entry "X" in user_caches the two
// forms are "user_caches/X" and "Library/Caches/X".
bool breakdown_entry_allowed(std::string_view bucket_id, std::string_view name, const Whitelist& wl) {
  if (name.empty() || name == "." || name == ".." || name == ".DS_Store") return false;
  auto rel = bucket_rel_path(bucket_id);
  if (!rel) return false;
  std::string text = lossy_utf8(name);
  return !whitelist_covers(wl, std::string(bucket_id) + "/" + text, std::string(*rel) + "/" + text);
}

// The "com.apple." prefix test is case-sensitive, while the exceptions are not, except
// "com.apple.dt.", which is matched as written.
bool is_apple_system_item(std::string_view name) {
  if (name.size() >= 10 && name.starts_with("com.apple.") && !equals_ignore_ascii_case(name, "com.apple.Safari") &&
      !equals_ignore_ascii_case(name, "com.apple.python") && !name.starts_with("com.apple.dt."))
    return true;
  static constexpr std::string_view kNames[] = {"GeoServices", "SharedImageCache", "PassKit",  "CloudKit",
                                                "FamilyCircle", "familycircled",    "Metadata", "storeassetd"};
  for (auto n : kNames)
    if (equals_ignore_ascii_case(name, n)) return true;
  return false;
}

// Log files of one owner share a key: bundle-like names stay whole, others keep the longest
// leading run of letters, digits and spaces. "Café_2.log" gives "Café"; a name with no such run,
// such as "...hidden", keeps itself whole.
std::string log_owner_key(std::string_view name) {
  if (is_bundle_id_like(name)) return std::string(name);
  std::size_t end = 0;
  while (end < name.size()) {
    char32_t cp = 0;
    std::size_t n = decode_utf8(name.substr(end), cp);
    if (cp != U' ' && !is_letter_or_digit(cp)) break;
    end += n;
  }
  return end == 0 ? std::string(name) : std::string(name.substr(0, end));
}

// Checked in order: the logs bucket groups by owner only; then system items, known app folders,
// and large or updater entries keep a key of their own; everything else is "@other".
std::string breakdown_group_key(std::string_view bucket_id, std::string_view name, std::uint64_t size) {
  if (bucket_id == "user_logs") return log_owner_key(name);
  if (is_apple_system_item(name)) return "@apple";
  if (known_app_by_folder(name)) return std::string(name);
  // The threshold is 5,000,000 bytes: an unknown entry of exactly that size gets its own item, one
  // byte less joins "@other".
  if (size > 4'999'999 || is_updater_folder_name(name)) return std::string(name);
  return "@other";
}

// Looks only at entry names, never at contents, and stops after 4,000 entries in all, so a huge
// member costs a bounded walk.
std::vector<std::string> sensitive_kinds(const std::string& folder) {
  std::vector<std::string> kinds;
  const FolderLister root = FolderLister::open(folder);  // a link to a folder is not walked
  if (!root) return kinds;
  constexpr std::size_t kMaxExamined = 4000;
  // The member is depth 0 and only folders of depth 3 or less are queued, so names four levels
  // below the member are still seen: a/b/c/Cookies is found, a/b/c/d/Cookies is not.
  constexpr int kMaxQueuedDepth = 4;
  // Breadth first; folders are opened relative to the member folder. Siblings follow one
  // another in the queue, so their parent is opened once for all of them.
  struct Queued {
    std::string rel;       // "" for the member folder itself
    std::size_t name_at;   // where the last piece of `rel` starts
    int depth;
  };
  // Seeded with the member itself, whose children are named from "" without a leading slash.
  std::deque<Queued> queue{{"", 0, 0}};
  FolderLister parent;
  // Starts empty so that even the first child of the member, whose parent is "", opens its parent.
  std::optional<std::string> parent_rel;
  std::size_t examined = 0;
  while (!queue.empty() && examined < kMaxExamined) {
    Queued q = std::move(queue.front());
    queue.pop_front();
    FolderLister dir;
    if (q.rel.empty()) {
      dir = FolderLister::open_at(root.fd(), ".");
    } else {
      // For "a/b" (name_at 2) the parent is "a"; for a top-level "a" (name_at 0) it is "".
      std::string_view up = std::string_view(q.rel).substr(0, q.name_at == 0 ? 0 : q.name_at - 1);
      // Reopened only when the parent changes; since each listing queues its folders together,
      // this happens once per run of siblings.
      if (parent_rel != up) {
        parent = open_below(root.fd(), up);
        parent_rel = std::string(up);
      }
      // A parent that could not be opened leaves `dir` empty, so its queued children add nothing.
      if (parent) dir = parent.open_child(q.rel.c_str() + q.name_at);
    }
    while (const FolderEntry* e = dir.next()) {
      // The cap is checked per entry too, so a large folder cannot push the count past 4,000.
      if (examined == kMaxExamined) break;
      ++examined;
      if (auto kind = sensitive_kind(e->name); !kind.empty() && !contains(kinds, kind)) kinds.emplace_back(kind);
      if (q.depth + 1 < kMaxQueuedDepth && e->kind == EntryKind::Folder) {
        std::string rel = q.rel.empty() ? std::string(e->name) : q.rel + "/" + std::string(e->name);
        // Where the child's own name starts in `rel`, after the parent and its slash.
        const std::size_t name_at = q.rel.empty() ? 0 : q.rel.size() + 1;
        queue.push_back({std::move(rel), name_at, q.depth + 1});
      }
    }
  }
  return kinds;
}

// Reads the size and runs the sensitive walk on the entry's path; for a plain file the walk finds
// no folder to list and yields no kinds.
BucketMember measure_member(std::string name, std::string path) {
  BucketMember m{std::move(name), std::move(path), 0, {}};
  const SizeReading size = on_disk_size_read(m.path);
  m.size = size.bytes;
  // Any read error marks the member unread; its size then counts only what was read.
  m.unread = size.unread_error != 0;
  m.sensitive = sensitive_kinds(m.path);
  return m;
}

// Takes `members` by value and sorts its own copy; the label, kb, category and safety come from
// the key and bucket, after which sensitive content, sizes and unread members can only lower the
// rating or block preselection.
BreakdownItem build_breakdown_item(std::string_view bucket_id, const std::string& bucket_dir,
                                   const std::string& key, std::vector<BucketMember> members,
                                   const AppIndex& index, const std::vector<std::string>& processes) {
  // Stable, so members of equal size keep their listing order in `members` and in the sensitive
  // kinds gathered below.
  std::stable_sort(members.begin(), members.end(),
                   [](const BucketMember& a, const BucketMember& b) { return a.size > b.size; });
  BreakdownItem item;
  item.bucket = std::string(bucket_id);
  item.key = key;
  item.id = item.bucket + "/" + key;

  // The two catch-all groups have no owner, so they get no app path, running check or bundle hint.
  const bool group = key == "@apple" || key == "@other";
  const KnownApp* row = nullptr;
  if (key == "@apple") {
    item.label = "macOS";
    item.kb = "apple";
    item.category = K::System;
    item.safety = Safety::Safe;
  } else if (key == "@other") {
    item.label = "";
    item.kb = "other_small";
    item.category = K::Other;
    item.safety = Safety::Review;
  } else if (bucket_id == "user_caches" && is_updater_folder_name(key)) {
    std::string base = updater_base_name(key);
    row = known_app_by_folder(base);
    if (!row) row = known_app_by_support_name(base);
    if (!row) row = known_app_by_label(base);
    item.label = row ? std::string(row->label) : base;
    item.kb = "updater";
    item.category = row ? row->category : K::Other;
    item.safety = Safety::Safe;
  } else if (bucket_id == "user_caches" && (row = known_app_by_folder(key))) {
    item.label = row->label;
    item.kb = row->key == "trae" ? std::string("updater") : std::string(row->key);
    item.category = row->category;
    item.safety = row->safety;
  } else if (bucket_id == "user_caches") {
    item.label = key;
    item.kb = std::nullopt;
    item.category = K::Other;
    item.safety = Safety::Review;
  } else {
    row = known_app_by_folder(key);
    if (!row) row = known_app_by_support_name(key);
    if (!row) row = known_app_by_label(key);
    item.label = row ? std::string(row->label) : key;
    item.kb = key == "DiagnosticReports" ? "crash_reports" : "logs";
    item.category = K::System;
    item.safety = Safety::Safe;
  }

  if (!group) {
    item.app_path = find_app_path(key, row, index);
    // Without a row, an installed app's name replaces the label only when the kb is empty,
    // "updater" or "logs".
    if (!row && item.app_path && (!item.kb || *item.kb == "updater" || *item.kb == "logs"))
      item.label = app_display_name(*item.app_path);
    item.running = running_app_name(row, item.app_path, processes, &index);
    if (row && !row->bundle_hint.empty()) {
      item.bundle_hint = std::string(row->bundle_hint);
    } else if (is_bundle_id_like(key)) {
      std::string_view hint = key;
      // A bundle-like updater folder hints at its app: dropping the 7 characters of ".ShipIt"
      // leaves the app's bundle id.
      if (hint.ends_with(".ShipIt")) hint.remove_suffix(7);
      item.bundle_hint = std::string(hint);
    }
  }

  // Kinds in the order first found, members largest first.
  for (const auto& m : members)
    for (const auto& kind : m.sensitive)
      if (!contains(item.sensitive, kind)) item.sensitive.push_back(kind);
  // Any sensitive kind overrides the rating chosen above, even Safe.
  if (!item.sensitive.empty()) item.safety = Safety::Caution;

  for (const auto& m : members) item.size_bytes += m.size;
  item.member_count = members.size();
  // At most kMaxListedMembers names, largest first; member_count still gives the full number.
  for (std::size_t i = 0; i < members.size() && i < kMaxListedMembers; ++i) item.members.push_back(members[i].name);
  // A group of one points at that member; several share the bucket folder.
  item.path = members.size() == 1 ? members.front().path : bucket_dir;
  // A size that counts an unread part as nothing is not the item's size, nor is what lies
  // there known: the item says which member could not be read and is never offered ticked.
  for (const auto& m : members)
    if (m.unread) {
      item.failure = FailureReason{ReasonKind::not_read};
      item.error = err_not_read(lossy_utf8(m.path)).message;
      break;
    }
  // Preselected only when every test holds: a named owner, not running, rated Safe, with a kb,
  // more than zero bytes, all of it read.
  item.default_selected = !group && !item.running && item.safety == Safety::Safe && item.kb && item.size_bytes > 0 &&
                          !item.failure;
  return item;
}

namespace {

// The allowed entries of a Caches or Logs folder that pass `keep` by name, with their
// sizes, in listing order.
template <class Keep>
std::vector<BucketMember> measured_members(const std::string& folder, std::string_view bucket_id,
                                           const Whitelist& wl, Keep keep) {
  std::vector<BucketMember> members;
  for (auto& raw : list_names(folder)) {
    if (!breakdown_entry_allowed(bucket_id, raw, wl)) continue;
    // The text form is only for keys and display; the path below is joined with the raw name so
    // that names which are not valid UTF-8 still reach the disk.
    std::string name = lossy_utf8(raw);
    if (!keep(name)) continue;
    members.push_back({std::move(name), join_path(folder, raw), 0, {}});
  }
  // Each task writes only its own slot, so the vector needs no lock; order stays the listing
  // order.
  tbb::parallel_for(std::size_t{0}, members.size(), [&](std::size_t i) {
    members[i] = measure_member(std::move(members[i].name), std::move(members[i].path));
  });
  return members;
}

}  // namespace

std::vector<BreakdownItem> bucket_breakdown(const std::string& home, std::string_view bucket_id,
                                            const Whitelist& wl, const AppIndex& index,
                                            const std::vector<std::string>& processes) {
  // Application Support items are built elsewhere; every other id goes through the Caches and Logs
  // steps below.
  if (bucket_id == "app_support_caches") return app_support_breakdown(home, wl, index, processes);
  auto folder = bucket_folder(home, bucket_id);
  if (!folder) return {};
  std::vector<BucketMember> members = measured_members(*folder, bucket_id, wl, [](const std::string&) { return true; });

  // A vector kept in first-seen order; a linear search per member finds its group.
  std::vector<std::pair<std::string, std::vector<BucketMember>>> groups;
  for (auto& m : members) {
    std::string key = breakdown_group_key(bucket_id, m.name, m.size);
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
    if (it == groups.end()) {
      groups.emplace_back(std::move(key), std::vector<BucketMember>{});
      it = groups.end() - 1;
    }
    it->second.push_back(std::move(m));
  }

  // Sized up front so each parallel task assigns its own slot; the sort afterwards makes the final
  // order independent of the build order.
  std::vector<BreakdownItem> items(groups.size());
  tbb::parallel_for(std::size_t{0}, groups.size(), [&](std::size_t i) {
    items[i] = build_breakdown_item(bucket_id, *folder, groups[i].first, std::move(groups[i].second), index, processes);
  });
  sort_breakdown_items(items);
  return items;
}

// Rebuilds one item by key from the folder as it is now, for caches and logs only; none when the
// bucket folder is not there or no entry of the key is left.
std::optional<ResolvedGroup> resolve_breakdown_group(const std::string& home, std::string_view bucket_id,
                                                     std::string_view key, const Whitelist& wl,
                                                     const AppIndex& index,
                                                     const std::vector<std::string>& processes) {
  if (bucket_id != "user_caches" && bucket_id != "user_logs") return std::nullopt;
  auto folder = bucket_folder(home, bucket_id);
  if (!folder) return std::nullopt;
  // Names narrow the entries before anything is measured; the group key decides.
  auto may_belong = [&](const std::string& name) {
    if (bucket_id == "user_logs") return log_owner_key(name) == key;
    if (key == "@apple") return is_apple_system_item(name);
    // Sizes are unknown before measuring, so this keeps every candidate, large ones included; the
    // key check after measuring drops those that have grown past the threshold.
    if (key == "@other") return !is_apple_system_item(name) && !known_app_by_folder(name) && !is_updater_folder_name(name);
    return name == key;
  };
  std::vector<BucketMember> picked;
  for (auto& m : measured_members(*folder, bucket_id, wl, may_belong))
    if (breakdown_group_key(bucket_id, m.name, m.size) == key) picked.push_back(std::move(m));
  if (picked.empty()) return std::nullopt;
  ResolvedGroup group;
  // Passed as a copy, because `picked` still supplies the member paths below.
  group.item = build_breakdown_item(bucket_id, *folder, std::string(key), picked, index, processes);
  group.roots.push_back(*folder);
  for (auto& m : picked) group.member_paths.push_back(std::move(m.path));
  return group;
}

Json to_json(const BreakdownItem& item) {
  // Absent optionals become JSON null rather than being left out.
  auto opt = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
  Json j = Json::object();
  j["id"] = item.id;
  j["bucket"] = item.bucket;
  j["key"] = item.key;
  j["label"] = item.label;
  j["kb"] = opt(item.kb);
  j["category"] = known_app_category_word(item.category);
  j["safety"] = safety_word(item.safety);
  j["default_selected"] = item.default_selected;
  j["size_bytes"] = item.size_bytes;
  j["members"] = item.members;
  j["member_count"] = item.member_count;
  j["path"] = lossy_utf8(item.path);
  // Empty lists are left out, while the optional strings below always appear, as null when unset.
  if (!item.cleans.empty()) j["cleans"] = item.cleans;
  if (!item.keeps.empty()) {
    Json keeps = Json::array();
    for (const auto& [entry, reason] : item.keeps) keeps.push_back(Json::array({entry, reason}));
    j["keeps"] = std::move(keeps);
  }
  if (!item.sensitive.empty()) j["sensitive"] = item.sensitive;
  j["app_path"] = item.app_path ? Json(lossy_utf8(*item.app_path)) : Json(nullptr);
  j["bundle_hint"] = opt(item.bundle_hint);
  j["running"] = opt(item.running);
  // "failure" and "error" appear only together, and only for an item that was not wholly read.
  if (item.failure) {
    j["failure"] = to_json(*item.failure);
    j["error"] = opt(item.error);
  }
  return j;
}

}  // namespace nimbra
