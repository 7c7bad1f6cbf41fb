/*
 * Gathers what is shown beside an uninstall plan: whether the Dock lists the application, system
 * launchd plists named after its identifier, personal data folders in the user's Library, a
 * vendor's own uninstaller, and whether the identifier belongs to a security vendor.
 * gather_uninstall_extras calls each finder once and collects the results in an UninstallExtras,
 * which to_json writes out. A folder that exists but cannot be read is reported as an item
 * carrying its failure reason instead of being skipped.
 */
#include "engine/apps/uninstall_extras.h"
#include "platform/file_reads.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <array>

#include "base/system_roots.h"
#include "engine/apps/app_paths.h"
#include "engine/apps/dock_tiles.h"
#include "engine/core/paths.h"
#include "engine/core/sizes.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

// Compared byte for byte; four carry no trailing dot and so match longer names too.
constexpr std::array<std::string_view, 23> kSecurityVendorPrefixes{
    "com.sophos.",        "com.malwarebytes.",   "com.eset.",           "com.bitdefender.",
    "com.avast.",         "com.avg.",            "com.symantec.",       "com.norton.",
    "com.nortonlifelock.", "com.mcafee.",        "com.kaspersky.",      "com.crowdstrike.",
    "com.paloaltonetworks.", "com.microsoft.wdav", "com.cisco.anyconnect", "com.cisco.secureclient",
    "com.zscaler.",       "com.f-secure.",       "com.trendmicro.",     "com.intego.",
    "com.objective-see.", "com.sentinelone.",    "com.jamf.",
};

// Looked for anywhere in a lowercased ".app" name; "desinstal" is a stem, so longer spellings
// built on it match too.
constexpr std::array<std::string_view, 3> kUninstallerWords{"uninstall", "desinstal", "remove"};

// An identifier used to build or match file names must be a single plain component holding at
// least one dot, so "myapp" and "com.acme.App/.." both give nothing.
bool qualified_id(const std::optional<std::string>& id) {
  return id && is_plain_component(*id) && id->find('.') != std::string::npos;
}

// Expects an already lowercased name, e.g. "acme sync uninstaller.app" matches through
// "uninstall"; a name not ending in ".app" never matches.
bool names_an_uninstaller(const std::string& lower_name) {
  if (!lower_name.ends_with(".app")) return false;
  for (auto word : kUninstallerWords)
    if (lower_name.find(word) != std::string::npos) return true;
  return false;
}

}  // namespace

// Case-sensitive prefix test: "com.Sophos.endpoint" does not match, and neither does "com.sophos"
// without its trailing dot.
bool is_security_software(const std::optional<std::string>& bundle_id) {
  if (!bundle_id) return false;
  for (auto prefix : kSecurityVendorPrefixes)
    if (bundle_id->starts_with(prefix)) return true;
  return false;
}

