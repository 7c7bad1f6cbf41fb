// The menu-bar item as an Ayatana AppIndicator (StatusNotifierItem with a D-Bus menu).
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <map>

#include "platform/linux/desktop/internal.h"

namespace nimbra::platform {

namespace {

// Holds the state of the single indicator: its id for tray_set_title, the labelled items by entry
// id for tray_set_text, and the callback that activation forwards to. The transparent less<> lets
// lookups take a string_view without building a string.
struct Tray {
  std::string id;
  AppIndicator* indicator = nullptr;
  std::map<std::string, GtkMenuItem*, std::less<>> items;
  std::function<void(const std::string&)> on_event;
};

// Set only after the indicator exists and never reset in this file, so a second tray_create fails.
Tray* g_tray = nullptr;  // one item for the life of the process

// Each labelled item carries its entry id as object data, and activation hands that id to the
// callback. Separators have neither an id nor a handler.
void on_item_activate(GtkMenuItem* item, gpointer) {
  if (!g_tray || !g_tray->on_event) return;
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "nimbra-id"));
  if (id) g_tray->on_event(id);
}

// Feeds the whole PNG to a loader. The pixbuf belongs to the loader, so it is referenced before
// the loader is released, and the caller owns the result. Empty or undecodable input gives null,
// and the loader is still closed.
GdkPixbuf* decode_png(const std::string& png) {
  if (png.empty()) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf) g_object_ref(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

// The indicator takes icons by file; the icon goes to the user's runtime folder.
std::string write_icon(GdkPixbuf* pixbuf) {
  // Writes one file per process id under the runtime folder, which is created with owner-only
  // access; an empty result means the save failed.
  gchar* dir = g_build_filename(g_get_user_runtime_dir(), "nimbra-pro", nullptr);
  g_mkdir_with_parents(dir, 0700);
  gchar* name = g_strdup_printf("tray-%d.png", static_cast<int>(getpid()));
  gchar* path = g_build_filename(dir, name, nullptr);
  std::string out;
  if (gdk_pixbuf_save(pixbuf, path, "png", nullptr, nullptr)) out = path;
  g_free(path);
  g_free(name);
  g_free(dir);
  return out;
}

}  // namespace

bool tray_create(TraySpec spec, std::string* error) {
  if (g_tray) {
    if (error) *error = "the menu-bar item exists already";
    return false;
  }
  auto* tray = new Tray;
  tray->id = spec.id;
  tray->on_event = std::move(spec.on_menu_event);

  GtkWidget* menu = gtk_menu_new();
  for (const TrayEntry& e : spec.entries) {
    GtkWidget* item;
    // An entry with an empty id becomes a separator; any other becomes an item whose sensitivity
    // follows enabled. With a repeated id, the map keeps the later item for relabelling.
    if (e.id.empty()) {
      item = gtk_separator_menu_item_new();
    } else {
      item = gtk_menu_item_new_with_label(e.text.c_str());
      gtk_widget_set_sensitive(item, e.enabled);
      g_object_set_data_full(G_OBJECT(item), "nimbra-id", g_strdup(e.id.c_str()), g_free);
      g_signal_connect(item, "activate", G_CALLBACK(on_item_activate), nullptr);
      tray->items[e.id] = GTK_MENU_ITEM(item);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);

  GdkPixbuf* icon = decode_png(spec.icon_png);
  // The fallback is used only when it holds exactly 32×32 RGBA pixels, that is 4096 bytes, with a
  // row stride of 128.
  if (!icon && spec.fallback_rgba.size() == 32 * 32 * 4) {
    GBytes* bytes = g_bytes_new(spec.fallback_rgba.data(), spec.fallback_rgba.size());
    icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4);
    g_bytes_unref(bytes);
  }
  std::string icon_path = icon ? write_icon(icon) : std::string();
  if (icon) g_object_unref(icon);

  // Without a usable icon, the indicator gets an empty icon path.
  tray->indicator = app_indicator_new(spec.id.c_str(), icon_path.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!tray->indicator) {
    if (error) *error = "cannot create the menu-bar item";
    delete tray;
    return false;
  }
  app_indicator_set_title(tray->indicator, spec.tooltip.c_str());
  app_indicator_set_menu(tray->indicator, GTK_MENU(menu));
  app_indicator_set_status(tray->indicator, APP_INDICATOR_STATUS_ACTIVE);
  g_tray = tray;
  return true;
}

bool tray_set_text(std::string_view entry_id, const std::string& text) {
  if (!g_tray) return false;
  auto it = g_tray->items.find(entry_id);
  if (it == g_tray->items.end()) return false;
  gtk_menu_item_set_label(it->second, text.c_str());
  return true;
}

bool tray_set_title(std::string_view tray_id, const std::string& text) {
  if (!g_tray || g_tray->id != tray_id) return false;
  app_indicator_set_label(g_tray->indicator, text.c_str(), nullptr);
  return true;
}

}  // namespace nimbra::platform
