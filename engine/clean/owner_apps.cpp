/*
 * Maps clean targets to the applications that own them and decides from a process snapshot whether
 * an owner is running now. check_owner_app_running finds the target's row, then tests every
 * process text against each of the row's needles. A needle hits either as a plain substring or,
 * through needle_program and process_name_of_program, when a process is known by its name only.
 * The first hit returns the record from err_app_running_skip; a snapshot that was not read returns
 * processes_not_read, but only for targets that have a row.
 */
#include "engine/clean/owner_apps.h"

namespace nimbra {
namespace {

const std::vector<OwnerApp>& table() {
  // A lambda builds the rows so the list of IDE names can be written once and used by one row.
  static const std::vector<OwnerApp> rows = [] {
    const std::vector<std::string_view> jetbrains = {"IntelliJ IDEA", "PyCharm", "WebStorm", "GoLand",
                                                     "CLion",         "RubyMine", "PhpStorm", "Rider",
                                                     "DataGrip",      "RustRover", "DataSpell", "Aqua"};
    return std::vector<OwnerApp>{
        {"chrome_cache", "Google Chrome", {"Google Chrome"}},
        {"safari_cache", "Safari", {"Safari.app/Contents/MacOS/Safari"}},
        {"firefox_cache", "Firefox", {"Firefox", "firefox"}},
        {"edge_cache", "Microsoft Edge", {"Microsoft Edge"}},
        {"brave_cache", "Brave Browser", {"Brave Browser"}},
        {"arc_cache", "Arc", {"Arc.app/"}},
        {"jetbrains_caches", "IDE JetBrains", jetbrains},
        {"vscode_cached_data", "Visual Studio Code", {"Visual Studio Code.app"}},
        {"vscode_cache", "Visual Studio Code", {"Visual Studio Code.app"}},
        {"vscode_vsix_cache", "Visual Studio Code", {"Visual Studio Code.app"}},
        {"cursor_cached_data", "Cursor", {"Cursor.app/"}},
        {"cursor_cache", "Cursor", {"Cursor.app/"}},
        {"mail_downloads", "Mail", {"Mail.app/Contents/MacOS/Mail"}},
        {"xcode_archives", "Xcode", {"Xcode.app/Contents/MacOS/Xcode"}},
        {"xcode_doc_cache", "Xcode", {"Xcode.app/Contents/MacOS/Xcode"}},
        {"xcode_products", "Xcode", {"Xcode.app/Contents/MacOS/Xcode"}},
        {"chatgpt_cache", "ChatGPT", {"ChatGPT.app/"}},
        {"claude_desktop_cache", "Claude", {"Claude.app/"}},
        {"claude_desktop_code_cache", "Claude", {"Claude.app/"}},
        {"slack_cache", "Slack", {"Slack.app/"}},
        {"slack_sw_cache", "Slack", {"Slack.app/"}},
        {"discord_cache", "Discord", {"Discord.app/"}},
        {"discord_code_cache", "Discord", {"Discord.app/"}},
        {"teams_cache", "Microsoft Teams", {"Microsoft Teams.app/"}},
        {"zoom_cache", "Zoom", {"zoom.us.app/"}},
        {"whatsapp_cache", "WhatsApp", {"WhatsApp.app/"}},
        {"telegram_cache", "Telegram", {"Telegram.app/"}},
        {"figma_cache", "Figma", {"Figma.app/"}},
        {"sketch_cache", "Sketch", {"Sketch.app/"}},
    };
  }();
  return rows;
}

}  // namespace

std::span<const OwnerApp> owner_apps() { return table(); }

// The display name goes both into the message and into the "name" parameter, which callers read.
ApiError err_app_running_skip(std::string_view name) {
  return api_error_with_param(
      api_error_new("app_running_skip", std::string(name) + " está em execução — pulando para evitar corrupção"),
      "name", std::string(name));
}

namespace {

// The program file a needle that names a bundle ("Arc.app/", "Safari.app/Contents/MacOS/Safari")
// stands for, as a process known by its name only shows it: the file after "MacOS/", else the
// bundle's own name. Nothing for a needle that is a name itself, which is met in the name.
std::string_view needle_program(std::string_view needle) {
  // The path form is tried first: "X.app/Contents/MacOS/Y" yields "Y", the program file itself.
  constexpr std::string_view kMacOS = "/Contents/MacOS/";
  if (auto at = needle.find(kMacOS); at != std::string_view::npos) return needle.substr(at + kMacOS.size());
  auto app = needle.find(".app");
  // A needle without ".app" is a plain name and yields an empty view.
  if (app == std::string_view::npos) return {};
  std::string_view bundle = needle.substr(0, app);
  // "Dir/X.app/" yields "X". With no slash, rfind returns npos, which wraps to 0 after the +1, so
  // the whole bundle name is kept.
  return bundle.substr(bundle.rfind('/') + 1);
}

}  // namespace

std::optional<ApiError> check_owner_app_running(const ProcessSnapshot& processes, std::string_view target_id) {
  // The scan stops at the first row with this id; the later returns cover a row with no hit and an
  // id with no row.
  for (const auto& row : table()) {
    if (row.target_id != target_id) continue;
    // The read check comes only after a row is found, so ids without an owner get nothing even
    // from an unread snapshot.
    if (!processes.read) return err_processes_not_read();
    std::vector<std::string> names;  // of a process known by its name only
    // names is filled in needle order, so names[i] pairs with row.needles[i] in the loop below.
    for (auto needle : row.needles) names.push_back(process_name_of_program(needle_program(needle)));
    // Processes form the outer loop and needles the inner one; the first match of any needle in
    // any text returns at once.
    for (const auto& text : processes.texts)
      for (std::size_t i = 0; i < row.needles.size(); ++i)
        if (text.find(row.needles[i]) != std::string::npos || known_by_name(text, names[i]))
          return err_app_running_skip(row.name);
    // The row exists but no process matched any of its needles.
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace nimbra
