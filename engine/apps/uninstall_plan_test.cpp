/*
 * Tests plan_leftovers against a temporary home folder and system root. PlanFixture creates
 * App.app with identifier com.acme.App under the root's Applications folder, and rows() renders
 * each planned item as a Library-relative path, kind label and unticked mark. Each test builds its
 * own Library tree, calls plan_leftovers directly or through uninstall_app_default, and compares
 * the rows, error codes and parameters. Read hooks and property-list work limits are set just
 * around the calls they concern, then cleared. claimed_by_other_app and app_is_running have table
 * tests of their own.
 */
#include "engine/apps/uninstall_plan.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "engine/apps/app_paths.h"
#include "engine/apps/bundle_fixtures.h"
#include "engine/apps/uninstall.h"
#include "engine/core/paths.h"
#include "engine/core/property_list.h"
#include "engine/core/property_list_fixtures.h"
#include "platform/file_reads.h"

namespace nimbra {
namespace {

using testing::make_bundle;

// Members are built in declaration order, so scope receives root.path() only after root exists.
struct PlanFixture : ::testing::Test {
  testing::TempHome home;
  testing::TempDir root;
  ScopedSystemRoot scope{root.path()};
  std::string app;
  // lib keeps the unresolved spelling, which is the one planned item paths carry.
  std::string lib = home / "Library";

  void SetUp() override {
    testing::make_dirs(root / "proc");  // the process table: nothing runs
    app = make_bundle(root / "Applications/App.app", {{"CFBundleIdentifier", "com.acme.App"}, {"CFBundleName", "App"}});
    testing::write_file(app + "/Contents/MacOS/App", "binary");
  }
  // The real path of the fixture application (the temporary folder may sit behind a link).
  std::string real_app() const { return *canonical_path(app); }

