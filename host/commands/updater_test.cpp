// The two update commands through the dispatcher, against an HTTPS server on 127.0.0.1 with
// a test certificate authority, with archives signed by Debian's minisign.
#include "host/commands/updater.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <unistd.h>

#include "base/testing/fixture.h"
#include "host/commands/test_call.h"
#include "host/commands/updater_http.h"
#include "host/commands/testing/https_server.h"
#include "host/commands/testing/update_fixtures.h"

namespace nimbra::host {
namespace {

using testing::base64_encode;
using testing::make_tar_gz;
using testing::minisign_sign;
using testing::read_file;
using testing::TarEntry;
using testing::TempDir;
using testing::TestHttpsServer;
using testing::update_fixture;

// Every entry of a test archive lies under this folder name, which is also the installed bundle's
// name.
const std::string kApp = "Nimbra Pro.app/";
const std::string kManifestPath = "/updates/latest.json";
const std::string kArchivePath = "/downloads/nimbra-pro.tar.gz";

// Resolves the temporary folder so that the bundle path the tests expect has no symbolic links in
// it. When realpath fails, the path comes back unchanged.
std::string canonical(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? buf : path;
}

// Sorted, so lists can be compared with ==; "." and ".." are left out, and a folder that cannot be
// opened gives an empty list.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> out;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.emplace_back(e->d_name);
    ::closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Each entry is a name, a kind ('d' folder, 'f' file, 'l' link), its content or link target, and
// optionally a mode. The link "current" points at notes.txt, so reading it through the link gives
// "0.3.0".
std::vector<TarEntry> new_bundle() {
  return {{kApp, 'd', "", 0755},
          {kApp + "Contents/MacOS/nimbra-pro", 'f', "new program", 0755},
          {kApp + "Contents/Resources/notes.txt", 'f', "0.3.0"},
          {kApp + "Contents/Resources/current", 'l', "notes.txt"}};
}

// A fake installed application beside nothing else, the server, and the shared state.
class UpdateRig {
 public:
  // Builds an installed bundle whose program says "old program", plus a file that the new bundle
  // lacks, so an install can be shown to replace the folder rather than merge into it.
  UpdateRig() {
    apps_ = canonical(tmp_.path()) + "/Applications";
    bundle_ = apps_ + "/Nimbra Pro.app";
    testing::make_dirs(bundle_ + "/Contents/MacOS");
    testing::write_file(bundle_ + "/Contents/MacOS/nimbra-pro", "old program");
    testing::write_file(bundle_ + "/Contents/old-only.txt", "gone after the update");
    apply(settings());
  }
  // Sets the shared state with empty settings when the rig ends, so the next test starts from
  // none.
  ~UpdateRig() { set_updater(pending_, {}); }

  // Points the updater at this rig's server, key, authority and bundle. The restart callback only
  // records the program it was given and returns an empty text.
  UpdaterSettings settings() {
    UpdaterSettings s;
    s.endpoint = server.url(kManifestPath);
    s.public_key = base64_encode(read_file(update_fixture("test.pub")));
    s.current_version = "0.2.2";
    s.target = "linux-x86_64";
    s.ca_file = update_fixture("ca.pem");
    s.bundle = bundle_;
    s.executable = "Contents/MacOS/nimbra-pro";
    s.restart = [this](const std::string& program) {
      restarts.push_back(program);
      return std::string();
    };
    return s;
  }
  void apply(UpdaterSettings s) { set_updater(pending_, std::move(s)); }

