// State shared by the GTK files of the desktop shell. Only platform/linux/desktop/ sees it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/desktop.h"
#include "platform/single_instance.h"

namespace nimbra::platform::gui {

struct Shell {
  DesktopOptions options;
  DesktopHandlers handlers;
  std::unique_ptr<SingleInstance> instance;
  GtkWindow* main_window = nullptr;
  WebKitWebContext* context = nullptr;
  WebKitSettings* settings = nullptr;
  std::vector<WebKitWebView*> views;  // every live view, for events
  std::thread::id main_thread;
  std::atomic<bool> loop_running{false};
  int windows = 0;  // toplevel windows alive; the loop ends with the last
  bool quit_requested = false;
  int exit_code = 0;
};

Shell& shell();

// Web context, scheme, bridge, automation (webview.cpp).
void setup_web_context();
WebKitWebView* create_web_view(bool automation);
void load_entry(WebKitWebView* view);
// Answers a scheme request with `body` (status, type and extra headers as given).
void finish_with_body(WebKitURISchemeRequest* request, guint status, std::string body, const char* content_type,
                      const std::vector<std::pair<const char*, std::string>>& headers);
// The IPC bridge's scheme (bridge.cpp); events queued for every view's page; a view's
// queue dropped when the view goes.
void register_bridge(WebKitWebContext* context);
void queue_event(const std::string& name, const std::string& payload_json);
void forget_view_events(WebKitWebView* view);
// A toplevel window of the application (app.cpp): the loop ends when the last one goes.
GtkWidget* new_app_window();
// Main window around a view (app.cpp); runs the ready handler the first time.
GtkWindow* create_main_window(WebKitWebView* view);
// JSON string literal of a text.
std::string json_quote(const std::string& text);

}  // namespace nimbra::platform::gui
