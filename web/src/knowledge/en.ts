// Item explanations in English.
import type { Entry, Explanation, KnowledgeTable } from "./types";

const LOGINS = "logins and accounts";
const PASSWORDS = "saved passwords";
const BOOKMARKS = "bookmarks";
const HISTORY = "history";
const TABS = "open tabs";
const EXTENSIONS = "extensions";
const SETTINGS = "settings";
const PROJECTS = "your projects and files";
const tick = (command: string) => `\`${command}\``;

const browser = (name: string): Explanation => ({
  what: `${name} cache: copies of pages, images and scripts from sites you visited, so they load faster.`,
  effect: `The first visit to each site after cleaning is a bit slower while ${name} downloads it again.`,
  keeps: [LOGINS, PASSWORDS, BOOKMARKS, HISTORY, TABS, EXTENSIONS],
  loses: [],
  returns: "Yes, on its own as you browse.",
});

const app =
  (what: string, keeps: string[]): Entry =>
  (label) => ({
    what: what.replace("{app}", label),
    effect: `${label} rebuilds what it needs; it may open a bit slower the first time.`,
    keeps,
    loses: [],
    returns: "Yes, on its own.",
  });

const pkg = (tool: string, command: string, overrides: Partial<Explanation> = {}): Explanation => ({
  what: `Packages and files ${tool} downloaded from the internet and keeps for reuse.`,
  effect: `The next ${tick(command)} downloads what is missing again (needs internet, slower once).`,
  keeps: [PROJECTS, "dependencies already installed in your projects"],
  loses: [],
  returns: `Yes, on the next ${tick(command)}.`,
  ...overrides,
});

const chat = (name: string, kept: string): Explanation => ({
  what: `${name} app cache: images, pages and temporary interface files.`,
  effect: `${name} reloads its interface; nothing changes in your conversations.`,
  keeps: [kept, "login", SETTINGS],
  loses: [],
  returns: "Yes, on its own.",
});

const messenger = (name: string): Explanation => ({
  what: `${name} cache: photos, videos, stickers and previews you already saw.`,
  effect: "Old media downloads again when you open the conversation.",
  keeps: ["your messages", "login", SETTINGS],
  loses: [],
  returns: "Yes, as you use it.",
});

const editor = (name: string, kept: string): Explanation => ({
  what: `${name} internal caches: compiled code (CachedData), web and GPU caches, extension installers (.vsix) and logs.`,
  effect: `${name} rebuilds these caches; the first start may be a bit slower.`,
  keeps: [kept, EXTENSIONS, SETTINGS, PROJECTS],
  loses: ["old app logs (only useful for support)"],
  returns: "Yes, next time it opens.",
});

const web = (name: string, keeps: string[] = ["logins and sessions", "app data", SETTINGS]): Explanation => ({
  what: `${name} internal caches (Chromium/Electron web engine): pages, compiled code and GPU shaders.`,
  effect: `${name} rebuilds them; the first start may be a bit slower.`,
  keeps,
  loses: [],
  returns: "Yes, on its own.",
});

const editorOn =
  (kept: string): Entry =>
  (label) =>
    editor(label, kept);
const webOn =
  (keeps: string[]): Entry =>
  (label) =>
    web(label, keeps);

const appLogs = (name: string): Explanation => ({
  what: `${name} logs: text the app writes to diagnose problems.`,
  effect: "Nothing changes when you use the app.",
  keeps: ["your data in the app", SETTINGS],
  loses: ["diagnostic history (only useful for tech support)"],
  returns: "Yes, the app writes new logs.",
});

const devTool = (what: string, effect: string, returns = "Yes, on its own."): Explanation => ({
  what,
  effect,
  keeps: [PROJECTS],
  loses: [],
  returns,
});