  // The defaults give a preview, an application that is not running, and empty installed sets.
  // With no unread applications, no helper is ever held back.
  CoreResult<UninstallPlan> plan(const UninstallOptions& options = {}, bool running = false,
                                 const InstalledIdSets& ids = {}) {
    return plan_leftovers(home.path(), app_folders(home.path()), app, options, ids, running);
  }
  // Library paths are shortened to ~L/ and unticked items get a suffix, so expected rows read like
  // the table. Paths outside the Library, such as the bundle's, stay whole.
  std::vector<std::string> rows(const UninstallPlan& p) const {
    std::vector<std::string> out;
    for (const auto& item : p.items) {
      std::string path = item.path;
      if (path.starts_with(lib + "/")) path = "~L/" + path.substr(lib.size() + 1);
      out.push_back(path + " | " + item.kind + (item.default_selected ? "" : " | unticked"));
    }
    return out;
  }
};

TEST_F(PlanFixture, LeftoverKindsOfAFixtureLibrary) {
  // Each file of the fixture Library with the row it must give, or "" when it must not be planned.
  const std::vector<std::pair<std::string, std::string>> table = {
      {"Application Support/com.acme.App/", "Application Support"},
      {"Caches/com.acme.App/", "Cache"},
      {"Preferences/com.acme.App.plist", "Preferências"},
      {"Containers/com.acme.App/", "Container (sandbox)"},
      {"Application Scripts/com.acme.App/", "Application Scripts"},
      {"Saved Application State/com.acme.App.savedState/", "Estado salvo"},
      {"HTTPStorages/com.acme.App/", "HTTP Storage"},
      {"WebKit/com.acme.App/", "WebKit"},
      {"Logs/com.acme.App/", "Logs"},
      {"Application Support/App/", "Application Support (nome)"},
      {"Logs/App/", "Logs (nome)"},
      {"Caches/com.acme.App.helper/", "Cache (auxiliar)"},
      {"Caches/com.acme.app.helper/", ""},
      {"Caches/com.acme.App.sync.cache/", ""},  // belongs to the installed com.acme.app.sync
      {"Caches/com.acme.Apple/", ""},
      {"Containers/com.acme.App.ShareExt/", "Container (extensão)"},
      {"Application Scripts/com.acme.App.ShareExt/", "Application Scripts (extensão)"},
      {"HTTPStorages/com.acme.App.binarycookies", "HTTP Storage (auxiliar)"},  // the helper search comes first
      {"WebKit/com.acme.App.Helper/", "WebKit (auxiliar)"},
      {"Logs/com.acme.App.agent.log", "Logs (auxiliar)"},
      {"Application Support/com.acme.App.data/", "Application Support (auxiliar)"},
      {"Saved Application State/com.acme.App.helper.savedState/", "Estado salvo (auxiliar)"},
      {"Preferences/ByHost/com.acme.App.0F1E2D.plist", "Preferências (ByHost)"},
      {"Preferences/ByHost/com.acme.App.0F1E2D.txt", ""},
      {"Preferences/com.acme.App.extra.plist", "Preferências (auxiliar)"},
      {"Preferences/com.acme.Apple.plist", ""},
      {"Cookies/com.acme.App.binarycookies", "Cookies"},
      {"LaunchAgents/com.acme.App.plist", "Agente de inicialização"},
      {"LaunchAgents/com.acme.App.updater.plist", "Agente de inicialização"},
      {"LaunchAgents/com.acme.Other.plist", ""},
      {"Group Containers/ABCDE12345.com.acme.App/", "Group Container (pode ser compartilhado) | unticked"},
      {"Group Containers/group.com.acme.App/", "Group Container (pode ser compartilhado) | unticked"},
      {"Group Containers/abcde12345.com.acme.App/", ""},
      {"Group Containers/ABCDE1234.com.acme.App/", ""},
      {"Screen Savers/App.saver/", "Protetor de tela | unticked"},
      {"Services/Other.workflow/", ""},
      {"Logs/DiagnosticReports/App-2024-05-01-101500.ips", "Relatório de falha"},
      {"Logs/DiagnosticReports/App_2024.crash", "Relatório de falha"},
      {"Logs/DiagnosticReports/App-x.hang", "Relatório de falha"},
      {"Logs/DiagnosticReports/App.ips", ""},
      {"Logs/DiagnosticReports/Apple-1.ips", ""},
      {"Logs/DiagnosticReports/App-1.txt", ""},
  };
  // A table path ending in / becomes a folder; any other becomes a four-byte file.
  for (const auto& [rel, want] : table) {
    if (rel.ends_with("/"))
      testing::make_dirs(lib + "/" + rel);
    else
      testing::write_file(lib + "/" + rel, "data");
  }
  // Plug-ins: matched by identifier (ticked) or only by name (unticked); links are passed over.
  make_bundle(lib + "/QuickLook/AcmeQL.qlgenerator", {{"CFBundleIdentifier", "com.acme.App.QL"}});
  // Its identifier is foreign, but its name matches App, so it comes unticked.
  make_bundle(lib + "/QuickLook/App.qlgenerator", {{"CFBundleIdentifier", "org.other.ql"}});
  // An identifier equal to com.acme.App ticks a plugin too, not only one that continues it.
  make_bundle(lib + "/Audio/Plug-Ins/VST3/Acme.vst3", {{"CFBundleIdentifier", "com.acme.App"}});
  testing::TempDir outside;
  testing::make_dirs(outside / "Spotlight/App.mdimporter");
  testing::make_dirs(lib + "/Spotlight");
  // The importer is a link, so plugin_candidates passes over it, and it appears in no expected
  // row.
  ASSERT_EQ(::symlink((outside / "Spotlight/App.mdimporter").c_str(), (lib + "/Spotlight/App.mdimporter").c_str()), 0);
  // A link named after the id pointing outside home is planned as the link itself.
  ASSERT_EQ(::symlink(outside.path().c_str(), (lib + "/Caches/com.acme.App.link").c_str()), 0);

  InstalledIdSets ids;
  // com.acme.App never claims its own entries, because the identifier that equals id is skipped.
  add_installed_id(ids, "com.acme.App");
  // This identifier is longer than com.acme.App and continues it, so
  // Caches/com.acme.App.sync.cache is claimed and left unplanned.
  add_installed_id(ids, "com.acme.app.sync");
  auto p = plan({}, false, ids);
  ASSERT_TRUE(p) << to_api_error(p.error()).message;

  // The bundle row comes first, then each table row with a kind, then the four plugin and link
  // rows.
  std::vector<std::string> want{real_app() + " | Aplicativo"};
  for (const auto& [rel, kind] : table) {
    std::string path = rel.ends_with("/") ? rel.substr(0, rel.size() - 1) : rel;
    if (!kind.empty()) want.push_back("~L/" + path + " | " + kind);
  }
  want.push_back("~L/QuickLook/AcmeQL.qlgenerator | Quick Look");
  want.push_back("~L/QuickLook/App.qlgenerator | Quick Look | unticked");
  want.push_back("~L/Audio/Plug-Ins/VST3/Acme.vst3 | Plug-in de áudio (VST3)");
  want.push_back("~L/Caches/com.acme.App.link | Cache (auxiliar)");
  std::vector<std::string> got = rows(*p);
  // Only the first row's position is compared before both lists are sorted; the order of kinds is
  // checked below.
  EXPECT_EQ(got.front(), want.front());
  std::sort(want.begin(), want.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);

  // Plan order follows the kind table; folder order decides only within one search.
  const std::vector<std::string> order = {
      "Aplicativo", "Application Support", "Cache", "Preferências", "Container (sandbox)", "Application Scripts",
      "Estado salvo", "HTTP Storage", "WebKit", "Logs", "Application Support (nome)", "Logs (nome)",
      "Cache (auxiliar)", "Container (extensão)", "Application Scripts (extensão)", "HTTP Storage (auxiliar)",
      "WebKit (auxiliar)", "Logs (auxiliar)", "Application Support (auxiliar)", "Estado salvo (auxiliar)",
      "Preferências (ByHost)", "Preferências (auxiliar)", "Cookies", "Agente de inicialização",
      "Group Container (pode ser compartilhado)", "Quick Look", "Protetor de tela", "Plug-in de áudio (VST3)",
      "Relatório de falha"};
  // Each item's rank in the order list must never fall, which holds the plan to the push order of
  // the searches in plan_leftovers.
  std::size_t last = 0;
  for (const auto& item : p->items) {
    std::size_t rank = std::find(order.begin(), order.end(), item.kind) - order.begin();
    ASSERT_LT(rank, order.size()) << item.kind;
    EXPECT_GE(rank, last) << item.path;
    last = rank;
  }
  // With no skip paths, total_bytes must equal the sum over every item, and the bundle row's size
  // must equal the application's.
  std::uint64_t sum = 0;
  for (const auto& item : p->items) sum += item.size_bytes;
  EXPECT_EQ(p->total_bytes, sum);
  EXPECT_EQ(p->items.front().size_bytes, p->app.size_bytes);
}

TEST_F(PlanFixture, ChecksRefuseInOrderAndTouchNothing) {
  testing::make_dirs(root / "Applications/Folder");
  make_bundle(root / "Applications/Safari.app", {{"CFBundleIdentifier", "com.apple.Safari"}, {"CFBundleName", "Safari"}});
  // Link.app is a link to the real bundle and must be refused as not_app_bundle rather than
  // followed.
  ASSERT_EQ(::symlink(app.c_str(), (root / "Applications/Link.app").c_str()), 0);
  make_bundle(root / "Elsewhere/Evil.app", {{"CFBundleIdentifier", "com.evil.App"}});
  struct Case {
    std::string path;
    bool running, dry_run;
    std::string code, param;
  };
  // Each case fails at one check. The parameter compared is the error record's first one: the
  // canonical path or the application name.
  const Case cases[] = {
      {root / "Applications/Missing.app", false, true, "io", ""},
      {root / "Applications/Link.app", false, true, "not_app_bundle", ""},
      {root / "Elsewhere/Evil.app", false, true, "not_in_applications", *canonical_path(root / "Elsewhere/Evil.app")},
      {root / "Applications/Folder", false, true, "invalid_app", *canonical_path(root / "Applications/Folder")},
      {root / "Applications/Safari.app", false, true, "protected_app", "Safari"},
      {app, true, false, "app_open_close_first", "App"},
  };
  for (const auto& c : cases) {
    UninstallOptions options;
    options.dry_run = c.dry_run;
    auto p = plan_leftovers(home.path(), app_folders(home.path()), c.path, options, {}, c.running);
    ASSERT_FALSE(p) << c.path;
    ApiError e = to_api_error(p.error());
    EXPECT_EQ(e.code, c.code) << c.path;
    if (!c.param.empty()) {
      // params is compared by its first entry only, so each case names the single parameter its
      // error carries.
      EXPECT_EQ(e.params.begin()->second, c.param) << c.path;
    }
  }
  // A running application in preview mode still gets a plan, marked app_running.
  auto running_preview = plan({}, true);
  ASSERT_TRUE(running_preview);
  EXPECT_TRUE(running_preview->app_running);
  EXPECT_EQ(to_api_error(CoreError::from_api(err_app_open_close_first("App"))).message,
            "App está aberto — feche o app e tente de novo");
  EXPECT_EQ(err_protected_app("Safari").message, "Safari é um app protegido do sistema");
  // No refusing case touched the fixture bundle.
  EXPECT_TRUE(std::filesystem::exists(app));
}

// Whether an application is Apple's rests on its identifier: one whose Info.plist is there
// but cannot be read (past a limit) is refused, and one the command's bound of lists no longer covers is
// read with a budget of its own, so an Apple application stays protected.
TEST_F(PlanFixture, AnApplicationNotReadIsNeverPlanned) {
  const std::string broken = make_bundle(root / "Applications/Broken.app", {});
  // Broken's Info.plist stops inside the dict. The test below shows it is read but yields no
  // identifier.
  testing::write_file(broken + "/Contents/Info.plist", "<plist><dict><key>CFBundleIdentifier</key>");
  const std::string deep = make_bundle(root / "Applications/Deep.app", {});
  // Deep's Info.plist is built to go past the reader's limit, so it counts as not read.
  testing::write_file(deep + "/Contents/Info.plist", testing::deep_xml_plist(100000));
  const std::string safari = make_bundle(root / "Applications/Safari.app",
                                         {{"CFBundleIdentifier", "com.apple.Safari"}, {"CFBundleName", "Safari"}});
  // One whose Info.plist was read and is no property list has no identifier: it is planned
  // as such (its bundle at least), and nothing refuses it for want of a reading.
  UninstallOptions preview;
  preview.dry_run = true;
  // A bundle read without an identifier is planned, with at least its own row.
  auto planned = plan_leftovers(home.path(), app_folders(home.path()), broken, preview, {}, false);
  ASSERT_TRUE(planned) << to_api_error(planned.error()).message;
  EXPECT_FALSE(planned->app.bundle_id);
  EXPECT_FALSE(planned->app.bundle_unread);
  EXPECT_FALSE(planned->items.empty());
  // Deep is refused as not_read both in preview and for a real run, naming its canonical path and
  // reason_kind.
  for (const auto& path : {deep}) {
    for (bool dry_run : {true, false}) {
      UninstallOptions options;
      options.dry_run = dry_run;
      auto p = plan_leftovers(home.path(), app_folders(home.path()), path, options, {}, false);
      ASSERT_FALSE(p) << path;
      ApiError e = to_api_error(p.error());
      EXPECT_EQ(e.code, "not_read") << path;
      EXPECT_EQ(e.params["path"], *canonical_path(path));
      EXPECT_EQ(e.params["reason_kind"], "not_read");
    }
  }
  // The command has spent its bound on other lists before it comes to the application.
  limit_property_list_work_for_tests(1);
  PropertyListReadOnce command;
  limit_property_list_work_for_tests(std::nullopt);
  (void)read_property_list(app + "/Contents/Info.plist", kInfoPlistSizeLimit);
  ASSERT_FALSE(property_list_work_left());
  UninstallOptions real;
  real.dry_run = false;
  // Safari must still be refused as protected_app, so its identifier was read although the bound
  // was spent.
  auto p = plan_leftovers(home.path(), app_folders(home.path()), safari, real, {}, false);
  ASSERT_FALSE(p);
  EXPECT_EQ(to_api_error(p.error()).code, "protected_app");
  // The fixture application's identifier is still read after the bound is spent.
  auto own = plan({}, false);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->app.bundle_id, "com.acme.App");
}

// A folder named after one of the application's helpers may be another application's own
// (com.acme.App.sync installed as an application of its own): while some installed
// application's identifiers are not read, such folders stay out of the plan, named.
TEST_F(PlanFixture, HelpersMayBelongToAnApplicationNotRead) {
  for (const char* rel : {"Caches/com.acme.App", "Caches/com.acme.App.sync", "Containers/com.acme.App.ext",
                          "Group Containers/group.com.acme.App"})
    testing::make_dirs(lib + "/" + rel);
  for (const char* rel : {"Preferences/com.acme.App.plist", "Preferences/com.acme.App.sync.plist",
                          "Preferences/ByHost/com.acme.App.1234.plist", "LaunchAgents/com.acme.App.sync.plist"})
    testing::write_file(lib + "/" + rel, "<plist/>");
  InstalledIdSets ids;
  add_installed_id(ids, "com.acme.App");
  // With every installed application read, all eight Library entries and the bundle are planned,
  // making nine items with nothing left out.
  auto all = plan({}, false, ids);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->items.size(), 9u);
  EXPECT_TRUE(all->left_out.empty());
  EXPECT_TRUE(all->apps_not_read.empty());

