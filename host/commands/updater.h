// Self-update: the update found by a check and waiting to be installed, the settings the
// run step gives the update commands (endpoint, public key, running version, the bundle to
// replace, how to restart), and the two steps: check the manifest, then download, verify,
// unpack beside the bundle, swap and restart.
//
//   UpdaterSettings s = ...; static PendingUpdate pending; set_updater(pending, s);
//   auto found = check_for_update(s);                 // Result<optional<Release>, text>
//   auto exe = install_update(s, **found);            // the new bundle's executable
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "host/commands/updater_manifest.h"

namespace nimbra::host {

struct PendingUpdate {
  std::mutex mutex;
  std::optional<Release> update;  // the release the last check found
};

struct UpdaterSettings {
  std::string endpoint;         // HTTPS address of the manifest
  std::string public_key;       // the minisign public key (the key file's text, or its base64)
  std::string current_version;  // of the running application
  std::string target;           // this system in the manifest's platforms ("linux-x86_64")
  std::string ca_file;          // certificate authority to trust instead of the system's (test builds only)
  std::string bundle;           // the installed application bundle; empty when the program runs from elsewhere
  std::string executable;       // the program inside the bundle ("Contents/MacOS/nimbra-pro")
  // Starts `executable` in place of this process; answers only the reason it could not.
  std::function<std::string(const std::string& executable)> restart;
};

// The run step hands the update commands their settings and the shared state, before any
// call can arrive. Tests call it again with their own.
void set_updater(PendingUpdate& pending, UpdaterSettings settings);
// What set_updater stored; the state is null before it was called.
PendingUpdate* updater_pending();
UpdaterSettings updater_settings();

// This system as the manifest names it: operating system and architecture joined by a
// hyphen ("darwin-aarch64", "linux-x86_64").
std::string update_target();

// The bundle holding `executable` ("/Applications/Nimbra Pro.app" for
// ".../Nimbra Pro.app/Contents/MacOS/nimbra-pro") and the program's path inside it.
struct BundleLocation {
  std::string bundle;
  std::string executable;
};
std::optional<BundleLocation> bundle_of_executable(std::string_view executable);

// Fetches the manifest (20 s limit) and answers the newer release it offers, or nothing.
Result<std::optional<Release>, std::string> check_for_update(const UpdaterSettings& settings);

// Downloads the release, verifies it against the public key, unpacks it beside the bundle
// and swaps it in; answers the new bundle's executable. On any failure the installed bundle
// is untouched and nothing is left beside it; a download that fails the check is never
// unpacked.
Result<std::string, std::string> install_update(const UpdaterSettings& settings, const Release& release);

}  // namespace nimbra::host
