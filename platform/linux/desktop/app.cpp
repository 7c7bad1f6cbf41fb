// GTK application, main window and main-thread hand-over.
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>

#include <glib-unix.h>

#include "base/system_roots.h"
#include "platform/linux/desktop/internal.h"

namespace nimbra::platform {

namespace gui {

// A single Shell created on first use; every callback and entry point below reads and writes this
// state.
Shell& shell() {
  static Shell s;
  return s;
}

namespace {

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer) {
  auto& s = shell();
  // TRUE keeps GTK from destroying the window; with no handler, or when the handler returns false,
  // the window closes.
  return s.handlers.close_requested && s.handlers.close_requested() ? TRUE : FALSE;
}

// Clears the pointer so that showing, hiding or dragging afterwards does nothing.
void on_main_destroyed(GtkWidget*, gpointer) { shell().main_window = nullptr; }

// The standard window keys. Closing goes through the close request, so a window kept in
// the menu bar hides just as with its close button.
gboolean on_close_key(GtkAccelGroup*, GObject* window, guint, GdkModifierType, gpointer) {
  gtk_window_close(GTK_WINDOW(window));
  return TRUE;
}

gboolean on_quit_key(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer) {
  quit_app(0);
  return TRUE;
}

void add_window_keys(GtkWindow* window) {
  GtkAccelGroup* keys = gtk_accel_group_new();
  gtk_accel_group_connect(keys, GDK_KEY_w, GDK_CONTROL_MASK, GtkAccelFlags(0),
                          g_cclosure_new(G_CALLBACK(on_close_key), nullptr, nullptr));
  gtk_accel_group_connect(keys, GDK_KEY_q, GDK_CONTROL_MASK, GtkAccelFlags(0),
                          g_cclosure_new(G_CALLBACK(on_quit_key), nullptr, nullptr));
  gtk_window_add_accel_group(window, keys);
  // The window holds its own reference to the key group, so ours is dropped here.
  g_object_unref(keys);
}

// Before gtk_main starts, quitting only sets the flag; desktop_run checks it and skips the loop.
void end_loop() {
  if (gtk_main_level() > 0)
    gtk_main_quit();
  else
    shell().quit_requested = true;  // before the loop started: it never does
}

// Ends the loop when the last window is gone; hidden windows count.
void on_window_gone(GtkWidget*, gpointer) {
  // Balances the count taken in new_app_window.
  if (--shell().windows == 0) end_loop();
}

// A later start asked this copy to show itself.
gboolean on_instance_request(gint, GIOCondition, gpointer) {
  auto& s = shell();
  // The reopen handler runs only when take_request reports a pending request.
  if (s.instance->take_request() && s.handlers.reopen) s.handlers.reopen();
  return G_SOURCE_CONTINUE;
}

// The application's name on the session bus, for the desktop's tools. Taken once the
// window exists and never waited for: one copy per user is settled by the instance lock.
void own_bus_name() {
  // The flag means only the first window created claims the name.
  static bool done = false;
  if (done) return;
  done = true;
  g_bus_own_name(G_BUS_TYPE_SESSION, shell().options.app_id.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, nullptr,
                 nullptr, nullptr, nullptr, nullptr);
}

void start_first_window() {
  auto& s = shell();
  // The web context is set up even under automation, before any view exists.
  setup_web_context();
  // Under automation the window comes with the WebDriver session's first browsing context.
  if (s.options.automation) return;
  WebKitWebView* view = create_web_view(false);
  load_entry(view);
  create_main_window(view);
}

// No GPU render node: the DMA-BUF renderer only costs start-up time and memory.
void prefer_plain_rendering() {
  // A value the user already set wins, and setenv with 0 does not overwrite it either.
  if (std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER")) return;
  bool render_node = false;
  if (GDir* dir = g_dir_open(system_path("/dev/dri").c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir))
      if (g_str_has_prefix(name, "renderD")) render_node = true;
    g_dir_close(dir);
  }
  if (!render_node) setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

}  // namespace

// Windows must be made here so the count that ends the loop stays right.
GtkWidget* new_app_window() {
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  ++shell().windows;
  g_signal_connect(win, "destroy", G_CALLBACK(on_window_gone), nullptr);
  return win;
}

GtkWindow* create_main_window(WebKitWebView* view) {
  auto& s = shell();
  const WindowSpec& w = s.options.window;
  GtkWidget* win = new_app_window();
  gtk_window_set_title(GTK_WINDOW(win), w.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(win), w.width, w.height);
  GdkGeometry geometry{};
  geometry.min_width = w.min_width;
  geometry.min_height = w.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(win), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  // The icon is used only if it is exactly 32 by 32 RGBA, which is 4096 bytes with a row of 128
  // bytes.
  if (w.icon_rgba.size() == 32 * 32 * 4) {
    GBytes* bytes = g_bytes_new(w.icon_rgba.data(), w.icon_rgba.size());
    GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4);
    gtk_window_set_icon(GTK_WINDOW(win), icon);
    g_object_unref(icon);
    g_bytes_unref(bytes);
  }
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
  g_signal_connect(win, "delete-event", G_CALLBACK(on_delete), nullptr);
  g_signal_connect(win, "destroy", G_CALLBACK(on_main_destroyed), nullptr);
  add_window_keys(GTK_WINDOW(win));
  // Stored before the ready handler runs, so that handler sees the window.
  s.main_window = GTK_WINDOW(win);
  gtk_widget_show_all(win);
  gtk_window_present(GTK_WINDOW(win));
  if (s.handlers.ready) s.handlers.ready();
  own_bus_name();
  return s.main_window;
}

std::string json_quote(const std::string& text) {
  std::string q = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': q += "\\\""; break;
      case '\\': q += "\\\\"; break;
      case '\n': q += "\\n"; break;
      case '\r': q += "\\r"; break;
      case '\t': q += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          g_snprintf(buf, sizeof buf, "\\u%04x", c);
          q += buf;
        } else {
          q += char(c);
        }
    }
  }
  return q + "\"";
}

}  // namespace gui

