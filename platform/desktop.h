// The desktop shell around the system web view: one window with its web view, the private
// scheme that serves the embedded interface, the IPC bridge with promise replies, events to
// the page, the menu-bar item and notifications. The host decides what happens; this seam
// only knows the toolkit. Everything here runs on the main thread unless it says otherwise.
//
//   DesktopHandlers h; h.asset = ...; h.invoke = ...;
//   return desktop_run(options, std::move(h));   // returns when the loop ends
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra::platform {

struct WindowSpec {
  std::string label = "main";
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool devtools = false;
  // 32 x 32 RGBA pixels (4096 bytes); empty for none.
  std::string icon_rgba;
};

// One file answered on the private scheme.
struct WebAsset {
  std::string body;
  std::string content_type;
  std::string content_security_policy;  // empty: no header
};

// Settles one IPC call: ok=true resolves with `json_text`, ok=false rejects with it.
// May be called from any thread, exactly once.
using IpcReply = std::function<void(bool ok, std::string json_text)>;

struct DesktopHandlers {
  // The file for a URL path such as "/index.html"; nothing gives a 404.
  std::function<std::optional<WebAsset>(std::string_view path)> asset;
  // One call of the page: command name and its arguments as JSON text.
  std::function<void(std::string command, std::string args_json, IpcReply reply)> invoke;
  // The user asked to close the main window; true keeps it open (the handler hid it).
  std::function<bool()> close_requested;
  // The application was opened again while running.
  std::function<void()> reopen;
  // Once the loop runs and the main window exists.
  std::function<void()> ready;
};

struct DesktopOptions {
  std::string app_id;         // reverse-DNS identifier
  std::string app_name;
  WindowSpec window;
  std::string scheme;         // private scheme of the embedded assets, e.g. "nimbra"
  std::string entry_path;     // "/index.html"
  std::string start_script;   // runs in the page before its own scripts
  bool automation = false;    // accept a WebDriver session
  // Whether to run the web process in its sandbox (the caller checked it can start). Asked
  // only when the web context is made, so a probe behind it may run until then; none: no.
  std::function<bool()> web_sandbox;
};

// Connects to the display. False (with the reason) when there is none.
bool desktop_init(std::string* error);

// Creates the window and runs the loop; returns the process's exit status.
int desktop_run(const DesktopOptions& options, DesktopHandlers handlers);

// Runs `fn` on the main thread later (any thread may call it).
void run_on_main(std::function<void()> fn);
// Runs `fn` on the main thread and waits for it; runs it at once on the main thread.
// False when the loop is not running, and `fn` was not run.
bool run_on_main_and_wait(std::function<void()> fn);
bool on_main_thread();

// Sends a named event with a JSON payload to the page (any thread; failures are ignored).
void emit_event(std::string name, std::string payload_json);

// Unminimize, show and focus the main window; each step may fail silently.
void show_main_window();
void hide_main_window();
// Ends the loop; desktop_run returns `code`.
void quit_app(int code);
// "light", "dark", or nothing for the system's own appearance.
void set_window_theme(const std::optional<std::string>& theme);
// Starts moving the main window with the pointer, as a drag of its title bar would.
void start_window_drag();

// Menu-bar item ------------------------------------------------------------------------

struct TrayEntry {
  std::string id;  // empty for a separator
  std::string text;
  bool enabled = true;
};

struct TraySpec {
  std::string id;
  std::string tooltip;
  std::string icon_png;       // preferred icon
  std::string fallback_rgba;  // 32 x 32 RGBA, used when the PNG does not decode
  std::vector<TrayEntry> entries;
  std::function<void(const std::string& id)> on_menu_event;
};

// Builds the item with its menu. False (with the reason) when it cannot be made.
bool tray_create(TraySpec spec, std::string* error);
// Changes one menu entry's text; false when there is no such entry.
bool tray_set_text(std::string_view entry_id, const std::string& text);
// Sets the text beside the icon of the item `tray_id`; false when there is no such item.
bool tray_set_title(std::string_view tray_id, const std::string& text);

// Notifications ------------------------------------------------------------------------

// "granted" when the system can show notifications, "denied" otherwise.
std::string notification_permission();
// Posts one notification; false when it could not be shown.
bool post_notification(const std::string& title, const std::string& body);

}  // namespace nimbra::platform