const caches: Record<string, Entry> = {
  chrome: browser("Chrome"),
  safari: browser("Safari"),
  firefox: browser("Firefox"),
  edge: browser("Edge"),
  brave: browser("Brave"),
  arc: browser("Arc"),
  dia: browser("Dia"),
  comet: browser("Comet"),
  atlas: browser("Atlas"),
  cursor: {
    what: "Cache folder used by Cursor extensions (e.g. an extension's embedded browser). This is not where your chats live.",
    effect: "The extensions that use it start from scratch and rebuild what they need.",
    keeps: ["your Cursor chats", PROJECTS, SETTINGS],
    loses: ["state those extensions stored here (we found data markers inside — hence Caution)"],
    returns: "Partly: the extensions recreate the folder, not the state they kept.",
  },
  cursor_compile: devTool(
    "Code Cursor compiled ahead of time so its editor starts faster.",
    "Cursor compiles it again; the next start is a bit slower.",
  ),
  vscode: app("Visual Studio Code cache of {app}: downloaded extension packages and web content.", [EXTENSIONS, SETTINGS, PROJECTS]),
  windsurf: app("Cache of {app}: web content and downloaded pieces of the editor.", [EXTENSIONS, SETTINGS, PROJECTS]),
  trae: app("Cache of {app}: web content and downloaded pieces of the editor.", [EXTENSIONS, SETTINGS, PROJECTS]),
  jetbrains: devTool(
    "JetBrains IDE caches: code indexes, compiled data and downloaded helpers.",
    "The IDE rebuilds its indexes on the next start (it can take a few minutes on big projects).",
    "Yes, when you open a project again.",
  ),
  xcode: devTool(
    "Xcode caches: module and documentation caches and downloaded helpers.",
    "Xcode rebuilds them; the first build or search is slower.",
  ),
  claude: chat("Claude", "conversations (stored in your account)"),
  claude_code: devTool(
    "Claude Code cache: downloaded pieces and temporary files of the command-line tool.",
    "The tool downloads what it needs again.",
  ),
  chatgpt: chat("ChatGPT", "conversations (stored in your account)"),
  codex: devTool(
    "Codex cache: downloaded pieces and temporary files of the coding assistant.",
    "Codex downloads what it needs again.",
  ),
  ollama: devTool(
    "Ollama cache: temporary files of the local model runner (your models live elsewhere).",
    "Ollama recreates its temporary files.",
  ),
  claudebar: app("Cache of {app}: temporary files of the menu-bar app.", [SETTINGS]),
  granola: chat("Granola", "meeting notes (stored in your account)"),
  cmux: app("Cache of {app}: web content and temporary files of the terminal app.", [SETTINGS, PROJECTS]),
  conductor: app("Cache of {app}: web content and temporary files of the app.", [SETTINGS, PROJECTS]),
  warp: app("Cache of {app}: web content and temporary files of the terminal.", [SETTINGS, "your workflows", PROJECTS]),
  docker: app("Cache of {app}: temporary files of the desktop app (not your images or containers).", ["images, containers and volumes", SETTINGS]),
  obsidian: app("Cache of {app}: web content of the app (your notes live in your vault).", ["your notes and vaults", "plugins", SETTINGS]),
  pnpm: pkg("pnpm", "pnpm install"),
  deno: pkg("Deno", "deno run"),
  bun: pkg("Bun", "bun install"),
  yarn: pkg("Yarn", "yarn install"),
  pip: pkg("pip", "pip install"),
  python_bytecode: devTool(
    "Compiled Python files (bytecode) kept so scripts start faster.",
    "Python compiles them again the next time the scripts run.",
    "Yes, the next time each script runs.",
  ),
  node_gyp: pkg("node-gyp", "npm install", {
    what: "Node.js headers node-gyp downloaded to build native modules.",
  }),
  typescript: devTool(
    "TypeScript cache: type definitions the editor downloaded for plain JavaScript projects.",
    "The editor downloads them again when it needs them.",
  ),
  electron: pkg("Electron", "npm install", {
    what: "Electron builds downloaded by projects that package desktop apps.",
  }),
  playwright: pkg("Playwright", "npx playwright install", {
    what: "Browsers Playwright downloaded to run automated tests.",
    effect: "Tests need the browsers again: run `npx playwright install` (needs internet).",
  }),
  playwright_mcp: {
    what: "Browser profile of the Playwright MCP server used by AI assistants.",
    effect: "The next session starts with an empty browser profile.",
    keeps: [PROJECTS, "your assistant settings"],
    loses: [
      "logins and sessions made in that browser (sites will ask you to sign in again)",
      "that browser's history",
    ],
    returns: "The profile is recreated empty; logins don't come back.",
  },
  puppeteer: pkg("Puppeteer", "npm install", {
    what: "Browsers Puppeteer downloaded to run automated tests.",
  }),
  homebrew: pkg("Homebrew", "brew install", {
    what: "Installers Homebrew downloaded (old versions included).",
    keeps: ["installed programs", PROJECTS],
  }),
  go_build: devTool(
    "Go build cache: compiled packages kept to speed up builds.",
    "The next `go build` compiles everything again once (slower once).",
    "Yes, on the next build.",
  ),
  cocoapods: pkg("CocoaPods", "pod install"),
  godot: app("Cache of {app}: imported assets and shader caches of the game engine.", [PROJECTS, SETTINGS]),
  spotify: {
    what: "Spotify cache: songs and images streamed recently.",
    effect: "Songs stream again from the internet.",
    keeps: ["playlists and library", SETTINGS],
    loses: ["offline downloads (download again)", "app login (may ask you to sign in again)"],
    returns: "Yes, as you listen.",
  },
  discord: messenger("Discord"),
  slack: messenger("Slack"),
  teams: messenger("Microsoft Teams"),
  zoom: app("Cache of {app}: temporary files of the meeting app.", ["recordings saved elsewhere", "login", SETTINGS]),
  whatsapp: messenger("WhatsApp"),
  telegram: messenger("Telegram"),
  teamviewer: app("Cache of {app}: temporary files of the remote-access app.", ["your partner list", SETTINGS]),
  figma: app("Cache of {app}: fonts, images and web content of the design app (your files live in your account).", [
    "your design files",
    "login",
    SETTINGS,
  ]),
  adobe: app("Cache of {app}: previews, fonts and temporary media files.", ["your documents", "login", SETTINGS]),
  sketch: app("Cache of {app}: previews and temporary files.", ["your documents", SETTINGS]),
  nimbra: {
    what: "Nimbra Pro's own cache: icons and previews it made for its screens.",
    effect: "Nimbra Pro makes them again when a screen needs them.",
    keeps: ["your history, whitelist and settings"],
    loses: [],
    returns: "Yes, on its own.",
  },
  updater: (label) => ({
    what: `${label} update the auto-updater already downloaded (or installed).`,
    effect: `If an update was pending, ${label} downloads it again.`,
    keeps: [`${label} itself`, "app data, accounts and settings"],
    loses: [],
    returns: "Yes, on the next update.",
  }),
  apple: {
    what: "macOS service caches (Maps, Spotlight, App Store, Siri…).",
    effect:
      "macOS rebuilds them gradually; some things are slow for a few minutes. Many of these services are always running, so we never check this for you.",
    keeps: ["files and photos", "accounts and iCloud", "passwords"],
    loses: [],
    returns: "Yes, on its own.",
  },
  other_small: {
    what: "Small cache folders (under 5 MB each) from apps we don't know.",
    effect: "Each app rebuilds what it needs.",
    keeps: [PROJECTS],
    loses: ["temporary data of those apps — review the list"],
    returns: "Usually yes.",
  },
};

