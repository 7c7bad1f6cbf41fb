/*
 * Builds the uninstall plan for one application bundle. plan_leftovers first checks the path and
 * the bundle reading, then adds the bundle itself. It gathers candidate paths in a fixed order:
 * the direct identifier and name rows, then helper_candidates, plugin_candidates and
 * crash_report_candidates. Every candidate then passes one acceptance loop: the entry is looked up
 * without following it, its resolved parent must lie strictly inside the resolved home folder, a
 * path already added is dropped, and its on-disk size is read. Candidates marked unclaimed go to
 * left_out while some installed application was not read. Skip paths finally remove items by
 * component-wise text or by device and inode.
 */
#include "engine/apps/uninstall_plan.h"
#include "platform/file_reads.h"

#include <sys/stat.h>

#include <cerrno>

#include <array>
#include <set>


#include "engine/apps/app_paths.h"
#include "engine/clean/app_index.h"
#include "engine/core/paths.h"
#include "engine/core/sizes.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

// A Library subfolder paired with the kind label given to the helper entries found in it.
struct NamedFolder {
  std::string_view folder;
  std::string_view label;
};

// Library folders searched for the helpers and extensions named "<id>.<more>".
constexpr std::array<NamedFolder, 8> kHelperLeftoverLabels{{
    {"Caches", "Cache (auxiliar)"},
    {"Containers", "Container (extensão)"},
    {"Application Scripts", "Application Scripts (extensão)"},
    {"HTTPStorages", "HTTP Storage (auxiliar)"},
    {"WebKit", "WebKit (auxiliar)"},
    {"Logs", "Logs (auxiliar)"},
    {"Application Support", "Application Support (auxiliar)"},
    {"Saved Application State", "Estado salvo (auxiliar)"},
}};

// A Library subfolder that holds plugins, the extension an entry needs to be looked at there, and
// its kind label.
struct PluginFolder {
  std::string_view folder;
  std::string_view extension;
  std::string_view label;
};

// Each row is scanned on its own, so an extension shared by two rows ("plugin" under Internet
// Plug-Ins and Contextual Menu Items) is matched separately in each folder.
constexpr std::array<PluginFolder, 13> kSystemPluginFolders{{
    {"QuickLook", "qlgenerator", "Quick Look"},
    {"PreferencePanes", "prefPane", "Painel de Ajustes"},
    {"Screen Savers", "saver", "Protetor de tela"},
    {"Services", "workflow", "Serviço"},
    {"Input Methods", "app", "Método de entrada"},
    {"Audio/Plug-Ins/Components", "component", "Plug-in de áudio (AU)"},
    {"Audio/Plug-Ins/VST", "vst", "Plug-in de áudio (VST)"},
    {"Audio/Plug-Ins/VST3", "vst3", "Plug-in de áudio (VST3)"},
    {"Audio/Plug-Ins/HAL", "driver", "Driver de áudio"},
    {"Spotlight", "mdimporter", "Importador do Spotlight"},
    {"Internet Plug-Ins", "plugin", "Plug-in de internet"},
    {"ColorPickers", "colorPicker", "Seletor de cores"},
    {"Contextual Menu Items", "plugin", "Menu de contexto"},
}};

// A file named after the application is kept only with one of these endings, so App-1.txt under
// DiagnosticReports is passed over.
constexpr std::array<std::string_view, 4> kCrashReportEndings{".ips", ".crash", ".diag", ".hang"};

// A path found by a search before acceptance. kind points into a constant table or literal.
// default_selected becomes the item's tick unless its size cannot be read.
struct Candidate {
  std::string path;
  std::string_view kind;
  bool default_selected = true;
  // Taken only because no installed application claims it (claimed_by_other_app).
  bool unclaimed = false;
};

// True when the entry itself can be looked up without following a final link, so a dangling link
// still counts as present.
bool own_metadata_readable(const std::string& path) {
  struct stat st{};
  return reads::lstat(path.c_str(), &st) == 0;
}

// Plugins reached through a link are passed over; only an entry that is not a link has its
// identifier read.
bool readable_non_link(const std::string& path) {
  struct stat st{};
  return reads::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode);
}