  // Naming one unread bundle diverts every candidate marked unclaimed. The direct rows and the
  // group container, which are never marked, stay planned.
  ids.unread = {root / "Applications/Sync.app"};
  auto p = plan({}, false, ids);
  ASSERT_TRUE(p);
  EXPECT_EQ(rows(*p), (std::vector<std::string>{real_app() + " | Aplicativo", "~L/Caches/com.acme.App | Cache",
                                               "~L/Preferences/com.acme.App.plist | Preferências",
                                               "~L/Group Containers/group.com.acme.App | Group Container (pode ser compartilhado) | unticked"}));
  std::vector<std::string> left_out = p->left_out;
  std::sort(left_out.begin(), left_out.end());
  EXPECT_EQ(left_out, (std::vector<std::string>{lib + "/Caches/com.acme.App.sync", lib + "/Containers/com.acme.App.ext",
                                                lib + "/LaunchAgents/com.acme.App.sync.plist",
                                                lib + "/Preferences/ByHost/com.acme.App.1234.plist",
                                                lib + "/Preferences/com.acme.App.sync.plist"}));
  // apps_not_read is filled because left_out is not empty.
  EXPECT_EQ(p->apps_not_read, ids.unread);
}

TEST_F(PlanFixture, BundleWithoutIdentifierOrWithoutDot) {
  std::string bare = root / "Applications/Bare.app";
  // Bare.app has only a Contents folder, so it has no identifier and gets no direct rows and no
  // helper search.
  testing::make_dirs(bare + "/Contents");
  // Caches is not among the name rows, so Caches/Bare is not planned.
  testing::make_dirs(lib + "/Caches/Bare");
  testing::make_dirs(lib + "/Application Support/Bare");
  testing::write_file(lib + "/Logs/DiagnosticReports/Bare-1.ips", "x");
  // The panel carries no identifier and matches only by name, so it comes unticked.
  make_bundle(lib + "/PreferencePanes/Bare.prefPane", {});
  auto p = plan_leftovers(home.path(), app_folders(home.path()), bare, {}, {}, false);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->app.name, "Bare");
  EXPECT_EQ(rows(*p), (std::vector<std::string>{*canonical_path(bare) + " | Aplicativo",
                                               "~L/Application Support/Bare | Application Support (nome)",
                                               "~L/PreferencePanes/Bare.prefPane | Painel de Ajustes | unticked",
                                               "~L/Logs/DiagnosticReports/Bare-1.ips | Relatório de falha"}));

  // myapp is plain but has no dot, so only the direct rows apply. Caches/myapp.helper and
  // LaunchAgents/myapp.plist are left out.
  std::string dotless = make_bundle(root / "Applications/My.app", {{"CFBundleIdentifier", "myapp"}});
  testing::make_dirs(lib + "/Caches/myapp");
  testing::make_dirs(lib + "/Caches/myapp.helper");
  testing::write_file(lib + "/LaunchAgents/myapp.plist", "");
  auto d = plan_leftovers(home.path(), app_folders(home.path()), dotless, {}, {}, false);
  ASSERT_TRUE(d);
  EXPECT_EQ(rows(*d), (std::vector<std::string>{*canonical_path(dotless) + " | Aplicativo", "~L/Caches/myapp | Cache"}));
}