const support: Record<string, Entry> = {
  cursor: editorOn("your AI chats"),
  vscode: editorOn("local file history"),
  windsurf: editorOn("your AI chats"),
  codellm: editorOn("your AI chats"),
  trae: editorOn("your AI chats"),
  comet: webOn([LOGINS, BOOKMARKS, HISTORY, EXTENSIONS, SETTINGS]),
  claude: webOn([
    "conversations (stored in your account)",
    "connectors and MCPs (claude_desktop_config.json)",
    "login",
    SETTINGS,
  ]),
  chatgpt: webOn(["conversations (stored in your account)", "login", SETTINGS]),
  codex: webOn(["your tasks and history", "login", SETTINGS]),
  granola: webOn(["meeting notes (stored in your account)", "login", SETTINGS]),
  grok_bot: webOn(["conversations (stored in your account)", "login", SETTINGS]),
  slack: webOn(["messages (stored in the workspace)", "login", SETTINGS]),
  discord: webOn(["messages and servers", "login", SETTINGS]),
  spotify: webOn(["playlists and offline downloads", "login", SETTINGS]),
  figma: webOn(["your design files", "login", "local fonts", SETTINGS]),
  obsidian: webOn(["your notes and vaults", "plugins", SETTINGS]),
  docker: webOn(["images, containers and volumes", SETTINGS]),
  app_web_cache: (label) => web(label),
};