  // Serves a manifest offering `version` with the archive and signature given.
  void publish(const std::string& version, const std::string& archive, const std::string& signature) {
    server.set(kArchivePath, 200, archive);
    Json doc = {{"version", version},
                {"notes", "Fixes"},
                {"pub_date", "2026-12-01T10:00:00Z"},
                {"platforms",
                 {{"darwin-aarch64", {{"url", "https://updates.invalid/mac.tar.gz"}, {"signature", "x"}}},
                  {"linux-x86_64", {{"url", server.url(kArchivePath)}, {"signature", base64_encode(signature)}}}}}};
    server.set(kManifestPath, 200, to_json_text(doc));
  }
  // Always offers version 0.3.0, newer than the running 0.2.2, signed over the exact archive bytes
  // being served.
  void publish_signed(const std::vector<TarEntry>& entries, const std::string& key = "test", bool legacy = false) {
    std::string archive = make_tar_gz(entries);
    publish("0.3.0", archive, minisign_sign(archive, key, legacy));
  }

  // Reads the pending release under its mutex.
  bool has_pending() {
    std::lock_guard lock(pending_.mutex);
    return pending_.update.has_value();
  }
  // Beyond the old file contents, nothing else may have appeared beside the bundle, such as a
  // staging folder left by a failed install.
  bool old_bundle_intact() {
    return read_file(bundle_ + "/Contents/MacOS/nimbra-pro") == "old program" &&
           read_file(bundle_ + "/Contents/old-only.txt") == "gone after the update" &&
           names_in(apps_) == std::vector<std::string>{"Nimbra Pro.app"};
  }

  TestHttpsServer server{update_fixture("server.pem"), update_fixture("server.key")};
  std::vector<std::string> restarts;
  const std::string& bundle() const { return bundle_; }
  const std::string& apps() const { return apps_; }
  std::string outside() const { return canonical(tmp_.path()); }

