/*
 * Builds an AppleScript that deletes the login item with the given name and returns one of two
 * words, then runs it through osascript with a two-minute limit. A name is refused before anything
 * runs. The trimmed reply must be exactly "removed" or "none". A failed run, or any other reply,
 * becomes an error together with a failure reason that names osascript.
 */
#include "engine/apps/login_items.h"

#include "base/system_roots.h"
#include "engine/apps/app_paths.h"
#include "engine/core/runner.h"
#include "engine/core/text.h"

namespace nimbra {

std::string login_item_script(std::string_view name) {
  const std::string n(name);
  // The name is placed between double quotes, so it must first pass login_item_name_allowed. The
  // final "return \"none\"" is reached only when the if-branch did not return first.
  return "tell application \"System Events\"\n"
         "if exists login item \"" + n + "\" then\n"
         "delete login item \"" + n + "\"\n"
         "return \"removed\"\n"
         "end if\n"
         "end tell\n"
         "return \"none\"";
}

bool login_item_name_allowed(std::string_view name) {
  return is_plain_component(name) && name.find_first_of("\"\\") == std::string_view::npos;
}

LoginItemRemoval remove_login_item(std::string_view name) {
  LoginItemRemoval out;
  if (!login_item_name_allowed(name)) return out;
  // System Events may first ask the user to allow the automation.
  auto reply = run_command_output(system_path(tools::osascript), {"-e", login_item_script(name)}, std::chrono::minutes(2));
  if (!reply) {
    out.error = "Login: " + reply.error();
    out.reason = tool_failure_reason(tools::osascript, reply.error());
    return out;
  }
  // The script answers one of two words; anything else did not come from it.
  const std::string_view answer = trim(*reply);
  if (answer != "removed" && answer != "none") {
    out.error = "Login: osascript: " + std::string(kUnreadableAnswer);
    out.reason = unreadable_answer(tools::osascript);
    return out;
  }
  out.removed = answer == "removed";
  return out;
}

}  // namespace nimbra
