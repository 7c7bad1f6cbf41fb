// Whether bubblewrap can build the web process's sandbox on this system: where user
// namespaces are blocked, an enabled sandbox aborts the whole interface, so the window
// turns it on only after this probe ran bwrap successfully.
//
//   auto sandbox = std::async(std::launch::async, web_sandbox_usable).share();
//   options.web_sandbox = [sandbox] { return sandbox.get(); };
#pragma once

namespace nimbra::host {

// Runs bwrap (at system_path) with a throw-away read-only sandbox around `true`; a probe that
// cannot start, fails or hangs past 5 seconds answers false.
bool web_sandbox_usable();

}  // namespace nimbra::host
