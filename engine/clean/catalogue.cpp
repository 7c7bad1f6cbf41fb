/*
 * Holds the fixed table of 59 clean targets and answers questions about it: lookup by id, a safety
 * level derived from each row's risk, and which row encloses another. The enclosing row for every
 * entry is computed once, on first use, by comparing each row's home-relative path with every
 * other row's path. That answer is stored by array position, so callers reach it through
 * lookup_clean_target, which yields the position. running_nested_folders builds on the nesting to
 * name the first-level folders under a parent whose owners run. The word and JSON functions render
 * rows for the target listing in catalogue order.
 */
#include "engine/clean/catalogue.h"

#include <array>

#include "engine/clean/owner_apps.h"
#include "engine/core/paths.h"

namespace nimbra {
namespace {

using C = TargetCategory;
using R = TargetRisk;

// Each row holds an id, a user-facing label and description, a home-relative path, a category, a
// risk, and whether it starts selected. The order is observable: listings follow it, the nesting
// tie-break prefers later rows, and nested answers are stored by position. Only xcode_derived_data
// and simulator_caches start selected. The last three rows carry pseudo paths that name no folder,
// which is why nesting and deletion set them apart by id.
constexpr std::array<CleanTarget, 59> kCatalogue{{
    {"user_caches", "Caches de apps",
     "~/Library/Caches — caches que os apps recriam sozinhos (detalhado por app).", "Library/Caches",
     C::System, R::Low, false},
    {"user_logs", "Logs do usuário", "~/Library/Logs — registros de diagnóstico antigos (detalhado por app).",
     "Library/Logs", C::System, R::Low, false},
    {"app_support_caches", "Caches dentro do Application Support",
     "Só as pastas de cache (Cache, Code Cache, GPUCache, CachedData…) de cada app; logins, conversas e "
     "ajustes ficam.",
     "Library/Application Support", C::System, R::Low, false},
    {"xcode_derived_data", "Xcode DerivedData",
     "~/Library/Developer/Xcode/DerivedData — builds intermediários; o Xcode recria no próximo build.",
     "Library/Developer/Xcode/DerivedData", C::Developer, R::Low, true},
    {"simulator_caches", "Caches do Simulator", "~/Library/Developer/CoreSimulator/Caches.",
     "Library/Developer/CoreSimulator/Caches", C::Developer, R::Low, true},
    {"xcode_device_support", "iOS DeviceSupport",
     "~/Library/Developer/Xcode/iOS DeviceSupport — símbolos de cada versão do iOS; voltam ao conectar o "
     "aparelho de novo.",
     "Library/Developer/Xcode/iOS DeviceSupport", C::Developer, R::Medium, false},
    {"npm_cache", "Cache do npm", "~/.npm/_cacache — pacotes baixados; o npm baixa de novo quando precisar.",
     ".npm/_cacache", C::Developer, R::Low, false},
    {"cargo_registry_cache", "Cache do Cargo",
     "~/.cargo/registry/cache — crates baixados; o Cargo baixa de novo quando precisar.",
     ".cargo/registry/cache", C::Developer, R::Low, false},
    {"gradle_caches", "Caches do Gradle",
     "~/.gradle/caches — dependências e builds em cache; o próximo build fica mais lento.", ".gradle/caches",
     C::Developer, R::Medium, false},
    {"user_trash", "Lixeira", "~/.Trash — esvazia a Lixeira (irreversível).", ".Trash", C::Trash, R::Medium,
     false},
    {"chrome_cache", "Cache do Chrome", "~/Library/Caches/Google/Chrome — cache do navegador.",
     "Library/Caches/Google/Chrome", C::Browser, R::Low, false},
    {"safari_cache", "Cache do Safari", "~/Library/Caches/com.apple.Safari — cache do navegador.",
     "Library/Caches/com.apple.Safari", C::Browser, R::Low, false},
    {"firefox_cache", "Cache do Firefox", "~/Library/Caches/Firefox — cache do navegador.",
     "Library/Caches/Firefox", C::Browser, R::Low, false},
    {"edge_cache", "Cache do Edge", "~/Library/Caches/Microsoft Edge — cache do navegador.",
     "Library/Caches/Microsoft Edge", C::Browser, R::Low, false},
    {"brave_cache", "Cache do Brave", "~/Library/Caches/BraveSoftware/Brave-Browser — cache do navegador.",
     "Library/Caches/BraveSoftware/Brave-Browser", C::Browser, R::Low, false},
    {"arc_cache", "Cache do Arc", "~/Library/Caches/company.thebrowser.Browser — cache do navegador.",
     "Library/Caches/company.thebrowser.Browser", C::Browser, R::Low, false},
    {"homebrew_cache", "Downloads do Homebrew",
     "~/Library/Caches/Homebrew — instaladores já usados; o Homebrew baixa de novo se precisar.",
     "Library/Caches/Homebrew", C::Developer, R::Low, false},
    {"pip_cache", "Cache do pip (Python)", "~/Library/Caches/pip — pacotes baixados; o pip baixa de novo.",
     "Library/Caches/pip", C::Developer, R::Low, false},
    {"yarn_cache", "Cache do Yarn", "~/Library/Caches/Yarn — pacotes baixados; o Yarn baixa de novo.",
     "Library/Caches/Yarn", C::Developer, R::Low, false},
    {"pnpm_store", "Store do pnpm",
     "~/Library/pnpm/store — pacotes do pnpm. Projetos já instalados continuam funcionando; novos installs "
     "baixam de novo.",
     "Library/pnpm/store", C::Developer, R::Medium, false},
    {"bun_cache", "Cache do Bun", "~/.bun/install/cache — pacotes baixados; o Bun baixa de novo.",
     ".bun/install/cache", C::Developer, R::Low, false},
    {"go_build_cache", "Cache de build do Go",
     "~/Library/Caches/go-build — resultados de compilação; o Go recompila quando precisar.",
     "Library/Caches/go-build", C::Developer, R::Low, false},
    {"cocoapods_cache", "Cache do CocoaPods",
     "~/Library/Caches/CocoaPods — pods baixados; o CocoaPods baixa de novo.", "Library/Caches/CocoaPods",
     C::Developer, R::Low, false},
    {"maven_repo", "Repositório local do Maven",
     "~/.m2/repository — dependências Java. Atenção: artefatos instalados só localmente (mvn install) somem.",
     ".m2/repository", C::Developer, R::Medium, false},
    {"jetbrains_caches", "Caches das IDEs JetBrains",
     "~/Library/Caches/JetBrains — índices das IDEs; são refeitos ao abrir os projetos.",
     "Library/Caches/JetBrains", C::Developer, R::Low, false},
    {"vscode_cached_data", "VS Code — dados em cache",
     "~/Library/Application Support/Code/CachedData — código compilado em cache; o VS Code recria.",
     "Library/Application Support/Code/CachedData", C::Developer, R::Low, false},
    {"vscode_cache", "VS Code — cache web", "Cache interno (Chromium) do VS Code.",
     "Library/Application Support/Code/Cache", C::Developer, R::Low, false},
    {"vscode_vsix_cache", "VS Code — instaladores de extensões",
     "~/Library/Application Support/Code/CachedExtensionVSIXs — instaladores de extensões já instaladas.",
     "Library/Application Support/Code/CachedExtensionVSIXs", C::Developer, R::Low, false},
    {"cursor_cached_data", "Cursor — dados em cache",
     "~/Library/Application Support/Cursor/CachedData — código compilado em cache; o Cursor recria.",
     "Library/Application Support/Cursor/CachedData", C::Developer, R::Low, false},
    {"cursor_cache", "Cursor — cache web",
     "~/Library/Application Support/Cursor/Cache — cache interno (Chromium) do Cursor.",
     "Library/Application Support/Cursor/Cache", C::Developer, R::Low, false},
    {"mail_downloads", "Anexos abertos no Mail",
     "Cópias de anexos que você abriu no Mail. O original continua no e-mail. Pode exigir Acesso Total ao "
     "Disco.",
     "Library/Containers/com.apple.mail/Data/Library/Mail Downloads", C::System, R::Medium, false},
    {"uv_cache", "Cache do uv (Python)", "~/.cache/uv — pacotes baixados; o uv baixa de novo.", ".cache/uv",
     C::Developer, R::Low, false},
    {"conda_pkgs", "Pacotes baixados do Conda",
     "~/.conda/pkgs — pacotes baixados; ambientes já criados continuam funcionando.", ".conda/pkgs",
     C::Developer, R::Low, false},
    {"cargo_git_cache", "Checkouts Git do Cargo",
     "~/.cargo/git — dependências Git do Cargo; são baixadas de novo no próximo build.", ".cargo/git",
     C::Developer, R::Low, false},
    {"node_gyp_cache", "Cabeçalhos do node-gyp",
     "~/.cache/node-gyp — cabeçalhos do Node; baixados de novo ao compilar módulos nativos.",
     ".cache/node-gyp", C::Developer, R::Low, false},
    {"composer_cache", "Cache do Composer (PHP)", "~/.composer/cache — pacotes baixados; o Composer baixa de novo.",
     ".composer/cache", C::Developer, R::Low, false},
    {"nuget_packages", "Pacotes NuGet (.NET)",
     "~/.nuget/packages — pacotes .NET; o próximo restore baixa de novo.", ".nuget/packages", C::Developer,
     R::Medium, false},
    {"pub_cache", "Pacotes Dart/Flutter", "~/.pub-cache — pacotes Dart e Flutter; o pub get baixa de novo.",
     ".pub-cache", C::Developer, R::Medium, false},
    {"xcode_archives", "Arquivos do Xcode (Archives)",
     "Builds arquivadas para envio à App Store. Guardam os símbolos (dSYM) para ler relatórios de crash: "
     "revise antes.",
     "Library/Developer/Xcode/Archives", C::Developer, R::Medium, false},
    {"xcode_doc_cache", "Cache de documentação do Xcode",
     "~/Library/Developer/Xcode/DocumentationCache — documentação baixada; o Xcode baixa de novo.",
     "Library/Developer/Xcode/DocumentationCache", C::Developer, R::Low, false},
    {"xcode_products", "Produtos de build do Xcode",
     "~/Library/Developer/Xcode/Products — produtos de build; o Xcode gera de novo.",
     "Library/Developer/Xcode/Products", C::Developer, R::Low, false},
    {"chatgpt_cache", "ChatGPT — cache", "~/Library/Caches/com.openai.chat — cache do app; as conversas ficam.",
     "Library/Caches/com.openai.chat", C::Ai, R::Low, false},
    {"claude_desktop_cache", "Claude — cache",
     "~/Library/Application Support/Claude/Cache — cache web do app; as conversas ficam.",
     "Library/Application Support/Claude/Cache", C::Ai, R::Low, false},
    {"claude_desktop_code_cache", "Claude — código em cache",
     "~/Library/Application Support/Claude/Code Cache — código compilado em cache; o app recria.",
     "Library/Application Support/Claude/Code Cache", C::Ai, R::Low, false},
    {"huggingface_cache", "Modelos do Hugging Face",
     "~/.cache/huggingface — modelos e datasets baixados. Podem ser grandes e demorar para baixar de novo.",
     ".cache/huggingface", C::Ai, R::Medium, false},
    {"slack_cache", "Slack — cache",
     "~/Library/Application Support/Slack/Cache — cache web do app; mensagens e login ficam.",
     "Library/Application Support/Slack/Cache", C::Communication, R::Low, false},
    {"slack_sw_cache", "Slack — cache offline",
     "~/Library/Application Support/Slack/Service Worker/CacheStorage — cópia offline; o Slack baixa de novo.",
     "Library/Application Support/Slack/Service Worker/CacheStorage", C::Communication, R::Low, false},
    {"discord_cache", "Discord — cache",
     "~/Library/Application Support/discord/Cache — imagens e mídia em cache; o login fica.",
     "Library/Application Support/discord/Cache", C::Communication, R::Low, false},
    {"discord_code_cache", "Discord — código em cache",
     "~/Library/Application Support/discord/Code Cache — código compilado em cache; o app recria.",
     "Library/Application Support/discord/Code Cache", C::Communication, R::Low, false},
    {"teams_cache", "Microsoft Teams — cache",
     "~/Library/Caches/com.microsoft.teams2 — cache do app; conversas ficam na nuvem.",
     "Library/Caches/com.microsoft.teams2", C::Communication, R::Low, false},
    {"zoom_cache", "Zoom — cache", "~/Library/Caches/us.zoom.xos — cache do app; reuniões e ajustes ficam.",
     "Library/Caches/us.zoom.xos", C::Communication, R::Low, false},
    {"whatsapp_cache", "WhatsApp — cache",
     "~/Library/Caches/net.whatsapp.WhatsApp — cache do app; as conversas ficam.",
     "Library/Caches/net.whatsapp.WhatsApp", C::Communication, R::Low, false},
    {"telegram_cache", "Telegram — cache",
     "~/Library/Caches/ru.keepcoder.Telegram — mídia em cache; o Telegram baixa de novo da nuvem.",
     "Library/Caches/ru.keepcoder.Telegram", C::Communication, R::Low, false},
    {"figma_cache", "Figma — cache", "~/Library/Caches/com.figma.Desktop — cache do app; os arquivos ficam na nuvem.",
     "Library/Caches/com.figma.Desktop", C::Design, R::Low, false},
    {"adobe_cache", "Adobe — caches", "~/Library/Caches/Adobe — caches dos apps da Adobe; são recriados.",
     "Library/Caches/Adobe", C::Design, R::Low, false},
    {"sketch_cache", "Sketch — cache",
     "~/Library/Caches/com.bohemiancoding.sketch3 — cache do app; os documentos ficam.",
     "Library/Caches/com.bohemiancoding.sketch3", C::Design, R::Low, false},
    {"docker_build_cache", "Docker build cache", "Cache de build do Docker (regenerável). Nunca remove volumes.",
     "docker-nimbra/build-cache", C::Developer, R::Medium, false},
    {"docker_dangling_images", "Imagens Docker dangling",
     "Imagens sem tag / órfãs. Não remove imagens com tag em uso.", "docker-nimbra/dangling-images",
     C::Developer, R::Medium, false},
    {"docker_stopped_old", "Containers Docker parados (≥14 dias)",
     "Só containers exited há 14+ dias. Nunca running nem recentes.", "docker-nimbra/stopped-old",
     C::Developer, R::Medium, false},
}};

}  // namespace

// The span views the static array, so its elements and any pointers taken from them live for the
// whole program.
std::span<const CleanTarget> clean_targets() { return kCatalogue; }

// A linear walk over the rows that compares whole strings, so a difference in case or a trailing
// space makes a miss. The pointer returned points into kCatalogue itself, which nested_in_target
// turns back into a row index.
const CleanTarget* lookup_clean_target(std::string_view id) {
  for (const auto& t : kCatalogue)
    if (t.id == id) return &t;
  return nullptr;
}

// Both rows named here are Medium risk, which would give Review; matching them by id raises them
// to Caution. Every other row maps Low to Safe and Medium to Review, so mail_downloads gives
// Review and user_caches gives Safe. Renaming either id drops it back to the risk rule.
Safety target_safety(const CleanTarget& target) {
  if (target.id == "user_trash" || target.id == "xcode_archives") return Safety::Caution;
  return target.risk == TargetRisk::Low ? Safety::Safe : Safety::Review;
}

// Matches the three container-tool ids at the end of the catalogue exactly; a prefix such as
// "docker" gives false.
bool is_docker_target(std::string_view id) {
  return id == "docker_build_cache" || id == "docker_dangling_images" || id == "docker_stopped_old";
}

// These are the first three catalogue rows: the shared Caches, Logs and Application Support
// folders.
bool is_bucket_target(std::string_view id) {
  return id == "user_caches" || id == "user_logs" || id == "app_support_caches";
}

namespace {

// Checks every other row and keeps the one with the longest path that encloses self's path. For
// chrome_cache at Library/Caches/Google/Chrome, the only enclosing row is user_caches at
// Library/Caches, so that id comes back. Container-tool rows never get a parent.
std::optional<std::string_view> row_nested_in(const CleanTarget* self) {
  if (is_docker_target(self->id)) return std::nullopt;
  const CleanTarget* best = nullptr;
  for (const auto& c : kCatalogue) {
    // Container-tool rows and app_support_caches are never parents, so rows under
    // Library/Application Support, such as vscode_cache, come out with no parent.
    if (&c == self || is_docker_target(c.id) || c.id == "app_support_caches") continue;
    // A row with the same path as self is not its parent; only rows whose path encloses self's
    // stay candidates.
    if (paths_equal(self->rel_path, c.rel_path) || !path_is_inside(self->rel_path, c.rel_path)) continue;
    // Longest rel_path wins; on a tie the later row does.
    if (!best || c.rel_path.size() >= best->rel_path.size()) best = &c;
  }
  // The id returned views the catalogue's own static text.
  if (!best) return std::nullopt;
  return best->id;
}

// The row each row lies in, worked out once: the catalogue is fixed, and a scan asks it of
// every row while comparing each with every other row's path.
const std::array<std::optional<std::string_view>, kCatalogue.size()>& rows_nested_in() {
  // A function-local static is initialised once, and the language guards that initialisation
  // against concurrent first calls. The build compares each of the 59 rows with every other row.
  static const auto rows = [] {
    std::array<std::optional<std::string_view>, kCatalogue.size()> out{};
    // Slot i holds the answer for kCatalogue[i]; nested_in_target reads it back by that same
    // position.
    for (std::size_t i = 0; i < kCatalogue.size(); ++i) out[i] = row_nested_in(&kCatalogue[i]);
    return out;
  }();
  return rows;
}

}  // namespace

// Unknown ids give none without touching the cached table.
std::optional<std::string_view> nested_in_target(std::string_view id) {
  const CleanTarget* self = lookup_clean_target(id);
  if (!self) return std::nullopt;
  // Subtracting the array start from the pointer lookup_clean_target returned gives that row's
  // index in the cached table.
  return rows_nested_in()[static_cast<std::size_t>(self - kCatalogue.data())];
}

// True only when parent_id is the closest enclosing row, not a farther ancestor; unknown ids and
// rows without a parent give false.
bool is_nested_in(const CleanTarget& target, std::string_view parent_id) {
  auto parent = nested_in_target(target.id);
  return parent && *parent == parent_id;
}

// Walks the catalogue in order, keeps the rows whose closest parent is parent, and asks
// check_owner_app_running about each kept row's id. For each row that returns a record, it reports
// the path component just below parent, paired with that record. Two reporting rows that share a
// first folder give two entries with the same name.
std::vector<std::pair<std::string, ApiError>> running_nested_folders(const CleanTarget& parent,
                                                                     const ProcessSnapshot& processes) {
  std::vector<std::pair<std::string, ApiError>> out;
  auto parent_parts = path_components(parent.rel_path);
  for (const auto& row : kCatalogue) {
    if (!is_nested_in(row, parent.id)) continue;
    auto running = check_owner_app_running(processes, row.id);
    if (!running) continue;
    auto parts = path_components(row.rel_path);
    // Only rows at least one component deeper than parent that also lie inside its path are kept,
    // which keeps the index below in range. With parent Library/Caches (2 parts) and a row at
    // Library/Caches/Google/Chrome (4 parts), parts[2] is "Google", so the whole Google folder is
    // reported.
    if (parts.size() <= parent_parts.size() || !path_is_inside(row.rel_path, parent.rel_path)) continue;
    // The record is moved out of the optional, which is not read again.
    out.emplace_back(parts[parent_parts.size()], std::move(*running));
  }
  return out;
}

// These lower-case words are written into the category field of each listed row.
std::string_view category_word(TargetCategory category) {
  switch (category) {
    case C::System: return "system";
    case C::Developer: return "developer";
    case C::Browser: return "browser";
    case C::Trash: return "trash";
    case C::Ai: return "ai";
    case C::Communication: return "communication";
    case C::Design: return "design";
  }
  // Reached only by a value outside the enumerators; it falls back to the first category's word.
  return "system";
}

// Any value other than Low reads as medium.
std::string_view risk_word(TargetRisk risk) { return risk == R::Low ? "low" : "medium"; }

std::string_view safety_word(Safety safety) {
  switch (safety) {
    case Safety::Safe: return "safe";
    case Safety::Review: return "review";
    case Safety::Caution: return "caution";
  }
  // Reached only by a value outside the enumerators.
  return "safe";
}

// Keys are set in this order, and the listing test expects that exact key order in the output. The
// derived safety and the nesting are not part of the row.
Json to_json(const CleanTarget& target) {
  Json row = Json::object();
  row["id"] = target.id;
  row["label"] = target.label;
  row["description"] = target.description;
  row["rel_path"] = target.rel_path;
  row["category"] = category_word(target.category);
  row["risk"] = risk_word(target.risk);
  row["default_selected"] = target.default_selected;
  return row;
}

// Produces one object per target, in the span's order; an empty span gives an empty array.
Json to_json(std::span<const CleanTarget> targets) {
  Json rows = Json::array();
  for (const auto& t : targets) rows.push_back(to_json(t));
  return rows;
}

}  // namespace nimbra
