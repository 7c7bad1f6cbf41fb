/*
 * Answers the page's "plugin:" calls directly. A name must appear in the capability's
 * shell_commands list, the arguments are read as a JSON object, and each branch calls the platform
 * and replies once: true with a JSON value, or false with a JSON string giving the reason.
 */
#include "host/shell/shell_commands.h"

#include <algorithm>

#include "engine/core/json.h"
#include "engine/core/text.h"

namespace nimbra::host {

namespace {

void reject_text(const platform::IpcReply& reply, const std::string& text) { reply(false, to_json_text(Json(text))); }

std::string invalid_args(const std::string& command, const char* key, const std::string& reason) {
  return std::string("invalid args `") + key + "` for command `" + command + "`: " + reason;
}

}  // namespace

bool is_shell_command(const std::string& name) { return starts_with(name, "plugin:"); }

void run_shell_command(const Capability& capability, const std::string& name, const std::string& args_json,
                       const platform::IpcReply& reply) {
  const auto& allowed = capability.shell_commands;
  if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
    reject_text(reply, "Command " + name + " not found");
    return;
  }
  // Arguments that fail to parse, or parse to anything but an object, become an empty object, so a
  // missing key takes the branch's default.
  auto parsed = parse_json(args_json);
  Json args = parsed ? *parsed : Json::object();
  if (!args.is_object()) args = Json::object();

  if (name == "plugin:window|set_theme") {
    auto it = args.find("theme");
    // A missing or null theme clears it; any value other than "light" or "dark" is refused before
    // anything changes.
    if (it == args.end() || it->is_null()) {
      platform::set_window_theme(std::nullopt);
    } else if (it->is_string() && (*it == "light" || *it == "dark")) {
      platform::set_window_theme(it->get<std::string>());
    } else {
      reject_text(reply, invalid_args(name, "theme", "expected \"light\", \"dark\" or null"));
      return;
    }
    reply(true, "null");
  } else if (name == "plugin:window|start_dragging") {
    platform::start_window_drag();
    reply(true, "null");
  } else if (name == "plugin:notification|is_permission_granted") {
    // Replies the JSON literal true only when the platform reports exactly "granted".
    reply(true, platform::notification_permission() == "granted" ? "true" : "false");
  } else if (name == "plugin:notification|request_permission") {
    reply(true, to_json_text(Json(platform::notification_permission())));
  } else if (name == "plugin:notification|notify") {
    auto title = args.find("title");
    if (title == args.end() || !title->is_string()) {
      reject_text(reply, invalid_args(name, "title", "expected a string"));
      return;
    }
    auto body = args.find("body");
    // A missing or non-string body becomes empty text; only the title is required.
    std::string body_text = body != args.end() && body->is_string() ? body->get<std::string>() : "";
    if (platform::post_notification(title->get<std::string>(), body_text)) {
      reply(true, "null");
    } else {
      reject_text(reply, "notification could not be shown");
    }
  } else {
    // Reached when the capability grants a "plugin:" name that has no branch here.
    reject_text(reply, "Command " + name + " not found");
  }
}

}  // namespace nimbra::host