const logs: Record<string, Entry> = {
  logs: appLogs,
  crash_reports: {
    what: "Crash reports macOS created when apps quit unexpectedly.",
    effect: "Nothing changes when you use your apps.",
    keeps: ["your apps and their data"],
    loses: ["reports you haven't sent to the developer yet"],
    returns: "Only if an app crashes again.",
  },
};

const xcode = (what: string, effect: string, returns = "Yes, when Xcode needs it."): Explanation =>
  devTool(what, effect, returns);

const targets: Record<string, Entry> = {
  xcode_derived_data: xcode(
    "Xcode DerivedData: build products, indexes and logs of your Xcode projects.",
    "The next build of each project takes longer and the index is rebuilt.",
    "Yes, on the next build.",
  ),
  simulator_caches: xcode(
    "Caches of the iOS Simulator: dyld and runtime caches.",
    "The Simulator rebuilds them; the first launch is slower.",
  ),
  xcode_device_support: {
    what: "Debug symbols Xcode copied from each iPhone or iPad you connected.",
    effect: "When you connect an old device again, Xcode copies its symbols again (it takes a while).",
    keeps: [PROJECTS, "your devices"],
    loses: ["symbols of iOS versions you no longer use (they come back only by connecting that device)"],
    returns: "Yes, when you connect the device again.",
  },
  xcode_doc_cache: xcode("Xcode documentation cache.", "Xcode downloads or rebuilds the documentation when you open it."),
  xcode_products: xcode(
    "Products Xcode built for previews and testing.",
    "Xcode builds them again when needed.",
    "Yes, on the next build.",
  ),
  xcode_archives: {
    what: "Archives of apps you built in Xcode for distribution.",
    effect: "You can no longer read crash reports from published versions.",
    keeps: [PROJECTS],
    loses: ["builds and symbols of published versions"],
    returns: "No.",
  },
  npm_cache: pkg("npm", "npm install"),
  pnpm_store: pkg("pnpm", "pnpm install", {
    what: "The pnpm store: packages shared by your projects through links.",
  }),
  bun_cache: pkg("Bun", "bun install"),
  yarn_cache: pkg("Yarn", "yarn install"),
  cargo_registry_cache: pkg("Cargo", "cargo build"),
  cargo_git_cache: pkg("Cargo", "cargo build", {
    what: "Git dependencies Cargo checked out for your Rust projects.",
  }),
  gradle_caches: pkg("Gradle", "gradle build", {
    loses: ["offline builds until the next download"],
  }),
  maven_repo: pkg("Maven", "mvn install", {
    what: "The local Maven repository: libraries your Java projects use.",
    loses: ["libraries you installed locally by hand (mvn install of your own modules)"],
  }),
  uv_cache: pkg("uv", "uv sync"),
  conda_pkgs: pkg("conda", "conda install", {
    what: "Packages conda downloaded; your environments keep their own copies.",
  }),
  node_gyp_cache: pkg("node-gyp", "npm install", {
    what: "Node.js headers node-gyp downloaded to build native modules.",
  }),
  composer_cache: pkg("Composer", "composer install"),
  nuget_packages: pkg("NuGet", "dotnet restore"),
  pub_cache: pkg("Dart/Flutter", "flutter pub get"),
  go_mod_cache: pkg("Go", "go mod download"),
  pip_cache: pkg("pip", "pip install"),
  homebrew_cache: pkg("Homebrew", "brew install", {
    what: "Installers Homebrew downloaded (old versions included).",
    keeps: ["installed programs", PROJECTS],
  }),
  huggingface_cache: pkg("Hugging Face", "from_pretrained", {
    what: "AI models and data sets downloaded from Hugging Face.",
    effect: "Models download again the next time a script loads them (they can be many GB).",
    returns: "Yes, when a script loads the model again.",
  }),
  mail_downloads: {
    what: "Copies of attachments Mail saved when you opened them.",
    effect: "Mail downloads an attachment again when you open it.",
    keeps: ["your e-mails and attachments on the server", "attachments you saved elsewhere"],
    loses: ["attachments of messages already deleted from the server"],
    returns: "Yes, when you open the attachment again.",
  },
  docker_build_cache: {
    what: "Docker's build cache: layers kept to speed up image builds.",
    effect: `The next ${tick("docker build")} takes longer. Removed by Docker, not moved to the Trash.`,
    keeps: ["images, containers and volumes", PROJECTS],
    loses: [],
    returns: "Yes, on the next build.",
  },
  docker_dangling_images: {
    what: "Docker images without a name, left behind by rebuilds.",
    effect: "Removed by Docker, not moved to the Trash.",
    keeps: ["named images, containers and volumes"],
    loses: [],
    returns: "No (they are not used).",
  },
  docker_stopped_old: {
    what: "Docker containers stopped for 14 days or more.",
    effect: "Removed by Docker, not moved to the Trash.",
    keeps: ["images and volumes", "running containers"],
    loses: ["files inside those containers that are not in volumes"],
    returns: "No.",
  },
  user_trash: {
    what: "Files already in the Trash.",
    effect: "Deleted for good.",
    keeps: ["everything outside the Trash"],
    loses: ["what's in the Trash — cannot be undone"],
    returns: "No.",
  },
};