TEST_F(PlanFixture, KeepAppSkipPathsAndTheHomeBoundary) {
  testing::make_dirs(lib + "/Caches/com.acme.App");
  testing::make_dirs(lib + "/Logs/com.acme.App");
  // A Library folder that is a link out of the home folder: what lies in it is not planned.
  testing::TempDir outside;
  testing::make_dirs(outside / "com.acme.App");
  // WebKit/com.acme.App then resolves its parent outside home and is dropped.
  ASSERT_EQ(::symlink(outside.path().c_str(), (lib + "/WebKit").c_str()), 0);

  auto all = plan();
  ASSERT_TRUE(all);
  EXPECT_EQ(rows(*all), (std::vector<std::string>{real_app() + " | Aplicativo", "~L/Caches/com.acme.App | Cache",
                                                 "~L/Logs/com.acme.App | Logs"}));

  // Reset mode drops the bundle row, and the Logs item is skipped by its exact text, leaving only
  // the cache.
  UninstallOptions reset;
  reset.keep_app = true;
  reset.skip_paths = {lib + "/Logs/com.acme.App"};
  auto kept = plan(reset);
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->keep_app);
  EXPECT_EQ(rows(*kept), (std::vector<std::string>{"~L/Caches/com.acme.App | Cache"}));
  EXPECT_EQ(kept->total_bytes, kept->items[0].size_bytes);

  // An unticked path is left out however its text is spelled: a trailing "/", a doubled
  // or a "." separator name the same item.
  for (const std::string& spelled : {lib + "/Caches/com.acme.App/", lib + "//Caches/./com.acme.App"}) {
    UninstallOptions unticked = reset;
    unticked.skip_paths.push_back(spelled);
    auto left = plan(unticked);
    ASSERT_TRUE(left);
    EXPECT_TRUE(left->items.empty()) << spelled;
    EXPECT_EQ(left->total_bytes, 0u) << spelled;
  }

  // Forms that name the same item by what it is, not by its text: "x/../", "~/", a link to
  // the item's folder; a path naming nothing, or another item, leaves the item in.
  testing::make_dirs(home / "elsewhere");
  // lib-link lets a skip path reach the cache through a link to the Library folder.
  ASSERT_EQ(::symlink(lib.c_str(), (home / "lib-link").c_str()), 0);
  struct Spelling {
    std::string text;
    bool skips;
  };
  const Spelling spellings[] = {
      {lib + "/Caches/com.acme.App/../com.acme.App", true},
      {lib + "/Logs/../Caches/com.acme.App/", true},
      {"~/Library/Caches/com.acme.App", true},
      {"Library/Caches/com.acme.App", true},
      {home / "lib-link/Caches/com.acme.App", true},
      {home / "elsewhere/../Library/Caches/com.acme.App/.", true},
      {lib + "/Caches/com.acme.app", false},  // another name on this volume: names nothing
      {lib + "/Caches/nothing/../com.acme.App", false},  // the system finds no "nothing"
      {lib + "/Caches", false},
  };
  // Each spelling is added to the reset options, which already skip Logs, so a spelling that
  // matches leaves the plan empty.
  for (const auto& spelling : spellings) {
    UninstallOptions unticked = reset;
    unticked.skip_paths.push_back(spelling.text);
    auto left = plan(unticked);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->items.empty(), spelling.skips) << spelling.text;
  }

  // Skipping the bundle by its canonical path leaves the two Library items.
  UninstallOptions skip_app;
  skip_app.skip_paths = {real_app()};
  EXPECT_EQ(plan(skip_app)->items.size(), 2u);

  // A home folder that cannot be made canonical leaves only the application itself.
  auto nowhere = plan_leftovers(home / "gone", app_folders(home.path()), app, {}, {}, false);
  ASSERT_TRUE(nowhere);
  EXPECT_EQ(nowhere->items.size(), 1u);
}