std::vector<std::string> system_launch_items(const std::optional<std::string>& bundle_id) {
  std::vector<std::string> out;
  if (!qualified_id(bundle_id)) return out;
  const std::string& id = *bundle_id;
  // Agents are listed before daemons, but the sort at the end orders the whole result by path.
  for (const char* folder : {"/Library/LaunchAgents", "/Library/LaunchDaemons"}) {
    for (const auto& entry : list_dir_entries(system_path(folder))) {
      if (!entry.name.ends_with(".plist")) continue;
      // Six is the length of ".plist", so the stem is the file name without it.
      std::string_view stem = std::string_view(entry.name).substr(0, entry.name.size() - 6);
      // The stem must be the identifier exactly or the identifier followed by a dot, so
      // "com.acme.App.helper" counts while "com.acme.Apple" does not.
      if (stem == id || (stem.size() > id.size() && stem.starts_with(id) && stem[id.size()] == '.'))
        out.push_back(lossy_utf8(entry.path));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<PersonalDataItem> personal_data(const std::string& home, const InstalledApp& app) {
  std::vector<PersonalDataItem> out;
  // Without a plain identifier no folder name can be built, so nothing is reported at all, not
  // even a warning for an unreadable folder.
  if (!app.bundle_id || !is_plain_component(*app.bundle_id)) return out;
  const std::string& id = *app.bundle_id;
  const std::string lib = join_path(home, "Library");

  // iCloud folders write the identifier with tildes for dots: "com.acme.Notes" becomes
  // "com~acme~Notes".
  std::string tilde_id = id;
  std::replace(tilde_id.begin(), tilde_id.end(), '.', '~');
  // A folder that is there but cannot be listed may hold the user's data: the warning is
  // kept, naming the folder and why, never dropped as if it were empty.
  const auto unread = [](const std::string& kind, const std::string& folder, const DirListing& listing) {
    return PersonalDataItem{kind, lossy_utf8(folder), 0, failure_reason_of_errno(listing.error)};
  };
  const std::string mobile = join_path(lib, "Mobile Documents");
  const DirListing icloud = list_dir(mobile);
  for (const auto& entry : icloud.entries) {
    // Matches the bare folder or one with a prefix ending in "~", such as "iCloud~com~acme~Notes";
    // "com~acme~NotesX" matches neither form.
    if (entry.name == tilde_id || entry.name.ends_with("~" + tilde_id))
      out.push_back({"icloud", lossy_utf8(entry.path), on_disk_size(entry.path), std::nullopt});
  }
  // Matches already found stay; the warning on the whole folder is added after them.
  if (icloud.not_read()) out.push_back(unread("icloud", mobile, icloud));

  const std::string documents = join_path(join_path(join_path(lib, "Containers"), id), "Data/Documents");
  const DirListing docs = list_dir(documents);
  // An empty Documents folder gives nothing, one that cannot be listed gives a warning with size
  // 0, and otherwise the whole folder is reported with its on-disk size.
  if (docs.not_read()) {
    out.push_back(unread("documents", documents, docs));
  } else if (!docs.entries.empty()) {
    out.push_back({"documents", lossy_utf8(documents), on_disk_size(documents), std::nullopt});
  }

  // Both Application Support folders, by identifier first and then by name, are looked at only
  // when the display name is one plain component.
  if (is_plain_component(app.name)) {
    const std::string support = join_path(lib, "Application Support");
    for (const auto& folder : {join_path(support, id), join_path(support, app.name)}) {
      struct stat st{};
      if (reads::stat(folder.c_str(), &st) != 0) {
        // Not looked at is not "not there": the folder may hold the user's data.
        const int error = errno;
        // Only a missing folder is passed over quietly; any other error, such as a link loop,
        // reports the folder with size 0 and the reason.
        if (!is_no_such_file(folder, error))
          out.push_back({"large_support", lossy_utf8(folder), 0, failure_reason_of_errno(error)});
        continue;
      }
      // An entry of that name that is not a folder is not reported.
      if (!S_ISDIR(st.st_mode)) continue;
      const SizeReading size = on_disk_size_read(folder);
      // A folder of 500 MiB or more is reported with its size even if parts could not be read; a
      // smaller one only when some part was not read.
      if (size.bytes >= kLargeSupportBytes) {
        out.push_back({"large_support", lossy_utf8(folder), size.bytes, std::nullopt});
      } else if (size.unread_error != 0) {
        // A part that could not be read counted as nothing: the size says too little to
        // drop the warning on.
        out.push_back({"large_support", lossy_utf8(folder), 0, failure_reason_of_errno(size.unread_error)});
      }
    }
  }
  return out;
}

std::optional<std::string> vendor_uninstaller(const InstalledApp& app) {
  // Contents/Resources is searched first, and the first entry in listing order naming an
  // uninstaller wins.
  for (const auto& entry : list_dir_entries(join_path(app.path, "Contents/Resources")))
    if (names_an_uninstaller(unicode_lower(entry.name))) return lossy_utf8(entry.path);

  const std::string lower_name = unicode_lower(app.name);
  // Takes the first whitespace-separated word of the lowercased name, e.g. "acme" from "Acme
  // Sync"; a blank name gives an empty word and no search beside the bundle.
  std::size_t start = 0;
  while (start < lower_name.size() && std::string_view(" \t\n\r\f\v").find(lower_name[start]) != std::string_view::npos)
    ++start;
  std::size_t end = lower_name.find_first_of(" \t\n\r\f\v", start);
  const std::string word = lower_name.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (word.empty()) return std::nullopt;
  // Beside the bundle an uninstaller must also start with that word and must not be the bundle
  // itself, which may name an uninstaller too.
  for (const auto& entry : list_dir_entries(parent_path(app.path))) {
    const std::string lower = unicode_lower(entry.name);
    if (names_an_uninstaller(lower) && lower.starts_with(word) && !paths_equal(entry.path, app.path))
      return lossy_utf8(entry.path);
  }
  return std::nullopt;
}

UninstallExtras gather_uninstall_extras(const std::string& home, const InstalledApp& app) {
  UninstallExtras extras;
  // When the preferences cannot be read, in_dock stays false and the reason is kept, so false
  // alone does not mean the Dock lacks the application.
  if (auto prefs = read_dock_prefs()) extras.in_dock = remove_dock_tiles(*prefs, app.path) > 0;
  else extras.dock_unreadable = prefs.error().reason;
  extras.system_launch_items = system_launch_items(app.bundle_id);
  extras.personal_data = personal_data(home, app);
  extras.vendor_uninstaller = vendor_uninstaller(app);
  extras.security_software = is_security_software(app.bundle_id);
  return extras;
}

Json to_json(const UninstallExtras& extras) {
  Json out = Json::object();
  out["in_dock"] = extras.in_dock;
  out["system_launch_items"] = extras.system_launch_items;
  Json personal = Json::array();
  for (const auto& p : extras.personal_data) {
    Json item = Json::object();
    item["kind"] = p.kind;
    item["path"] = p.path;
    item["size_bytes"] = p.size_bytes;
    // The "unread" key is written only for an item that carries a reason.
    if (p.unread) item["unread"] = to_json(*p.unread);
    personal.push_back(std::move(item));
  }
  out["personal_data"] = std::move(personal);
  // Null when no uninstaller was found.
  out["vendor_uninstaller"] = extras.vendor_uninstaller ? Json(*extras.vendor_uninstaller) : Json(nullptr);
  out["security_software"] = extras.security_software;
  // Beside the fields the interface always had, after them.
  out["dock_unreadable"] = extras.dock_unreadable ? to_json(*extras.dock_unreadable) : Json(nullptr);
  return out;
}

}  // namespace nimbra
