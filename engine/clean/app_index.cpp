#include "engine/clean/app_index.h"
#include "platform/file_reads.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <unordered_set>
#include <utility>

#include <sys/stat.h>

#include <plist/plist.h>

#include "engine/core/folder_lister.h"
#include "engine/core/process_snapshot.h"
#include "engine/core/property_list.h"
#include "engine/core/paths.h"
#include "base/system_roots.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

bool path_less(const std::string& a, const std::string& b) {
  return path_components(a) < path_components(b);
}

std::string without_spaces(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out.push_back(c);
  return out;
}

std::string_view file_stem(std::string_view path) {
  std::string_view name = file_name(path);
  if (name == "." || name == "..") return name;
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

}  // namespace

PlistDictionary& PlistDictionary::operator=(PlistDictionary&& other) noexcept {
  if (this != &other) {
    if (node_) plist_free(node_);
    node_ = other.node_;
    other.node_ = nullptr;
  }
  return *this;
}

PlistDictionary::~PlistDictionary() {
  if (node_) plist_free(node_);
}

std::optional<std::string> PlistDictionary::string_value(const std::string& key) const {
  plist_t item = plist_dict_get_item(node_, key.c_str());
  if (!item || plist_get_node_type(item) != PLIST_STRING) return std::nullopt;
  std::uint64_t length = 0;
  const char* text = plist_get_string_ptr(item, &length);
  if (!text) return std::nullopt;
  return std::string(text, length);
}

std::optional<std::string> PlistDictionary::first_array_string(const std::string& key) const {
  plist_t array = plist_dict_get_item(node_, key.c_str());
  if (!array || plist_get_node_type(array) != PLIST_ARRAY || plist_array_get_size(array) == 0) return std::nullopt;
  plist_t item = plist_array_get_item(array, 0);
  if (!item || plist_get_node_type(item) != PLIST_STRING) return std::nullopt;
  std::uint64_t length = 0;
  const char* text = plist_get_string_ptr(item, &length);
  if (!text) return std::nullopt;
  return std::string(text, length);
}

namespace {

std::optional<PlistDictionary> as_dictionary(PlistNode root) {
  if (!root || plist_get_node_type(static_cast<plist_t>(root.get())) != PLIST_DICT) return std::nullopt;
  return PlistDictionary(root.release());
}

}  // namespace

std::optional<PlistDictionary> parse_plist_dictionary(const std::vector<char>& bytes, std::uint64_t size_limit) {
  return as_dictionary(parse_property_list(std::string_view(bytes.data(), bytes.size()), size_limit));
}

std::optional<PlistDictionary> read_plist_dictionary(const std::string& plist_path, std::uint64_t size_limit) {
  return as_dictionary(read_property_list_file(plist_path, size_limit));
}

std::optional<PlistDictionary> read_bundle_info_plist(const std::string& app_path) {
  return read_plist_dictionary(join_path(app_path, "Contents/Info.plist"), kInfoPlistSizeLimit);
}

std::optional<std::string> bundle_identifier(const std::string& app_path) {
  auto dict = read_bundle_info_plist(app_path);
  if (!dict) return std::nullopt;
  return plist_string(*dict, "CFBundleIdentifier");
}

namespace {

PlistReading reading_of(PropertyListFile file) {
  PlistReading out;
  out.reading = file.reading;
  out.dict = as_dictionary(std::move(file.root));
  return out;
}

}  // namespace

PlistReading read_plist(const std::string& plist_path, std::uint64_t size_limit) {
  return reading_of(read_property_list(plist_path, size_limit));
}

PlistReading read_bundle_info(const std::string& app_path) {
  return read_plist(join_path(app_path, "Contents/Info.plist"), kInfoPlistSizeLimit);
}