TEST(PlanClaims, ClaimedByALongerInstalledIdentifier) {
  // com.acme.app equals the lower-cased id and is skipped. com.acme.apple never matches these
  // stems.
  InstalledIdSets ids;
  for (auto id : {"com.acme.app", "com.acme.app.sync", "com.acme.apple"}) add_installed_id(ids, id);
  // Comparison is lower-cased, so com.acme.app.sync claims both .sync.cache and .Sync.
  EXPECT_TRUE(claimed_by_other_app("com.acme.App.sync.cache", "com.acme.App", ids));
  EXPECT_TRUE(claimed_by_other_app("com.acme.App.Sync", "com.acme.App", ids));
  EXPECT_FALSE(claimed_by_other_app("com.acme.App.helper", "com.acme.App", ids));
  // The character after com.acme.app.sync here is "e", not a dot, so it is not claimed.
  EXPECT_FALSE(claimed_by_other_app("com.acme.App.syncer", "com.acme.App", ids));
  // The id itself is shorter than every longer identifier, so none of them claims it.
  EXPECT_FALSE(claimed_by_other_app("com.acme.App", "com.acme.App", ids));
}

TEST_F(PlanFixture, PreviewReportThroughTheEngineCall) {
  testing::make_dirs(lib + "/Caches/com.acme.App");
  // The preview flag builds the plan through the engine call without moving anything. The items
  // are the bundle and the cache.
  auto report = uninstall_app_default(app, true);
  ASSERT_TRUE(report);
  Json json = to_json(*report);
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  // The key order of the JSON answer is compared as well as its set.
  EXPECT_EQ(keys, (std::vector<std::string>{"dry_run", "keep_app", "app_running", "app", "items", "total_bytes",
                                            "trashed", "errors", "extras", "dock_removed", "login_item_removed",
                                            "error_reasons", "dock_restart_failed", "left_out", "apps_not_read"}));
  EXPECT_EQ(json["items"].size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(lib + "/Caches/com.acme.App"));
  EXPECT_TRUE(std::filesystem::exists(app));
}