 private:
  TempDir tmp_;
  std::string apps_, bundle_;
  PendingUpdate pending_;
};

// A body asked for a file goes there as it arrives and is not kept in memory; the size
// cap holds the same way.
TEST(HttpsGet, BodyToAFileAndItsCap) {
  // A 3 MiB body is sent three times: with no cap, with a cap equal to its size, which passes, and
  // with a cap one byte smaller, which must fail.
  TestHttpsServer server{update_fixture("server.pem"), update_fixture("server.key")};
  const std::string body(3 << 20, 'b');
  server.set("/whole", 200, body);
  struct Case {
    const char* path;
    std::size_t max_bytes;
    bool ok;
  };
  for (const Case& c : {Case{"/whole", 0, true}, Case{"/whole", body.size(), true}, Case{"/whole", body.size() - 1, false}}) {
    TempDir dir;
    // O_EXCL needs a new file, so only what https_get writes can end up in it.
    const int fd = ::open((dir / "body").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    HttpsRequest request;
    request.url = server.url(c.path);
    request.ca_file = update_fixture("ca.pem");
    request.max_bytes = c.max_bytes;
    request.body_fd = fd;
    auto answer = https_get(request);
    ::close(fd);
    const std::string name = std::string(c.path) + " cap " + std::to_string(c.max_bytes);
    ASSERT_EQ(answer.ok(), c.ok) << name << ": " << (answer ? "" : answer.error());
    const std::string stored = read_file(dir / "body");
    if (c.ok) {
      EXPECT_EQ(answer->status, 200) << name;
      EXPECT_EQ(answer->body, "") << name;
      EXPECT_EQ(stored, body) << name;
    } else {
      // A refused body may leave a part of it in the file, but never more bytes than the cap.
      EXPECT_LE(stored.size(), c.max_bytes) << name;
    }
  }
}

// Each case gets a new rig and dispatcher, and the check must fetch only the manifest, never the
// archive.
TEST(AppUpdateCheck, AnswersByVersion) {
  struct Case {
    const char* name;
    const char* version;
    const char* answer;
  } cases[] = {
      {"newer", "0.3.0", R"({"version":"0.3.0","current_version":"0.2.2","notes":"Fixes","date":"2026-12-01T10:00:00Z"})"},
      {"same", "0.2.2", "null"},
      {"older", "0.1.9", "null"},
      {"pre-release of the running one", "0.2.2-rc.1", "null"},
  };
  for (const Case& c : cases) {
    UpdateRig rig;
    Dispatcher d({});
    rig.publish(c.version, "archive", "sig");
    CallResult r = call(d, "app_update_check");
    EXPECT_TRUE(r.ok) << c.name << " " << r.json;
    EXPECT_EQ(r.json, c.answer) << c.name;
    // A release is kept as pending only when the answer offers one.
    EXPECT_EQ(rig.has_pending(), std::string(c.answer) != "null") << c.name;
    auto seen = rig.server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, kManifestPath);
  }
}

// Each stage changes the server or the settings before they are applied, and the answer must be a
// JSON string that starts with the expected text.
TEST(AppUpdateCheck, FailuresArePlainTexts) {
  struct Case {
    const char* name;
    std::function<void(UpdateRig&, UpdaterSettings&)> stage;
    std::string error_start;  // "%s" stands for the server's address
  } cases[] = {
      {"manifest without this system",
       [](UpdateRig& rig, UpdaterSettings&) {
         rig.server.set(kManifestPath, 200, R"({"version":"0.3.0","platforms":{"darwin-aarch64":{"url":"https://x/y","signature":"s"}}})");
       },
       "the update manifest has no entry for this system (linux-x86_64)"},
      {"plain-HTTP endpoint",
       [](UpdateRig& rig, UpdaterSettings& s) {
         rig.publish("0.3.0", "a", "s");
         s.endpoint = "http://127.0.0.1:" + std::to_string(rig.server.port()) + kManifestPath;
       },
       "the update endpoint must use HTTPS: http://127.0.0.1:"},
      {"plain-HTTP archive",
       [](UpdateRig& rig, UpdaterSettings&) {
         rig.server.set(kManifestPath, 200, R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":"http://127.0.0.1/a.tar.gz","signature":"s"}}})");
       },
       "the update's download address is not HTTPS: http://127.0.0.1/a.tar.gz"},
      {"server error", [](UpdateRig& rig, UpdaterSettings&) { rig.server.set(kManifestPath, 500, "oops"); },
       "Update check failed with status: 500"},
      {"not found", [](UpdateRig&, UpdaterSettings&) {}, "Update check failed with status: 404"},
      {"not JSON", [](UpdateRig& rig, UpdaterSettings&) { rig.server.set(kManifestPath, 200, "<html>"); },
       "the update manifest is not valid JSON"},
      {"certificate of another authority",
       [](UpdateRig& rig, UpdaterSettings& s) {
         rig.publish("0.3.0", "a", "s");
         // The server's certificate is from the fixture authority, so checking it against another
         // authority refuses it, and the error names the request.
         s.ca_file = update_fixture("other-ca.pem");
       },
       "request to https://127.0.0.1:"},
      {"nothing listening",
       [](UpdateRig&, UpdaterSettings& s) { s.endpoint = "https://127.0.0.1:1/updates/latest.json"; },
       "request to https://127.0.0.1:1/updates/latest.json failed: "},
  };
  for (const Case& c : cases) {
    UpdateRig rig;
    UpdaterSettings s = rig.settings();
    c.stage(rig, s);
    rig.apply(s);
    Dispatcher d({});
    CallResult r = call(d, "app_update_check");
    EXPECT_FALSE(r.ok) << c.name;
    auto text = parse_json(r.json);
    ASSERT_TRUE(text && text->is_string()) << c.name << " " << r.json;
    EXPECT_EQ(text->get<std::string>().rfind(c.error_start, 0), 0u) << c.name << ": " << r.json;
    EXPECT_FALSE(rig.has_pending()) << c.name;
  }
}

// The shared state follows the outcome of each check; a failed check keeps an earlier find.
TEST(AppUpdateCheck, PendingUpdateFollowsTheChecks) {
  // One dispatcher across three checks: a newer release sets the pending one, a 503 fails but
  // keeps it, and a manifest that offers the running version clears it.
  UpdateRig rig;
  Dispatcher d({});
  rig.publish("0.3.0", "a", "s");
  EXPECT_EQ(call(d, "app_update_check").ok, true);
  EXPECT_TRUE(rig.has_pending());
  rig.server.set(kManifestPath, 503, "busy");
  EXPECT_FALSE(call(d, "app_update_check").ok);
  EXPECT_TRUE(rig.has_pending());
  rig.publish("0.2.2", "a", "s");
  CallResult none = call(d, "app_update_check");
  EXPECT_EQ(none.json, "null");
  EXPECT_FALSE(rig.has_pending());
}

TEST(AppUpdateInstall, ReplacesTheBundleAndAsksForTheRestart) {
  // Both signature forms must install.
  for (bool legacy : {false, true}) {
    UpdateRig rig;
    Dispatcher d({});
    rig.publish_signed(new_bundle(), "test", legacy);
    ASSERT_TRUE(call(d, "app_update_check").ok);
    CallResult r = call(d, "app_update_install");
    ASSERT_TRUE(r.ok) << r.json;
    EXPECT_EQ(r.json, "null");  // the stand-in restart returned; a real one never does
    // The restart gets the bundle path joined with the settings' executable path.
    EXPECT_EQ(rig.restarts, std::vector<std::string>{rig.bundle() + "/Contents/MacOS/nimbra-pro"});
    EXPECT_EQ(read_file(rig.bundle() + "/Contents/MacOS/nimbra-pro"), "new program");
    EXPECT_EQ(read_file(rig.bundle() + "/Contents/Resources/current"), "0.3.0");
    struct stat st;
    // The file only the old bundle had must be gone, which shows the bundle was replaced as a
    // whole.
    EXPECT_NE(::lstat((rig.bundle() + "/Contents/old-only.txt").c_str(), &st), 0);
    ASSERT_EQ(::stat(rig.bundle().c_str(), &st), 0);
    // The bundle folder takes its 0755 mode from the archive's folder entry.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(names_in(rig.apps()), std::vector<std::string>{"Nimbra Pro.app"});  // nothing left beside it
    EXPECT_FALSE(rig.has_pending());

    auto seen = rig.server.requests();
    // The check fetched the manifest and the install then fetched the archive, sending an Accept
    // of application/octet-stream.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].path, kArchivePath);
    EXPECT_EQ(seen[1].accept, "application/octet-stream");
  }
}

// A killed install leaves its hidden staging folder beside the bundle; the next install
// removes those of this application only, and follows no link to do it.
TEST(AppUpdateInstall, RemovesStagingFoldersAKilledInstallLeft) {
  UpdateRig rig;
  Dispatcher d({});
  const std::string elsewhere = rig.outside() + "/elsewhere";
  testing::write_file(elsewhere + "/keep.txt", "not ours");
  // Two stale folders whose names start with ".Nimbra Pro.app.update-", each holding a
  // half-written bundle and a download.
  for (const char* stale : {".Nimbra Pro.app.update-Ab12Cd", ".Nimbra Pro.app.update-Xy34Zw-old"}) {
    testing::write_file(rig.apps() + "/" + stale + "/Contents/MacOS/nimbra-pro", "half an update");
    testing::write_file(rig.apps() + "/" + stale + "/download", std::string(1 << 16, 'x'));
  }
  // Each of these must survive: a link with a matching name, another application's staging folder,
  // a name that continues past "update" without the dash, and one without the leading dot.
  const std::vector<std::string> others = {".Nimbra Pro.app.update-link", ".Other.app.update-Ab12Cd",
                                           ".Nimbra Pro.app.updates", "Nimbra Pro.app.update-Ab12Cd"};
  // The link points outside the Applications folder, to a file that must still be there after the
  // install.
  ASSERT_EQ(::symlink(elsewhere.c_str(), (rig.apps() + "/" + others[0]).c_str()), 0);
  for (std::size_t i = 1; i < others.size(); ++i) testing::write_file(rig.apps() + "/" + others[i] + "/keep.txt", "x");

  rig.publish_signed(new_bundle());
  ASSERT_TRUE(call(d, "app_update_check").ok);
  CallResult r = call(d, "app_update_install");
  ASSERT_TRUE(r.ok) << r.json;
  EXPECT_EQ(read_file(rig.bundle() + "/Contents/MacOS/nimbra-pro"), "new program");
  std::vector<std::string> expected = others;
  expected.push_back("Nimbra Pro.app");
  std::sort(expected.begin(), expected.end());
  // Only the two stale folders are gone; every other name and the new bundle remain.
  EXPECT_EQ(names_in(rig.apps()), expected);
  EXPECT_EQ(read_file(elsewhere + "/keep.txt"), "not ours");
}

TEST(AppUpdateInstall, FailuresLeaveTheInstalledBundleWhole) {
  // `escaping` names a file above the bundle, `link_out` plants a file through a link that leads
  // out of it, and `no_program` has no executable.
  std::string good = make_tar_gz(new_bundle());
  std::vector<TarEntry> escaping = new_bundle();
  escaping.push_back({kApp + "../evil.txt", 'f', "outside"});
  std::vector<TarEntry> link_out = new_bundle();
  link_out.push_back({kApp + "Contents/escape", 'l', "../../evil-dir"});
  link_out.push_back({kApp + "Contents/escape/planted.txt", 'f', "outside"});
  std::vector<TarEntry> no_program = {{kApp + "Contents/Resources/notes.txt", 'f', "0.3.0"}};

  struct Case {
    const char* name;
    std::function<void(UpdateRig&)> stage;
    std::string error_start;
  } cases[] = {
      {"bad signature",
       [&](UpdateRig& rig) { rig.publish("0.3.0", good, minisign_sign(good + "changed", "test")); },
       "the update's signature does not match its contents"},
      {"wrong key", [&](UpdateRig& rig) { rig.publish_signed(new_bundle(), "other"); }, "the update was signed with key "},
      {"truncated download",
       [&](UpdateRig& rig) {
         rig.publish("0.3.0", good, minisign_sign(good, "test"));
         TestHttpsServer::Reply cut;
         cut.body = good;
         // The server stops sending after half the archive, so the download ends cut off.
         cut.cut_after = good.size() / 2;
         rig.server.set(kArchivePath, cut);
       },
       "request to https://127.0.0.1:"},
      {"download not found",
       [&](UpdateRig& rig) {
         rig.publish("0.3.0", good, minisign_sign(good, "test"));
         rig.server.set(kArchivePath, 404, "missing");
       },
       "Download request failed with status: 404"},
      {"download server error",
       [&](UpdateRig& rig) {
         rig.publish("0.3.0", good, minisign_sign(good, "test"));
         rig.server.set(kArchivePath, 500, "oops");
       },
       "Download request failed with status: 500"},
      {"redirect to plain HTTP",
       [&](UpdateRig& rig) {
         rig.publish("0.3.0", good, minisign_sign(good, "test"));
         TestHttpsServer::Reply redirect;
         redirect.status = 302;
         // The archive address redirects to plain HTTP, which the request must refuse.
         redirect.headers = {"Location: http://127.0.0.1:" + std::to_string(rig.server.port()) + "/x"};
         rig.server.set(kArchivePath, redirect);
       },
       "request to https://127.0.0.1:"},
      {"signed archive with a ../ entry", [&](UpdateRig& rig) { rig.publish_signed(escaping); },
       "the update archive has an entry outside the application folder: Nimbra Pro.app/../evil.txt"},
      {"signed archive with a link leaving the bundle", [&](UpdateRig& rig) { rig.publish_signed(link_out); },
       "the update archive has an entry outside the application folder: Nimbra Pro.app/Contents/escape -> ../../evil-dir"},
      {"escaping archive with a bad signature",
       [&](UpdateRig& rig) {
         std::string bytes = make_tar_gz(escaping);
         // The escaping archive comes with a signature made over other bytes. The expected error
         // is the signature one, so the signature fails before any archive entry is read.
         rig.publish("0.3.0", bytes, minisign_sign(good, "test"));
       },
       "the update's signature does not match its contents"},
      {"archive without the program", [&](UpdateRig& rig) { rig.publish_signed(no_program); },
       "the update does not contain Contents/MacOS/nimbra-pro"},
      {"not an archive",
       [&](UpdateRig& rig) { rig.publish("0.3.0", "plain text", minisign_sign("plain text", "test")); },
       "the update archive cannot be read: "},
  };
  for (const Case& c : cases) {
    UpdateRig rig;
    Dispatcher d({});
    c.stage(rig);
    ASSERT_TRUE(call(d, "app_update_check").ok) << c.name;
    CallResult r = call(d, "app_update_install");
    EXPECT_FALSE(r.ok) << c.name;
    auto text = parse_json(r.json);
    ASSERT_TRUE(text && text->is_string()) << c.name << " " << r.json;
    EXPECT_EQ(text->get<std::string>().rfind(c.error_start, 0), 0u) << c.name << ": " << r.json;
    // Whatever the failure, the old bundle is whole and nothing is left beside it.
    EXPECT_TRUE(rig.old_bundle_intact()) << c.name;
    // Nothing was written above Applications either, including through the archive's ../ entry or
    // link.
    EXPECT_EQ(names_in(rig.outside()), std::vector<std::string>{"Applications"}) << c.name;
    EXPECT_TRUE(rig.restarts.empty()) << c.name;
    // The release was dropped: trying again needs a new check.
    EXPECT_EQ(call(d, "app_update_install").json, R"("no pending update")") << c.name;
  }
}

TEST(AppUpdateInstall, NeedsAFoundUpdateAndABundle) {
  UpdateRig rig;
  Dispatcher d({});
  // Before any check there is nothing to install.
  EXPECT_EQ(call(d, "app_update_install").json, R"("no pending update")");

  UpdaterSettings s = rig.settings();
  // With no bundle in the settings the check still finds the release, but the install refuses and
  // leaves the installed bundle as it was.
  s.bundle.clear();
  rig.apply(s);
  rig.publish_signed(new_bundle());
  ASSERT_TRUE(call(d, "app_update_check").ok);
  CallResult r = call(d, "app_update_install");
  EXPECT_EQ(r.json, R"("this copy of Nimbra Pro does not run from an application bundle, so it cannot replace itself")");
  EXPECT_TRUE(rig.old_bundle_intact());
}

TEST(Updater, BundleOfTheRunningProgram) {
  // An absolute path inside an ".app" folder's Contents/MacOS splits into the bundle and the
  // program's path inside it.
  auto mac = bundle_of_executable("/Applications/Nimbra Pro.app/Contents/MacOS/nimbra-pro");
  ASSERT_TRUE(mac);
  EXPECT_EQ(mac->bundle, "/Applications/Nimbra Pro.app");
  EXPECT_EQ(mac->executable, "Contents/MacOS/nimbra-pro");
  // Refused: a program outside any bundle, one at the bundle's top, a Contents/MacOS not under an
  // ".app" folder, a relative path, an empty path, and a path with "..".
  for (const char* elsewhere : {"/work/build/host/nimbra-pro", "/Applications/Nimbra Pro.app/nimbra-pro",
                                "/x/Contents/MacOS/nimbra-pro", "relative.app/Contents/MacOS/n", "",
                                "/a/../b.app/Contents/MacOS/n"})
    EXPECT_FALSE(bundle_of_executable(elsewhere)) << elsewhere;
#if defined(__linux__) && defined(__x86_64__)
  // Checked only on a Linux x86-64 build.
  EXPECT_EQ(update_target(), "linux-x86_64");
#endif
}

}  // namespace
}  // namespace nimbra::host
