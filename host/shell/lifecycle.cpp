/*
 * Turns a main-window close into hiding while the keep-in-menu-bar flag is set; reopening shows
 * the window again.
 */
#include "host/shell/lifecycle.h"

#include "platform/desktop.h"

namespace nimbra::host {

bool on_close_requested(const std::atomic<bool>& keep_in_menu_bar) {
  if (!keep_in_menu_bar.load(std::memory_order_relaxed)) return false;
  platform::hide_main_window();
  return true;
}

void on_reopen() { show_main_window(); }

void show_main_window() { platform::show_main_window(); }

}  // namespace nimbra::host
