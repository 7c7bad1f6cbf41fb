// The window's lifecycle: closing hides the window while the application is kept in the
// menu bar, otherwise the process ends with its last window; opening the application again
// brings the window back.
#pragma once

#include <atomic>

namespace nimbra::host {

// A close request of the main window. True when the close was turned into hiding.
bool on_close_requested(const std::atomic<bool>& keep_in_menu_bar);
// The application was opened again while running (the Dock's reopen on macOS).
void on_reopen();
// Unminimize, show and focus the window labelled "main"; failures are skipped.
void show_main_window();

}  // namespace nimbra::host