// A leftover whose insides could not all be read (a folder in it that cannot be listed, one
// whose entries cannot be looked at) is planned, marked, and never ticked: its size counts
// only what was read. The ones read whole keep their tick; the mark reaches the answer.
TEST_F(PlanFixture, ALeftoverNotReadWholeIsMarkedAndNeverTicked) {
  testing::write_file(lib + "/Application Support/com.acme.App/shut/data.db", std::string(8192, 'x'));
  testing::write_file(lib + "/Application Support/com.acme.App/open.txt", "read");
  testing::write_file(lib + "/Caches/com.acme.App/cache.bin", std::string(8192, 'x'));
  testing::write_file(lib + "/Logs/com.acme.App/blind/x.log", "log");
  const std::string real_lib = *canonical_path(lib);
  struct Case {
    // Paths are spelled under the resolved Library, which is the spelling the hook is compared
    // against.
    std::string refused;  // path under the real Library the hook refuses
    reads::Read read;
    std::string unread_item;  // the leftover it leaves marked, "" for none
  };
  const Case cases[] = {
      {"", reads::Read::list, ""},
      {"Application Support/com.acme.App/shut", reads::Read::list, "Application Support/com.acme.App"},
      {"Logs/com.acme.App/blind/x.log", reads::Read::look_up, "Logs/com.acme.App"},
  };
  for (const auto& c : cases) {
    // The hook fails exactly one kind of read on one path with EACCES and lets every other read
    // through. An empty path refuses nothing.
    struct Refuse : reads::ReadHook {
      std::string path;
      reads::Read read{};
      int on_read(reads::Read r, const std::string& p) override { return p == path && r == read ? EACCES : 0; }
    } hook;
    hook.path = c.refused.empty() ? std::string() : real_lib + "/" + c.refused;
    hook.read = c.read;
    reads::set_read_hook_for_tests(&hook);
    auto p = plan();
    // The hook is cleared right after the call, so the checks below read normally.
    reads::set_read_hook_for_tests(nullptr);
    ASSERT_TRUE(p) << c.refused << ": " << to_api_error(p.error()).message;
    std::map<std::string, const LeftoverItem*> by_rel;
    for (const auto& item : p->items)
      if (item.path.starts_with(lib + "/")) by_rel[item.path.substr(lib.size() + 1)] = &item;
    for (const char* rel : {"Application Support/com.acme.App", "Caches/com.acme.App", "Logs/com.acme.App"}) {
      ASSERT_TRUE(by_rel.count(rel)) << c.refused << " lost " << rel;
      const LeftoverItem& item = *by_rel[rel];
      const bool unread = c.unread_item == rel;
      EXPECT_EQ(item.size_unread, unread) << c.refused << " / " << rel;
      // Healthy, every one of these comes ticked: the mark is what takes the tick away.
      EXPECT_EQ(item.default_selected, !unread) << c.refused << " / " << rel;
      // The mark reaches the JSON answer through to_json.
      EXPECT_EQ(to_json(item)["size_unread"], unread) << rel;
    }
  }
}

