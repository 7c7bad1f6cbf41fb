// The process's run step: sets up the desktop shell (plugins, state, handlers, dispatcher),
// has the application context built on a thread of its own, and hands the main thread to
// the event loop for good.
#pragma once

namespace nimbra::host {

// Never returns; the process ends inside the loop. "--automation" lets a WebDriver
// session drive the window.
[[noreturn]] void run_app(int argc, char** argv);

}  // namespace nimbra::host
