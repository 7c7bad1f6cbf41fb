/*
 * Holds a fixed table of known applications and answers lookups by scanning it in row order. Each
 * lookup returns a pointer to the first row whose cache folder, support folder or label equals the
 * given name, ignoring ASCII case. Cache folder names that contain a dot also match longer dotted
 * names, through folder_matches; support names and labels must match whole. Beside the table sit
 * pure string helpers: one judges whether a name looks like a reverse-domain identifier, two
 * recognise an updater folder and cut it down to its base, and one gives a category's lowercase
 * word. Pointers and spans handed out all refer to the one static table, so they stay valid for
 * the program's run.
 */
#include "engine/clean/known_apps.h"

#include <cctype>

#include "engine/core/text.h"

namespace nimbra {
namespace {

using K = KnownAppCategory;
using S = Safety;

// The rows sit in a function-local static, so they are built once, on the first call, with the
// thread-safe start-up the language guarantees; known_apps() and every lookup share that storage.
// Each row's fields follow KnownApp's order: key, label, cache folders, support folders, bundle
// hint, path fragments, category, safety. Two rows may share a label or a bundle hint, and a
// lookup stops at the first, so moving a row can change what a lookup answers.
const std::vector<KnownApp>& table() {
  // An empty folder list leaves a row unreachable through that lookup; an empty bundle hint gives
  // the row none.
  static const std::vector<KnownApp> rows{
      {"chrome", "Google Chrome", {"Google", "com.google.Chrome"}, {}, "com.google.Chrome", {"Google Chrome"}, K::Browser, S::Safe},
      {"safari", "Safari", {"com.apple.Safari"}, {}, "com.apple.Safari", {"Safari.app/Contents/MacOS/Safari"}, K::Browser, S::Safe},
      {"firefox", "Firefox", {"Firefox", "org.mozilla.firefox"}, {}, "org.mozilla.firefox", {"Firefox.app/"}, K::Browser, S::Safe},
      {"edge", "Microsoft Edge", {"Microsoft Edge", "com.microsoft.edgemac"}, {}, "com.microsoft.edgemac", {"Microsoft Edge"}, K::Browser, S::Safe},
      {"brave", "Brave", {"BraveSoftware", "com.brave.Browser"}, {}, "com.brave.Browser", {"Brave Browser"}, K::Browser, S::Safe},
      {"arc", "Arc", {"Arc", "company.thebrowser.Browser"}, {}, "company.thebrowser.Browser", {"Arc.app/"}, K::Browser, S::Safe},
      {"dia", "Dia", {"Dia", "company.thebrowser.dia"}, {}, "company.thebrowser.dia", {"Dia.app/"}, K::Browser, S::Safe},
      {"comet", "Comet", {"Comet", "ai.perplexity.comet"}, {"Comet"}, "ai.perplexity.comet", {"Comet.app/"}, K::Browser, S::Safe},
      {"atlas", "ChatGPT Atlas", {"com.openai.atlas"}, {}, "com.openai.atlas", {"ChatGPT Atlas.app/"}, K::Browser, S::Safe},
      {"cursor", "Cursor", {"Cursor"}, {"Cursor"}, "com.todesktop.230313mzl4w4u92", {"Cursor.app/"}, K::Developer, S::Review},
      {"cursor_compile", "Cursor", {"cursor-compile-cache"}, {}, "com.todesktop.230313mzl4w4u92", {"Cursor.app/"}, K::Developer, S::Safe},
      {"vscode", "Visual Studio Code", {"com.microsoft.VSCode"}, {"Code"}, "com.microsoft.VSCode", {"Visual Studio Code.app/"}, K::Developer, S::Safe},
      {"windsurf", "Windsurf", {"com.exafunction.windsurf"}, {"Windsurf"}, "com.exafunction.windsurf", {"Windsurf.app/"}, K::Developer, S::Safe},
      {"codellm", "CodeLLM", {}, {"CodeLLM"}, "", {"CodeLLM.app/"}, K::Developer, S::Safe},
      {"trae", "Trae", {"Trae", "com.trae.app"}, {"Trae"}, "com.trae.app", {"Trae.app/"}, K::Developer, S::Safe},
      {"jetbrains", "JetBrains", {"JetBrains"}, {}, "",
       {"IntelliJ IDEA", "PyCharm", "WebStorm", "GoLand", "CLion", "RubyMine", "PhpStorm", "Rider", "DataGrip", "RustRover"},
       K::Developer, S::Safe},
      {"xcode", "Xcode", {"com.apple.dt.Xcode"}, {}, "com.apple.dt.Xcode", {"Xcode.app/Contents/MacOS/Xcode"}, K::Developer, S::Safe},
      {"claude", "Claude", {"com.anthropic.claudefordesktop"}, {"Claude"}, "com.anthropic.claudefordesktop", {"Claude.app/"}, K::Ai, S::Safe},
      {"claude_code", "Claude Code", {"claude-cli-nodejs"}, {}, "", {}, K::Ai, S::Safe},
      {"chatgpt", "ChatGPT", {"com.openai.chat"}, {"ChatGPT"}, "com.openai.chat", {"ChatGPT.app/"}, K::Ai, S::Safe},
      {"codex", "Codex", {"Codex", "com.openai.codex"}, {"Codex"}, "com.openai.codex", {"Codex.app/"}, K::Ai, S::Safe},
      {"ollama", "Ollama", {"com.electron.ollama", "ollama"}, {}, "com.electron.ollama", {"Ollama.app/"}, K::Ai, S::Safe},
      {"claudebar", "ClaudeBar", {"com.tddworks.claudebar"}, {}, "com.tddworks.claudebar", {"ClaudeBar.app/"}, K::Ai, S::Safe},
      {"granola", "Granola", {"com.granola.app"}, {"Granola"}, "com.granola.app", {"Granola.app/"}, K::Ai, S::Safe},
      {"grok_bot", "Grok Bot", {}, {"Grok Bot"}, "", {"Grok Bot.app/"}, K::Ai, S::Safe},
      {"orca", "Orca", {}, {"orca"}, "", {"Orca.app/"}, K::Developer, S::Safe},
      {"orkestra", "Orkestra", {}, {"orkestra"}, "", {"Orkestra.app/", "orkestra.app/"}, K::Developer, S::Safe},
      {"cmux", "cmux", {"com.cmuxterm.app"}, {}, "com.cmuxterm.app", {"cmux.app/"}, K::Developer, S::Safe},
      {"conductor", "Conductor", {"com.conductor.app"}, {}, "com.conductor.app", {"Conductor.app/"}, K::Developer, S::Safe},
      {"warp", "Warp", {"dev.warp.Warp-Stable"}, {}, "dev.warp.Warp-Stable", {"Warp.app/"}, K::Developer, S::Safe},
      {"docker", "Docker Desktop", {"Docker Desktop", "com.docker.docker"}, {"Docker Desktop"}, "com.docker.docker",
       {"Docker.app/", "Docker Desktop.app/"}, K::Developer, S::Safe},
      {"pgadmin", "pgAdmin 4", {}, {"pgAdmin 4"}, "org.pgadmin.pgadmin4", {"pgAdmin 4.app/"}, K::Developer, S::Safe},
      {"apidog", "Apidog", {}, {"apidog"}, "", {"Apidog.app/"}, K::Developer, S::Safe},
      {"obsidian", "Obsidian", {"md.obsidian"}, {"obsidian"}, "md.obsidian", {"Obsidian.app/"}, K::Other, S::Safe},
      {"pnpm", "pnpm", {"pnpm"}, {}, "", {}, K::Developer, S::Safe},
      {"deno", "Deno", {"deno"}, {}, "", {}, K::Developer, S::Safe},
      {"bun", "Bun", {"bun"}, {}, "", {}, K::Developer, S::Safe},
      {"yarn", "Yarn", {"Yarn"}, {}, "", {}, K::Developer, S::Safe},
      {"pip", "pip (Python)", {"pip", "pip-tools", "pypoetry"}, {}, "", {}, K::Developer, S::Safe},
      {"python_bytecode", "Python (bytecode)", {"com.apple.python"}, {}, "", {}, K::Developer, S::Safe},
      {"node_gyp", "node-gyp", {"node-gyp"}, {}, "", {}, K::Developer, S::Safe},
      {"typescript", "TypeScript", {"typescript"}, {}, "", {}, K::Developer, S::Safe},
      {"electron", "Electron", {"electron", "electron-builder"}, {}, "", {}, K::Developer, S::Safe},
      {"playwright", "Playwright", {"ms-playwright", "ms-playwright-go"}, {}, "", {}, K::Developer, S::Review},
      {"playwright_mcp", "Playwright MCP", {"ms-playwright-mcp"}, {}, "", {}, K::Developer, S::Caution},
      {"puppeteer", "Puppeteer", {"puppeteer"}, {}, "", {}, K::Developer, S::Safe},
      {"homebrew", "Homebrew", {"Homebrew"}, {}, "", {}, K::Developer, S::Safe},
      {"go_build", "Go", {"go-build"}, {}, "", {}, K::Developer, S::Safe},
      {"cocoapods", "CocoaPods", {"CocoaPods"}, {}, "", {}, K::Developer, S::Safe},
      {"godot", "Godot", {"Godot"}, {}, "org.godotengine.godot", {"Godot.app/"}, K::Developer, S::Safe},
      {"spotify", "Spotify", {"com.spotify.client"}, {"Spotify"}, "com.spotify.client", {"Spotify.app/"}, K::Media, S::Caution},
      {"discord", "Discord", {"com.hnc.Discord"}, {"discord"}, "com.hnc.Discord", {"Discord.app/"}, K::Communication, S::Safe},
      {"slack", "Slack", {"com.tinyspeck.slackmacgap"}, {"Slack"}, "com.tinyspeck.slackmacgap", {"Slack.app/"}, K::Communication, S::Safe},
      {"teams", "Microsoft Teams", {"com.microsoft.teams2"}, {}, "com.microsoft.teams2", {"Microsoft Teams.app/"}, K::Communication, S::Safe},
      {"zoom", "Zoom", {"us.zoom.xos"}, {}, "us.zoom.xos", {"zoom.us.app/"}, K::Communication, S::Safe},
      {"whatsapp", "WhatsApp", {"net.whatsapp.WhatsApp"}, {}, "net.whatsapp.WhatsApp", {"WhatsApp.app/"}, K::Communication, S::Safe},
      {"telegram", "Telegram", {"ru.keepcoder.Telegram"}, {}, "ru.keepcoder.Telegram", {"Telegram.app/"}, K::Communication, S::Safe},
      {"teamviewer", "TeamViewer", {"com.teamviewer.TeamViewer"}, {}, "com.teamviewer.TeamViewer", {"TeamViewer.app/"}, K::Communication, S::Safe},
      {"figma", "Figma", {"com.figma.Desktop"}, {"Figma"}, "com.figma.Desktop", {"Figma.app/"}, K::Design, S::Safe},
      {"adobe", "Adobe", {"Adobe"}, {}, "", {}, K::Design, S::Safe},
      {"sketch", "Sketch", {"com.bohemiancoding.sketch3"}, {}, "com.bohemiancoding.sketch3", {"Sketch.app/"}, K::Design, S::Safe},
      {"logi_ghub", "Logitech G HUB", {}, {"G HUB"}, "com.logi.ghub", {"lghub.app/"}, K::Other, S::Safe},
      {"nimbra", "Nimbra Pro", {"nimbra-pro", "com.orvelle.nimbrapro"}, {}, "com.orvelle.nimbrapro",
       {"Nimbra Pro.app/", "/nimbra-pro"}, K::Other, S::Safe},
  };
  return rows;
}

// "com.google.Chrome" matches itself and "com.google.Chrome.<more>"; names without a dot
// match only themselves.
bool folder_matches(std::string_view name, std::string_view folder) {
  // An exact match in any case comes first, so a folder without a dot still matches its own name.
  if (equals_ignore_ascii_case(name, folder)) return true;
  // A folder with no dot stops here, so "Word.sub" never matches "Word"; without this, a plain
  // word would claim every dotted name that begins with it.
  if (folder.find('.') == std::string_view::npos) return false;
  // Otherwise the name must be longer and hold a '.' exactly where the folder ends, with the head
  // equal in any case. For "com.example.App.x" against "com.example.App" (15 characters), name[15]
  // is '.' and the first 15 characters match; "com.example.Apps" fails because name[15] is 's'.
  return name.size() > folder.size() && name[folder.size()] == '.' &&
         equals_ignore_ascii_case(name.substr(0, folder.size()), folder);
}

}  // namespace

// The span views the static vector directly, in table order.
std::span<const KnownApp> known_apps() { return table(); }

const KnownApp* known_app_by_folder(std::string_view name) {
  // Rows are tried in order, then each row's cache folders in order; the first hit wins, and
  // nullptr means no row matched.
  for (const auto& row : table())
    for (auto folder : row.cache_folders)
      if (folder_matches(name, folder)) return &row;
  return nullptr;
}

// Support names match whole names only, with no dotted extension, so a name listed only as a cache
// folder is not found here.
const KnownApp* known_app_by_support_name(std::string_view name) {
  for (const auto& row : table())
    for (auto folder : row.support_folders)
      if (equals_ignore_ascii_case(name, folder)) return &row;
  return nullptr;
}

// Labels match whole names ignoring case; when two rows share a label, the earlier row is the
// answer.
const KnownApp* known_app_by_label(std::string_view name) {
  for (const auto& row : table())
    if (equals_ignore_ascii_case(name, row.label)) return &row;
  return nullptr;
}

// A name counts only when it has at least two dots and its text before the first dot, lowercased,
// is one of the listed top-level labels. "com.example" fails on its single dot, "foo.bar.baz"
// fails on "foo", and "info.a.b" passes.
bool is_bundle_id_like(std::string_view name) {
  static constexpr std::string_view kPrefixes[] = {
      "com", "org", "net", "io", "us", "ru", "app", "dev", "ai", "co", "de", "company", "me",
      "br",  "uk",  "jp",  "cn", "fr", "tv", "so",  "sh",  "xyz", "eu", "md", "info"};
  std::size_t dots = 0;
  for (char c : name) dots += c == '.';
  if (dots < 2) return false;
  // find('.') always succeeds here, because at least two dots were counted.
  std::string first = ascii_lower(name.substr(0, name.find('.')));
  for (auto p : kPrefixes)
    if (first == p) return true;
  return false;
}

// The whole name is lowercased first, so this test ignores case, unlike the suffix cut in
// updater_base_name; "updater" anywhere in the name is enough.
bool is_updater_folder_name(std::string_view name) {
  std::string lower = ascii_lower(name);
  return ends_with(lower, ".shipit") || ends_with(lower, ".update") ||
         lower.find("updater") != std::string::npos || lower == "squirrel";
}

// Leading '@' characters go first, so a scoped name such as "@x-updater" is measured without them.
std::string updater_base_name(std::string_view name) {
  while (!name.empty() && name.front() == '@') name.remove_prefix(1);
  // Suffixes are tried in list order, case-sensitively, and only the first match is cut; the break
  // keeps a second suffix from being cut as well. A name whose suffix differs in case is returned
  // unchanged.
  static constexpr std::string_view kSuffixes[] = {".ShipIt",  ".shipit",  "-updater", ".updater",
                                                   "_updater", "updater",  ".update"};
  for (auto s : kSuffixes) {
    if (ends_with(name, s)) {
      name.remove_suffix(s.size());
      break;
    }
  }
  // A trailing "electron" is cut only when something stays before it. For
  // "myapp-electron-updater", the cut of "-updater" leaves "myapp-electron" (14 characters), this
  // step leaves "myapp-", and the trim that follows leaves "myapp". A name that is just "electron"
  // keeps it.
  if (name.size() > 8 && ends_with(name, "electron")) name.remove_suffix(8);
  while (!name.empty() && (name.back() == '-' || name.back() == '.' || name.back() == '_')) name.remove_suffix(1);
  // An empty result is possible: "updater" loses its whole length to the suffix cut and comes back
  // as "".
  return std::string(name);
}

std::string_view known_app_category_word(KnownAppCategory category) {
  // Each enumerator maps to a fixed lowercase word.
  switch (category) {
    case K::Browser: return "browser";
    case K::Developer: return "developer";
    case K::Ai: return "ai";
    case K::Communication: return "communication";
    case K::Design: return "design";
    case K::Media: return "media";
    case K::System: return "system";
    case K::Other: return "other";
  }
  // Reached only by a value outside the listed enumerators, which falls back to the word for
  // Other.
  return "other";
}

}  // namespace nimbra