TEST_F(PlanFixture, DataOfAnAppInstalledAsALinkIsNeverPlannedForAnother) {
  testing::TempDir elsewhere;
  // The helper bundle lives outside Applications and is installed there only as a link.
  std::string sync = make_bundle(elsewhere / "Sync.app", {{"CFBundleIdentifier", "com.acme.App.sync"}});
  ASSERT_EQ(::symlink(sync.c_str(), (root / "Applications/Sync.app").c_str()), 0);
  testing::make_dirs(lib + "/Caches/com.acme.App.sync");
  testing::make_dirs(lib + "/Caches/com.acme.App.other");
  // No identifier sets are passed to the engine call, yet Caches/com.acme.App.sync stays unplanned
  // while com.acme.App.other is planned.
  auto report = uninstall_app_default(app, true);
  ASSERT_TRUE(report);
  EXPECT_EQ(rows(report->plan), (std::vector<std::string>{real_app() + " | Aplicativo",
                                                         "~L/Caches/com.acme.App.other | Cache (auxiliar)"}));
}

// The application's own launch agent names an identifier that no bundle has: it and what is
// named after it are this application's, while those of an installed helper application
// stay with that application.
TEST_F(PlanFixture, TheApplicationsOwnLaunchAgentIsPlanned) {
  // Sync.app installs com.acme.App.sync, so the sync agent and sync cache belong to it.
  make_bundle(root / "Applications/Sync.app", {{"CFBundleIdentifier", "com.acme.App.sync"}});
  for (const char* rel : {"LaunchAgents/com.acme.App.helper.plist", "LaunchAgents/com.acme.App.sync.plist"})
    testing::write_file(lib + "/" + rel, "<plist/>");
  testing::make_dirs(lib + "/Caches/com.acme.App.helper");
  testing::make_dirs(lib + "/Caches/com.acme.App.sync");
  auto report = uninstall_app_default(app, true);
  ASSERT_TRUE(report);
  // The helper's cache and launch agent are planned; the sync entries are absent.
  EXPECT_EQ(rows(report->plan), (std::vector<std::string>{real_app() + " | Aplicativo",
                                                         "~L/Caches/com.acme.App.helper | Cache (auxiliar)",
                                                         "~L/LaunchAgents/com.acme.App.helper.plist | Agente de inicialização"}));
}

TEST(PlanRunning, ExecutableInsideTheBundleByGivenOrCanonicalPath) {
  testing::TempDir dir;
  testing::make_dirs(dir / "Foo.app/Contents/MacOS");
  std::string real = *canonical_path(dir / "Foo.app");
  // A process entry is a name and an executable path separated by a NUL character.
  auto proc = [](const std::string& exe) { return std::string("Foo") + '\0' + exe; };
  EXPECT_TRUE(app_is_running(dir / "Foo.app", {proc(real + "/Contents/MacOS/Foo")}));
  EXPECT_TRUE(app_is_running(dir / "Foo.app/", {proc(real + "/Contents/MacOS/Foo")}));
  // An executable under Contents/Helpers does not count as the application running.
  EXPECT_FALSE(app_is_running(dir / "Foo.app", {proc(real + "/Contents/Helpers/x")}));
}

}  // namespace
}  // namespace nimbra