using gui::shell;

bool desktop_init(std::string* error) {
  shell().main_thread = std::this_thread::get_id();
  // Returns false when no display can be opened; the main thread is recorded first either way.
  if (!gtk_init_check(nullptr, nullptr)) {
    if (error) *error = "cannot open the display";
    return false;
  }
  return true;
}

int desktop_run(const DesktopOptions& options, DesktopHandlers handlers) {
  auto& s = shell();
  s.main_thread = std::this_thread::get_id();
  s.options = options;
  s.handlers = std::move(handlers);
  // WebDriver's screenshots wait for frames the plain renderer never delivers.
  if (!options.automation) gui::prefer_plain_rendering();
  if (!g_get_prgname()) g_set_prgname("nimbra-pro");

  // handed_over means an earlier copy was asked to show itself, so this one exits with 0. alone
  // runs on without listening for later starts; first watches the listening socket.
  s.instance = std::make_unique<SingleInstance>(g_get_user_runtime_dir(), options.app_id);
  switch (s.instance->role()) {
    case SingleInstance::Role::handed_over:
      return 0;
    case SingleInstance::Role::no_answer:
      g_printerr("%s is already running but does not answer (%s)\n", options.app_name.c_str(),
                 s.instance->problem().c_str());
      return 1;
    case SingleInstance::Role::alone:
      g_printerr("%s: a later start cannot reach this copy (%s)\n", options.app_name.c_str(),
                 s.instance->problem().c_str());
      break;
    case SingleInstance::Role::first:
      g_unix_fd_add(s.instance->listen_fd(), G_IO_IN, gui::on_instance_request, nullptr);
      break;
  }

  // If the first window's setup asks to quit, quit_requested is already set and gtk_main is
  // skipped.
  s.loop_running = true;
  gui::start_first_window();
  if (!s.quit_requested) gtk_main();
  s.loop_running = false;
  return s.exit_code;
}

bool on_main_thread() { return std::this_thread::get_id() == shell().main_thread; }

namespace {
gboolean run_closure(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  // Runs once; GLib then calls free_closure, which deletes the heap copy of the function.
  return G_SOURCE_REMOVE;
}
void free_closure(gpointer data) { delete static_cast<std::function<void()>*>(data); }
}  // namespace

void run_on_main(std::function<void()> fn) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_closure, new std::function<void()>(std::move(fn)),
                             free_closure);
}

bool run_on_main_and_wait(std::function<void()> fn) {
  // On the main thread the function runs directly, since waiting on our own loop would never end.
  if (on_main_thread()) {
    fn();
    return true;
  }
  if (!shell().loop_running) return false;
  // The promise is shared, so it outlives an early return while the queued function is still
  // pending.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  run_on_main([fn = std::move(fn), done] {
    fn();
    done->set_value();
  });
  // The loop may end while we wait; then the change is dropped.
  while (finished.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready)
    if (!shell().loop_running) return false;
  return true;
}

void emit_event(std::string name, std::string payload_json) {
  // An empty payload becomes the JSON literal null.
  if (payload_json.empty()) payload_json = "null";
  run_on_main([name = std::move(name), payload = std::move(payload_json)] { gui::queue_event(name, payload); });
}

void show_main_window() {
  GtkWindow* w = shell().main_window;
  if (!w) return;
  // Deiconify, show and present together bring back a window that was minimized or hidden.
  gtk_window_deiconify(w);
  gtk_widget_show(GTK_WIDGET(w));
  gtk_window_present(w);
}

void hide_main_window() {
  if (GtkWindow* w = shell().main_window) gtk_widget_hide(GTK_WIDGET(w));
}

void quit_app(int code) {
  auto& s = shell();
  s.exit_code = code;
  s.quit_requested = true;
  gui::end_loop();
}

void set_window_theme(const std::optional<std::string>& theme) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  // Read once, before this function first changes the setting, so a later empty theme restores the
  // system's choice.
  static int system_dark = -1;  // the value before the page chose one
  if (system_dark < 0) {
    gboolean dark = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    system_dark = dark ? 1 : 0;
  }
  gboolean dark = theme ? (*theme == "dark") : system_dark == 1;
  g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
}

void start_window_drag() {
  GtkWindow* w = shell().main_window;
  if (!w) return;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // The drag starts at the pointer's current position with button 1; without a pointer there is no
  // drag.
  gtk_window_begin_move_drag(w, 1, x, y, GDK_CURRENT_TIME);
}

}  // namespace nimbra::platform
