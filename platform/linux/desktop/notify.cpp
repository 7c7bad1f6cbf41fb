// Notifications through the desktop's notification service (libnotify).
#include <libnotify/notify.h>

#include "platform/linux/desktop/internal.h"

namespace nimbra::platform {

namespace {
// Initialises libnotify once, on the first call, under the configured application name, or under a
// fixed default when that name is empty. Each later call returns the cached result without
// retrying.
bool ready() {
  static bool ok = notify_init(gui::shell().options.app_name.empty() ? "Nimbra Pro"
                                                                     : gui::shell().options.app_name.c_str());
  return ok;
}
}  // namespace

std::string notification_permission() {
  if (!ready()) return "denied";
  // Without a notification service there is nobody to show them.
  char *name = nullptr, *vendor = nullptr, *version = nullptr, *spec = nullptr;
  // Only whether a server answered matters; the four strings it fills in are freed unused.
  bool served = notify_get_server_info(&name, &vendor, &version, &spec);
  g_free(name);
  g_free(vendor);
  g_free(version);
  g_free(spec);
  return served ? "granted" : "denied";
}

bool post_notification(const std::string& title, const std::string& body) {
  if (!ready()) return false;
  // An empty body is passed as null, so no body text is sent with the title.
  NotifyNotification* n = notify_notification_new(title.c_str(), body.empty() ? nullptr : body.c_str(), nullptr);
  bool shown = notify_notification_show(n, nullptr);
  g_object_unref(n);
  return shown;
}

}  // namespace nimbra::platform