const privacy: Record<string, Entry> = {
  cache: (label) => browser(label),
  recent_items: {
    what: "macOS recent items lists (Apple menu → Recent Items and apps' “Recents”).",
    effect: "Recents lists become empty.",
    keeps: ["the files themselves"],
    loses: ["shortcuts to what you opened recently"],
    returns: "They fill up again as you work.",
  },
  history: (label) => ({
    what: `${label} browsing history.`,
    effect: "The list of visited sites and address bar suggestions disappear.",
    keeps: [PASSWORDS, BOOKMARKS, LOGINS],
    loses: ["site history"],
    returns: "No.",
  }),
  cookies: (label) => ({
    what: `${label} cookies: what keeps you signed in to sites.`,
    effect: "You are signed out of every site and must sign in again.",
    keeps: [PASSWORDS, BOOKMARKS, HISTORY],
    loses: ["site logins", "site preferences"],
    returns: "No — sign in again.",
  }),
  sessions: (label) => ({
    what: `${label} sessions: the tabs and windows it reopens.`,
    effect: "The browser opens without the previous tabs.",
    keeps: [BOOKMARKS, HISTORY, LOGINS],
    loses: ["open tabs"],
    returns: "No.",
  }),
  passwords: (label) => ({
    what: `Passwords saved in ${label}.`,
    effect: "The browser stops filling passwords.",
    keeps: ["passwords in the Passwords app / iCloud"],
    loses: ["passwords saved only in this browser"],
    returns: "Only if they are synced to your account.",
  }),
};

const leftover = (what: string, loses: string[] = [], returns = "No, the app is gone."): Entry => (label) => ({
  what: what.replace("{app}", label),
  effect: "Moved to the Trash; nothing else changes.",
  keeps: [PROJECTS, "other apps"],
  loses,
  returns,
});