bool is_team_id_group(std::string_view name, std::string_view id) {
  // Ten digits or capitals, ".", the identifier.
  if (name.size() != 11 + id.size() || name[10] != '.' || name.substr(11) != id) return false;
  // With id com.acme.App: ABCDE12345.com.acme.App passes, abcde12345.com.acme.App fails on the
  // lower-case letters, and ABCDE1234.com.acme.App fails the length test.
  for (std::size_t i = 0; i < 10; ++i) {
    char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

// Cuts the last suffix.size() characters without checking them. Every caller here first checks
// ends_with(suffix), so the cut never passes the start.
std::string without_suffix(std::string_view name, std::string_view suffix) {
  return std::string(name.substr(0, name.size() - suffix.size()));
}

// Steps that search folders by the identifier; only for an identifier with a dot.
void helper_candidates(const std::string& lib, const std::string& id, const InstalledIdSets& installed,
                       std::vector<Candidate>& out) {
  // The trailing dot keeps com.acme.Apple out when the identifier is com.acme.App. It also keeps
  // out the identifier's own entry, which the direct rows already cover.
  const std::string prefix = id + ".";
  for (const auto& [folder, label] : kHelperLeftoverLabels) {
    for (const auto& entry : list_dir_entries(join_path(lib, folder))) {
      const std::string& name = entry.name;
      // A saved-state folder is judged by its name without .savedState, so
      // com.acme.App.helper.savedState goes to the claim check as com.acme.App.helper.
      std::string stem = name.size() >= 11 && name.ends_with(".savedState") ? without_suffix(name, ".savedState") : name;
      // Each hit comes ticked and marked unclaimed, so plan_leftovers sets it aside while any
      // installed application could not be read.
      if (stem.size() >= prefix.size() && name.starts_with(prefix) && is_plain_component(name) &&
          !claimed_by_other_app(stem, id, installed))
        out.push_back({entry.path, label, true, true});
    }
  }
  // ByHost files carry more after the prefix (com.acme.App.0F1E2D.plist), and the whole file name,
  // suffix included, goes to the claim check.
  for (const auto& entry : list_dir_entries(join_path(lib, "Preferences/ByHost"))) {
    const std::string& name = entry.name;
    if (name.starts_with(prefix) && name.ends_with(".plist") && !claimed_by_other_app(name, id, installed))
      out.push_back({entry.path, "Preferências (ByHost)", true, true});
  }
  // Only .plist files whose stem continues the identifier after a dot are taken here;
  // com.acme.App.plist itself comes from the direct rows.
  for (const auto& entry : list_dir_entries(join_path(lib, "Preferences"))) {
    const std::string& name = entry.name;
    if (!name.ends_with(".plist")) continue;
    std::string stem = without_suffix(name, ".plist");
    if (stem.size() >= prefix.size() && stem.starts_with(prefix) && !claimed_by_other_app(stem, id, installed))
      out.push_back({entry.path, "Preferências (auxiliar)", true, true});
  }
  // Cookie files are looked up by exact name, not listed, and are not marked unclaimed.
  // HTTPStorages/<id>.binarycookies also matches the helper search above, which ran first, so
  // plan_leftovers drops this copy and the item keeps the label HTTP Storage (auxiliar).
  for (const auto& [folder, label] : {std::pair<std::string_view, std::string_view>{"Cookies", "Cookies"},
                                      {"HTTPStorages", "Cookies (HTTP Storage)"}}) {
    std::string path = join_path(join_path(lib, folder), id + ".binarycookies");
    if (own_metadata_readable(path)) out.push_back({path, label, true});
  }
  // Launch agents match the identifier itself or any name that continues it after a dot. Both
  // kinds are marked unclaimed.
  for (const auto& entry : list_dir_entries(join_path(lib, "LaunchAgents"))) {
    const std::string& name = entry.name;
    if (!name.ends_with(".plist")) continue;
    std::string stem = without_suffix(name, ".plist");
    if ((stem == id || stem.starts_with(prefix)) && !claimed_by_other_app(stem, id, installed))
      out.push_back({entry.path, "Agente de inicialização", true, true});
  }
  // Group containers come unticked and skip the claim check; only the ten-character form and
  // group.<id> match.
  for (const auto& entry : list_dir_entries(join_path(lib, "Group Containers"))) {
    if (is_team_id_group(entry.name, id) || entry.name == "group." + id)
      out.push_back({entry.path, "Group Container (pode ser compartilhado)", false});
  }
}

// qualified_id is set only for a plain identifier with a dot. A plugin whose own identifier equals
// it or continues it after a dot comes ticked. Otherwise a plugin whose file name minus the
// extension equals the application's name comes unticked, such as App.qlgenerator carrying
// org.other.ql.
void plugin_candidates(const std::string& lib, const std::optional<std::string>& qualified_id, const std::string& name,
                       std::vector<Candidate>& out) {
  for (const auto& row : kSystemPluginFolders) {
    const std::string ending = "." + std::string(row.extension);
    for (const auto& entry : list_dir_entries(join_path(lib, row.folder))) {
      if (!entry.name.ends_with(ending)) continue;
      if (!readable_non_link(entry.path)) continue;
      // When no identifier comes back, only the name test below can match.
      auto plugin_id = read_bundle_identifier(entry.path).id;
      if (qualified_id && plugin_id && (*plugin_id == *qualified_id || plugin_id->starts_with(*qualified_id + "."))) {
        out.push_back({entry.path, row.label, true});
      } else if (is_plain_component(name) && without_suffix(entry.name, ending) == name) {
        out.push_back({entry.path, row.label, false});
      }
    }
  }
}

// Names must begin with the application's name followed by - or _, so App.ips and Apple-1.ips are
// not taken for App.
void crash_report_candidates(const std::string& lib, const std::string& name, std::vector<Candidate>& out) {
  for (const auto& entry : list_dir_entries(join_path(lib, "Logs/DiagnosticReports"))) {
    const std::string& file = entry.name;
    if (!(file.starts_with(name + "-") || file.starts_with(name + "_")) || file.size() < 4) continue;
    for (auto ending : kCrashReportEndings) {
      if (file.ends_with(ending)) {
        out.push_back({entry.path, "Relatório de falha", true});
        break;
      }
    }
  }
}

}  // namespace

// Error record with code protected_app, whose name parameter carries the application name.
ApiError err_protected_app(std::string_view name) {
  return api_error_with_param(api_error_new("protected_app", std::string(name) + " é um app protegido do sistema"),
                              "name", std::string(name));
}

// Error record with code app_open_close_first, again with the name parameter.
ApiError err_app_open_close_first(std::string_view name) {
  return api_error_with_param(
      api_error_new("app_open_close_first", std::string(name) + " está aberto — feche o app e tente de novo"), "name",
      std::string(name));
}

bool claimed_by_other_app(std::string_view stem, std::string_view id, const InstalledIdSets& installed) {
  const std::string lower_stem = unicode_lower(stem);
  const std::string lower_id = unicode_lower(id);
  // Each installed identifier is tried in turn, and the first match claims the stem.
  for (const auto& other : installed.ids) {
    // Only identifiers strictly longer than id can claim. This also keeps other[lower_id.size()]
    // below within range.
    if (other == lower_id || other.size() <= lower_id.size()) continue;
    // A launchd job named after this application ("<id>.helper.plist") is its own helper,
    // not another application.
    if (installed.job_only.count(other) && other.starts_with(lower_id) && other[lower_id.size()] == '.') continue;
    // With id com.acme.App and other com.acme.app.sync, com.acme.App.sync.cache lowers to
    // com.acme.app.sync.cache, which starts with other and has a dot next, so it is claimed.
    // com.acme.App.syncer has "e" next and is not.
    if (lower_stem == other || (lower_stem.size() > other.size() && lower_stem.starts_with(other) &&
                                lower_stem[other.size()] == '.'))
      return true;
  }
  return false;
}

CoreResult<UninstallPlan> plan_leftovers(const std::string& home, const std::vector<std::string>& folders,
                                         const std::string& path, const UninstallOptions& options,
                                         const InstalledIdSets& installed, bool running) {
  // Checks run in a fixed order, and the first failure is returned before anything in the Library
  // is looked at.
  auto canonical = validate_app_path(folders, path);
  if (!canonical) return err(canonical.error());
  auto app = read_installed_app_to_decide(*canonical);
  if (!app) return err(CoreError::invalid_app(lossy_utf8(*canonical)));
  if (app->is_protected) return err(CoreError::from_api(err_protected_app(app->name)));
  // Without its identifier nothing tells a system application from another.
  if (app->bundle_unread) return err(CoreError::from_api(err_not_read(lossy_utf8(*canonical))));
  // A running application blocks only the real run. A preview still builds the plan and records
  // app_running.
  if (running && !options.dry_run) return err(CoreError::from_api(err_app_open_close_first(app->name)));

  UninstallPlan plan;
  plan.dry_run = options.dry_run;
  plan.keep_app = options.keep_app;
  plan.app_running = running;
  std::vector<LeftoverItem> items;
  std::set<std::string> added;
  // In reset mode the bundle is neither listed nor entered in the set of added paths.
  if (!options.keep_app) {
    struct stat st{};
    // The bundle's device and inode are kept so that a skip path naming it by another spelling
    // still matches.
    if (reads::lstat(canonical->c_str(), &st) != 0) return err(CoreError::io_errno(errno));
    items.push_back({app->path, "Aplicativo", app->size_bytes, true, app->size_unread, parent_path(*canonical),
                     *canonical, st.st_dev, st.st_ino});
    added.insert(*canonical);
  }

  const std::string lib = join_path(home, "Library");
  const std::string& name = app->name;
  const std::optional<std::string>& id = app->bundle_id;
  // The direct identifier rows are built only for an identifier that is one plain path component.
  const bool plain_id = id && is_plain_component(*id);
  std::vector<Candidate> candidates;
  if (plain_id) {
    // These rows are pushed whether or not they exist; the acceptance loop settles that. Their
    // order here fixes the order of kinds in the plan.
    const std::pair<std::string_view, std::string> rows[] = {
        {"Application Support", "Application Support/" + *id},
        {"Cache", "Caches/" + *id},
        {"Preferências", "Preferences/" + *id + ".plist"},
        {"Container (sandbox)", "Containers/" + *id},
        {"Application Scripts", "Application Scripts/" + *id},
        {"Estado salvo", "Saved Application State/" + *id + ".savedState"},
        {"HTTP Storage", "HTTPStorages/" + *id},
        {"WebKit", "WebKit/" + *id},
        {"Logs", "Logs/" + *id},
    };
    for (const auto& [kind, rel] : rows) candidates.push_back({join_path(lib, rel), kind, true});
  }
  if (is_plain_component(name)) {
    candidates.push_back({join_path(lib, "Application Support/" + name), "Application Support (nome)", true});
    candidates.push_back({join_path(lib, "Logs/" + name), "Logs (nome)", true});
  }
  // An identifier without a dot, such as myapp, gets only the direct rows: there is no helper or
  // launch-agent search, and plugins match by name alone.
  const bool qualified = plain_id && id->find('.') != std::string::npos;
  if (qualified) helper_candidates(lib, *id, installed, candidates);
  // Passing nullopt turns off the identifier match in plugin_candidates.
  plugin_candidates(lib, qualified ? id : std::nullopt, name, candidates);
  if (is_plain_component(name)) crash_report_candidates(lib, name, candidates);

  // Acceptance: it exists (a dangling link counts), its real parent lies inside the real home
  // folder without being it, and it is not listed yet.
  // A home folder or a leftover that cannot be looked at leaves the plan unknown, not empty:
  // the plan is refused, naming it, rather than offered without what might be there.
  // (A path that is not there at all holds nothing: only then is a failure no refusal. One
  // behind a link that leads nowhere, or a pipe where a folder should be, was not seen.)
  auto absent = [](const std::string& path) {
    // True only when the lookup fails with no-such-file; any other failure means the path was not
    // seen.
    struct stat st{};
    return reads::lstat(path.c_str(), &st) != 0 && is_no_such_file(path, errno);
  };
  // An absent home folder accepts no candidate, so the plan holds only the bundle. A home folder
  // that exists but cannot be resolved refuses the plan.
  auto real_home = canonical_path(home);
  if (!real_home && !absent(home)) return err(CoreError::from_api(err_not_read(lossy_utf8(home))));
  if (real_home) {
    for (auto& c : candidates) {
      struct stat st{};
      // The lookup does not follow the entry, so a link pointing outside home is still planned as
      // the link itself.
      if (reads::lstat(c.path.c_str(), &st) != 0) {
        if (is_no_such_file(c.path, errno)) continue;
        return err(CoreError::from_api(err_not_read(lossy_utf8(c.path))));
      }
      std::string parent = parent_path(c.path);
      if (parent.empty()) continue;
      auto real_parent = canonical_path(parent);
      if (!real_parent && absent(parent)) continue;
      if (!real_parent) return err(CoreError::from_api(err_not_read(lossy_utf8(parent))));
      // The parent is resolved, not the path. A candidate under a Library folder that is a link
      // out of home is therefore dropped, and so is one whose parent is the home folder itself.
      if (!path_is_inside(*real_parent, *real_home) || paths_equal(*real_parent, *real_home)) continue;
      // The first insertion wins, so a path found twice keeps the label of the earlier search.
      if (!added.insert(c.path).second) continue;
      // While some installed application is unread, a helper-named candidate might be its own; it
      // is named in left_out and never planned.
      if (c.unclaimed && !installed.unread.empty()) {
        plan.left_out.push_back(lossy_utf8(c.path));
        continue;
      }
      // The size counts only what could be read. Any read error clears the tick, whatever the
      // candidate's default.
      const SizeReading size = on_disk_size_read(c.path);
      const bool size_unread = size.unread_error != 0;
      // checked_root is the resolved home folder, and checked_path is the resolved parent joined
      // with the entry's own name.
      items.push_back({lossy_utf8(c.path), std::string(c.kind), size.bytes, c.default_selected && !size_unread,
                       size_unread, *real_home, join_path(*real_parent, file_name(c.path)), st.st_dev, st.st_ino});
    }
  }

  // What each skip path names now (as the entry itself and as what it leads to): another
  // spelling of an item ("x/../x", "~/", another case or normalisation where the volume
  // ignores those) names the same device and inode. A path naming nothing skips nothing.
  std::vector<std::pair<dev_t, ino_t>> skipped_items;
  for (const auto& skip : options.skip_paths) {
    const std::string given = expand_user_path(skip, home);
    const std::string own(without_trailing_noise(given));
    struct stat st{};
    // lstat records the entry itself after trailing noise is stripped, and stat records what a
    // link leads to. A lookup that fails adds nothing.
    if (reads::lstat(own.c_str(), &st) == 0) skipped_items.emplace_back(st.st_dev, st.st_ino);
    if (reads::stat(given.c_str(), &st) == 0) skipped_items.emplace_back(st.st_dev, st.st_ino);
  }
  for (auto& item : items) {
    bool skipped = false;
    // By components: "x/" or "a//b" must leave out the item the user unticked.
    for (const auto& skip : options.skip_paths) skipped = skipped || paths_equal(item.path, skip);
    // An item is dropped if any skip path equals it component-wise or any recorded pair matches
    // its device and inode. total_bytes sums only the items kept.
    for (const auto& [dev, ino] : skipped_items) skipped = skipped || (item.dev == dev && item.ino == ino);
    if (!skipped) {
      plan.total_bytes += item.size_bytes;
      plan.items.push_back(std::move(item));
    }
  }
  // apps_not_read is reported only when something was actually left out because of them.
  if (!plan.left_out.empty())
    for (const auto& unread : installed.unread) plan.apps_not_read.push_back(lossy_utf8(unread));
  plan.app = std::move(*app);
  return plan;
}

// Only the five fields shown to the user are written; checked_root, checked_path, dev and ino stay
// internal.
Json to_json(const LeftoverItem& item) {
  Json out = Json::object();
  out["path"] = item.path;
  out["kind"] = item.kind;
  out["size_bytes"] = item.size_bytes;
  out["default_selected"] = item.default_selected;
  out["size_unread"] = item.size_unread;
  return out;
}

}  // namespace nimbra