namespace {

// The reader of a bundle's identity below, its first list given (however it was reached).
BundleIdentity identity_from(const std::string& bundle, PlistReading info) {
  BundleIdentity out;
  // A list not read may have held the identifier that wins, so it taints what follows.
  auto take = [&out](PlistReading list) {
    out.not_read = out.not_read || list.not_read();
    if (list.dict) out.id = plist_string(*list.dict, "CFBundleIdentifier");
    return std::move(list.dict);
  };
  out.info = take(std::move(info));
  if (out.id) return out;
  take(read_plist(join_path(bundle, "WrappedBundle/Info.plist"), kInfoPlistSizeLimit));
  if (out.id) return out;
  const std::string wrapper = join_path(bundle, "Wrapper");
  FolderLister dir = FolderLister::open(wrapper, RootLink::Follow);
  while (const FolderEntry* entry = dir.next()) {
    if (extension(entry->name) != "app") continue;
    take(read_plist(join_path(join_path(wrapper, entry->name), "Info.plist"), kInfoPlistSizeLimit));
    if (out.id) return out;
  }
  if (dir.error() != 0 && !is_no_such_file(wrapper, dir.error())) out.not_read = true;
  return out;
}

}  // namespace

BundleIdentity read_bundle_identity(const std::string& bundle) { return identity_from(bundle, read_bundle_info(bundle)); }

BundleIdentity read_bundle_identity(const WalkedBundle& bundle) {
  const std::string rel = std::string(bundle.name) + "/Contents/Info.plist";
  return identity_from(bundle.path, reading_of(read_property_list_at(bundle.folder_fd, rel,
                                                                     join_path(bundle.path, "Contents/Info.plist"),
                                                                     kInfoPlistSizeLimit)));
}

std::string bundle_program(const std::optional<PlistDictionary>& info, std::string_view bundle) {
  if (info) {
    if (auto program = plist_string(*info, "CFBundleExecutable"); program && !program->empty() &&
        program->find('/') == std::string::npos && *program != "." && *program != "..")
      return *program;
  }
  return std::string(file_stem(bundle));
}

std::string bundle_program(const std::string& bundle) { return bundle_program(read_bundle_info(bundle).dict, bundle); }

std::string AppIndex::program_of(const std::string& bundle) const {
  if (auto at = programs.find(bundle); at != programs.end()) return at->second;
  return std::string(file_stem(bundle));
}

BundleIdReading read_bundle_identifier(const std::string& bundle) {
  BundleIdentity identity = read_bundle_identity(bundle);
  return {std::move(identity.id), identity.not_read};
}

