// The application context: identity, the one window, the content-security policy, what the
// page may call of the shell, the self-update endpoint and key, and the embedded interface
// files. Built from constants; nothing is read from disk.
//
//   AppContext ctx = build_app_context();
//   if (auto page = find_asset("/index.html")) serve(*page, entry_page_policy(ctx));
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra {

struct WindowConfig {
  std::string label;
  std::string url;  // entry page of the embedded assets
  std::string title;
  bool title_hidden = true;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  bool resizable = true, minimizable = true, maximizable = true, closable = true;
  bool decorated = true, shadow = true, visible = true, focused = true;
  bool centered = false, transparent = false, fullscreen = false, always_on_top = false;
  bool devtools = false;
};

// What the page may call of the shell, beside every command of the dispatcher.
struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  bool local_only = true;
  std::vector<std::string> shell_commands;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string public_key;  // minisign public key file, base64 of its two lines
};

struct PackageInfo {
  std::string name, version, authors, description;
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  PackageInfo package;
  std::vector<WindowConfig> windows;
  std::string content_security_policy;
  Capability capability;
  UpdaterConfig updater;
  std::string dev_url;
  std::string default_icon_rgba;  // 32 x 32 RGBA
};

AppContext build_app_context();

// The decoded file at a URL path ("/index.html"), compared byte for byte; nothing for a miss.
std::optional<std::string> find_asset(std::string_view key);
// Every URL path of the table.
std::vector<std::string> asset_keys();
// By the key's extension ("application/octet-stream" when unknown).
std::string_view asset_content_type(std::string_view key);
// The policy served with the entry page: the configured one plus a script-src with the own
// origin and the digest of every script asset.
std::string entry_page_policy(const AppContext& ctx);
// The shell's built-in icon of the menu-bar item (PNG).
std::string tray_icon_png();

}  // namespace nimbra
