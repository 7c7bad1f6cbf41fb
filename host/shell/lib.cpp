#include "host/shell/lib.h"
#include "host/commands/updater.h"

#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "host/shell/app_context.h"
#include "host/commands/dispatcher.h"
#include "host/shell/lifecycle.h"
#include "host/shell/shell_commands.h"
#include "host/shell/tray.h"
#include "host/shell/update_settings.h"
#include "host/shell/web_sandbox.h"
#include "base/system_roots.h"
#include "engine/core/error.h"
#include "engine/core/json.h"
#include "engine/core/outside_file.h"
#include "engine/core/text.h"
#include "platform/desktop.h"

namespace nimbra::host {

namespace {

[[noreturn]] void stop(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

// The shell's plugins by name; each is registered once, in a fixed order.
class PluginList {
 public:
  void add(const char* name) {
    for (const std::string& n : names_)
      if (n == name) stop(std::string("plugin registered twice: ") + name);
    names_.emplace_back(name);
  }

 private:
  std::vector<std::string> names_;
};

void* build_context_thread(void* out) {
  *static_cast<AppContext*>(out) = build_app_context();
  return nullptr;
}

// The context is built on its own thread with an 8 MiB stack, joined at once.
AppContext build_context_on_big_stack() {
  AppContext ctx;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, build_context_thread, &ctx);
  pthread_attr_destroy(&attr);
  if (rc != 0) stop(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_join(thread, nullptr);
  return ctx;
}

#ifdef NIMBRA_TEST_SETTINGS
bool names_command(std::string_view names, const std::string& command) {
  std::string_view rest(names);
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    if (trim(rest.substr(0, comma)) == command) return true;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return false;
}

// End-to-end tests of how the screens take a failed reading: the commands named in
// NIMBRA_TEST_FAILING_COMMANDS (comma-separated) answer the engine's record of a read error
// of no known kind (EIO), as a failing disk would, without running. Those named in the file
// NIMBRA_TEST_FAILING_COMMANDS_FILE do too, as it reads at each call: a check makes a
// reading fail once it has worked by writing the file.
bool fails_for_test(const std::string& command) {
  const char* names = std::getenv("NIMBRA_TEST_FAILING_COMMANDS");
  if (names && *names && names_command(names, command)) return true;
  const char* file = std::getenv("NIMBRA_TEST_FAILING_COMMANDS_FILE");
  if (!file || !*file) return false;
  auto opened = OutsideFile::open(file, 4096);
  if (!opened) return false;
  auto text = opened->read_all();
  return text && names_command(*text, command);
}
#endif

bool has_flag(int argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], flag) == 0) return true;
  return false;
}

}  // namespace

void run_app(int argc, char** argv) {
#ifdef NIMBRA_TEST_SETTINGS
  // End-to-end tests point the system locations (/Applications, /Library, the tools) at a
  // fixture tree, as `nimbra-call --system-root` does.
  if (const char* root = std::getenv("NIMBRA_TEST_SYSTEM_ROOT"); root && *root) set_system_root(root);
#endif
  // The sandbox probe runs while the context is built and the toolkit and the application
  // start; its answer is waited for only when the web context is made.
  std::shared_future<bool> web_sandbox = std::async(std::launch::async, web_sandbox_usable).share();
  PluginList plugins;
  plugins.add("notification");
  plugins.add("autostart");
  plugins.add("updater");

  // Shared state, in this order: the pending update (empty), then the keep-in-menu-bar
  // flag, which the dispatcher owns; it exists before any window event or
  // call can arrive, and lives until the process ends (quitting never waits for running calls).
  static PendingUpdate pending_update;
  HostHooks hooks;
  hooks.emit_event = [](std::string_view event, std::string payload) {
    platform::emit_event(std::string(event), std::move(payload));
  };
  hooks.set_tray_labels = [](const Json& labels) {
    if (auto decoded = read_tray_labels(labels)) set_tray_labels(*decoded);
  };
  auto* dispatcher = new Dispatcher(std::move(hooks));

  AppContext* ctx = new AppContext(build_context_on_big_stack());
  set_updater(pending_update, make_updater_settings(*ctx));

  platform::DesktopHandlers handlers;
  handlers.close_requested = [dispatcher] { return on_close_requested(dispatcher->keep_in_menu_bar()); };
  handlers.reopen = [] { on_reopen(); };
  handlers.ready = [ctx] {
    std::string error;
    if (!tray_setup(*ctx, &error)) stop("failed to set up the application: " + error);
  };
  handlers.invoke = [dispatcher, ctx](std::string command, std::string args, platform::IpcReply reply) {
#ifdef NIMBRA_TEST_SETTINGS
    if (fails_for_test(command)) return reply(false, to_json_text(engine_error_to_json(CoreError::io_errno(EIO))));
#endif
    if (is_shell_command(command)) {
      run_shell_command(ctx->capability, command, args, reply);
    } else {
      dispatcher->dispatch(std::move(command), std::move(args), std::move(reply));
    }
  };
  handlers.asset = [ctx](std::string_view path) -> std::optional<platform::WebAsset> {
    auto body = find_asset(path);
    if (!body) return std::nullopt;
    platform::WebAsset asset{std::move(*body), std::string(asset_content_type(path)), {}};
    if (path == "/index.html") asset.content_security_policy = entry_page_policy(*ctx);
    return asset;
  };

  std::string error;
  if (!platform::desktop_init(&error)) stop("erro ao iniciar o Nimbra Pro: " + error);

  const WindowConfig& main = ctx->windows.front();
  platform::DesktopOptions options;
  options.app_id = ctx->identifier;
  options.app_name = ctx->product_name;
  options.window.label = main.label;
  options.window.title = main.title;
  options.window.width = main.width;
  options.window.height = main.height;
  options.window.min_width = main.min_width;
  options.window.min_height = main.min_height;
  options.window.devtools = main.devtools;
  options.window.icon_rgba = ctx->default_icon_rgba;
  options.scheme = "nimbra";
  options.entry_path = "/" + main.url;
  options.start_script = "window.__NIMBRA_DESKTOP__ = true;";
  options.automation = has_flag(argc, argv, "--automation");
  options.web_sandbox = [web_sandbox] { return web_sandbox.get(); };

  int status = platform::desktop_run(options, std::move(handlers));
  std::fflush(stdout);
  std::fflush(stderr);
  // Running calls and the refresher thread are not waited for.
  std::_Exit(status);
}

}  // namespace nimbra::host