namespace {

struct BundleWalk {
  bool (*is_bundle)(std::string_view name);
  const std::function<void(const WalkedBundle&)>& bundle;
  std::vector<std::string>& unread;
  std::set<std::pair<dev_t, ino_t>> entered;
};

// `dir`: the folder at `folder`, opened.
void walk_folder(const std::string& folder, FolderLister dir, int depth, BundleWalk& walk) {
  struct stat st{};
  // A link back to a folder on the way (or to one seen before) is not walked again.
  if (dir && reads::fstat(dir.fd(), &st) == 0 && !walk.entered.insert({st.st_dev, st.st_ino}).second) return;
  while (const FolderEntry* entry = dir.next()) {
    const std::string path = join_path(folder, entry->name);
    EntryKind kind = entry->kind;
    if (kind == EntryKind::Link) {
      struct stat target{};
      if (reads::stat(path.c_str(), &target) != 0) {
        walk.unread.push_back(path);
        continue;
      }
      kind = S_ISDIR(target.st_mode) ? EntryKind::Folder : EntryKind::File;
    }
    // An entry whose own type could not be read may be a bundle or a folder of them; a pipe
    // or a file where a bundle or a folder of them is looked for is not read either (a
    // program running from beneath it may be an app).
    if (kind == EntryKind::Unknown || kind == EntryKind::Other || (kind == EntryKind::File && walk.is_bundle(entry->name)))
      walk.unread.push_back(path);
    if (kind != EntryKind::Folder) continue;
    if (walk.is_bundle(entry->name)) {
      walk.bundle(WalkedBundle{path, dir.fd(), entry->name});
    } else if (depth > 0) {
      // A folder of its own is opened from the one in hand; a link is followed from its path.
      walk_folder(path,
                  entry->kind == EntryKind::Folder ? dir.open_child(entry->c_name())
                                                   : FolderLister::open(path, RootLink::Follow),
                  depth - 1, walk);
    }
  }
  // A folder that is there but cannot be listed (or not to its end) may hold anything.
  if (dir.error() != 0 && !is_no_such_file(folder, dir.error())) walk.unread.push_back(folder);
}

bool is_application_name(std::string_view name) { return extension(name) == "app"; }

void sort_index(AppIndex& index) {
  std::stable_sort(index.entries.begin(), index.entries.end(), [](const AppIndexEntry& a, const AppIndexEntry& b) {
    if (a.bundle_id != b.bundle_id) return a.bundle_id < b.bundle_id;
    return path_less(a.path, b.path);
  });
}

void add_application(const std::string& path, BundleIdentity identity, AppIndex& index) {
  if (identity.not_read) index.unread.push_back(path);
  if (!identity.id) return;
  std::string program = bundle_program(identity.info, path);
  index.programs.emplace(path, program);
  index.entries.push_back({std::move(*identity.id), path, std::move(program)});
}

// Whether a process known by its name only runs the program of that file name.
bool named_after(const std::vector<std::string>& processes, std::string_view program) {
  if (std::none_of(processes.begin(), processes.end(), known_by_name_only)) return false;
  const std::string name = process_name_of_program(program);
  return std::any_of(processes.begin(), processes.end(),
                     [&](const std::string& text) { return known_by_name(text, name); });
}

}  // namespace

void walk_bundles(const std::string& root, int depth, bool (*is_bundle)(std::string_view name),
                  const std::function<void(const WalkedBundle& bundle)>& bundle, std::vector<std::string>& unread) {
  BundleWalk walk{is_bundle, bundle, unread, {}};
  walk_folder(root, FolderLister::open(root, RootLink::Follow), depth, walk);
}

std::vector<ApplicationRoot> application_roots(const std::string& home) {
  return {{system_path("/Applications"), 3}, {join_path(home, "Applications"), 3},
          {system_path("/System/Applications"), 2}};
}

AppIndex build_app_index(const std::vector<ApplicationRoot>& roots) {
  AppIndex index;
  for (const auto& root : roots)
    walk_bundles(
        root.folder, root.depth, is_application_name,
        [&index](const WalkedBundle& bundle) { add_application(bundle.path, read_bundle_identity(bundle), index); },
        index.unread);
  sort_index(index);
  return index;
}

AppIndex build_app_index(const std::vector<std::string>& folders) {
  AppIndex index;
  for (const auto& folder : folders) {
    // The application folders are taken as the system shows them, a linked one too.
    FolderLister dir = FolderLister::open(folder, RootLink::Follow);
    while (const FolderEntry* entry = dir.next()) {
      std::string path = join_path(folder, entry->name);
      if (extension(path) == "app") add_application(path, read_bundle_identity(path), index);
    }
    if (dir.error() != 0 && !is_no_such_file(folder, dir.error())) index.unread.push_back(folder);
  }
  sort_index(index);
  return index;
}

AppIndex installed_app_index(const std::string& home) {
  // The clean decides on it whether an application's folder may move: its lists are read
  // with a budget of their own, whatever the command read before.
  PropertyListOwnBudget own_budget;
  return build_app_index(application_roots(home));
}

std::optional<std::string> find_installed_app_for_name(std::string_view name, const AppIndex& index) {
  std::string lower = ascii_lower(name);
  const AppIndexEntry* best = nullptr;
  for (const auto& app : index) {
    std::string id = ascii_lower(app.bundle_id);
    if (id.find('.') == std::string::npos) continue;
    bool matches = lower == id || (lower.size() > id.size() && lower.starts_with(id) && lower[id.size()] == '.');
    if (!matches) continue;
    if (!best || app.bundle_id.size() >= best->bundle_id.size()) best = &app;
  }
  if (!best) return std::nullopt;
  return best->path;
}