const plan: Record<string, Entry> = {
  app: (label) => ({
    what: `The ${label} application itself.`,
    effect: `${label} is moved to the Trash and no longer opens.`,
    keeps: [PROJECTS, "documents you made with it"],
    loses: [`${label} until you install it again`],
    returns: "Only if you install it again.",
  }),
  cache: leftover("Cache of {app}: temporary files it can rebuild."),
  logs: leftover("Logs of {app}: diagnostic text."),
  crash: leftover("Crash reports of {app}."),
  saved_state: leftover("Window positions {app} saved to reopen where it left off."),
  agent: leftover("A background task {app} installed to start with your Mac.", [], "No."),
  scripts: leftover("Scripts {app} installed for automation.", ["automations that used them"]),
  plugin: leftover("A plug-in {app} added to macOS or another app.", ["the feature that plug-in added"]),
  prefs: leftover("Settings of {app}.", ["its settings, if you install it again"]),
  cookies: leftover("Cookies of {app}.", ["its sign-ins, if you install it again"]),
  webkit: leftover("Web data of {app}: pages and storage of its web views.", ["its sign-ins, if you install it again"]),
  support: leftover("Data folder of {app}.", ["data it kept (documents, libraries or databases) — review before removing"]),
  container: leftover("Sandbox container of {app}: its data and settings.", ["data it kept — review before removing"]),
  group: leftover("A shared folder of {app} and its companion apps.", ["data shared with its companion apps"]),
  other: leftover("A file {app} left behind.", ["review it before removing"]),
};

const task = (what: string, effect: string, returns: string): Explanation => ({
  what,
  effect,
  keeps: [PROJECTS, SETTINGS],
  loses: [],
  returns,
});

const optimize: Record<string, Entry> = {
  quick_look: task(
    "Quick Look's previews and thumbnails cache.",
    "Previews are made again as you browse files.",
    "Yes, as you browse.",
  ),
  launch_services: task(
    "The list that links file types to apps (the \"Open With\" menu).",
    "macOS rebuilds the list; duplicate or stale entries in \"Open With\" go away.",
    "Yes, rebuilt at once.",
  ),
  ds_store_network: task(
    "Whether Finder writes .DS_Store files on network drives.",
    "Finder stops leaving .DS_Store files on shared drives; folders on them open faster.",
    "Until you switch it back.",
  ),
  dock_refresh: task("The Dock.", "The Dock restarts; it blinks for a moment.", "Yes, at once."),
  dns_flush: task(
    "The cache of addresses of sites you visited.",
    "Names are looked up again; fixes sites that moved and still fail.",
    "Yes, as you browse.",
  ),
  broken_agents: {
    what: "Background tasks that point to programs that no longer exist.",
    effect: "The broken entries go to the Trash; nothing that works changes.",
    keeps: ["tasks of installed apps"],
    loses: [],
    returns: "No (they were broken).",
  },
  saved_state: {
    what: "Window positions apps saved to reopen where they left off.",
    effect: "Apps open with fresh windows.",
    keeps: [PROJECTS, "documents"],
    loses: ["which windows were open in each app"],
    returns: "Yes, as you use the apps.",
  },
};

export const en: KnowledgeTable = {
  caches,
  support,
  logs,
  targets,
  privacy,
  plan,
  optimize,
  unknownCache: (label) => ({
    what: `Cache folder of “${label}”. By Apple's rules, apps only keep here what they can rebuild — but we don't know this app.`,
    effect: "The app rebuilds what it needs, if it needs it.",
    keeps: [PROJECTS],
    loses: ["may hold downloads or offline data of this app"],
    returns: "Normally yes.",
  }),
  genericTarget: (description) => ({
    what: description,
    effect: "It is rebuilt when needed.",
    keeps: [PROJECTS],
    loses: [],
    returns: "Usually yes.",
  }),
  keepReason: {
    ai_context: "your chats and AI context",
    history_local: "local file history",
    settings: "settings",
    logins: "logins and sessions",
  },
  sensitiveReason: {
    logins: "logins/cookies",
    history: "history",
    ai_context: "AI context",
    messages: "messages",
    project: "projects (.git)",
    keychain: "keychains",
  },
  supportSubtitle: {
    more: (names, rest) => `${names} and ${rest} more cache folder${rest > 1 ? "s" : ""}`,
    only: (folders) => `We only clean ${folders}`,
    onlyKeeping: (folders, reasons) => `We only clean ${folders}; ${reasons} stay`,
  },
};