std::optional<std::string> find_app_path(std::string_view folder_name, const KnownApp* row,
                                         const AppIndex& index) {
  if (row && !row->bundle_hint.empty()) {
    for (const auto& app : index)
      if (equals_ignore_ascii_case(app.bundle_id, row->bundle_hint)) return app.path;
  }
  std::string name = is_updater_folder_name(folder_name) ? updater_base_name(folder_name) : std::string(folder_name);
  if (is_bundle_id_like(name)) {
    if (auto found = find_installed_app_for_name(name, index)) return found;
  }
  std::vector<std::string> candidates{name};
  if (row) candidates.emplace_back(row->label);
  for (const auto& app : index) {
    std::string_view stem = file_stem(app.path);
    std::string stem_bare = without_spaces(stem);
    for (const auto& c : candidates)
      if (equals_ignore_ascii_case(stem, c) || equals_ignore_ascii_case(stem_bare, without_spaces(c)))
        return app.path;
  }
  return std::nullopt;
}

namespace {

// Whether a process known by its name only has a name no application read runs under.
bool runs_unplaced_program(const AppIndex& index, const std::vector<std::string>& processes) {
  if (std::none_of(processes.begin(), processes.end(), known_by_name_only)) return false;
  std::unordered_set<std::string> placed;
  for (const auto& app : index) placed.insert(process_name_of_program(index.program_of(app.path)));
  return std::any_of(processes.begin(), processes.end(), [&](const std::string& text) {
    return known_by_name_only(text) && !placed.contains(text.substr(0, text.find('\0')));
  });
}

}  // namespace

std::optional<std::string> unread_app_running(const AppIndex& index, const std::vector<std::string>& processes) {
  for (const auto& unread : index.unread) {
    // A bundle runs from its Contents/MacOS; a folder not listed may hold any bundle.
    const std::string needle = unread + (extension(unread) == "app" ? "/Contents/MacOS/" : "/");
    for (const auto& text : processes)
      if (text.find(needle) != std::string::npos) return unread;
    // Its Info.plist not read, a bundle's program is taken by the bundle's own name. A folder
    // not listed tells no name: a process known only by one cannot be placed there.
    if (extension(unread) == "app" && named_after(processes, file_stem(unread))) return unread;
    // A folder not listed tells no name: a process known by its name only that runs no
    // application read elsewhere may run one of that folder's.
    if (extension(unread) != "app" && runs_unplaced_program(index, processes)) return unread;
  }
  return std::nullopt;
}

std::string app_display_name(std::string_view app_path) { return lossy_utf8(file_stem(app_path)); }

std::optional<std::string> running_app_name(const KnownApp* row, const std::optional<std::string>& app_path,
                                            const std::vector<std::string>& processes, const AppIndex* index) {
  if (row && !row->app_path_fragments.empty()) {
    for (const auto& text : processes)
      for (auto fragment : row->app_path_fragments)
        if (text.find(fragment) != std::string::npos) return std::string(row->label);
  }
  if (app_path) {
    // Found through a linked folder, it runs from where the link leads.
    std::vector<std::string> needles{*app_path + "/Contents/MacOS/"};
    if (auto canonical = canonical_path(*app_path); canonical && *canonical != *app_path)
      needles.push_back(*canonical + "/Contents/MacOS/");
    for (const auto& text : processes)
      for (const auto& needle : needles)
        if (text.find(needle) != std::string::npos) return app_display_name(*app_path);
    // Another user's process may be known by its name only: the name of the bundle's program.
    if (named_after(processes, index ? index->program_of(*app_path) : std::string(file_stem(*app_path))))
      return app_display_name(*app_path);
  }
  return std::nullopt;
}

}  // namespace nimbra
