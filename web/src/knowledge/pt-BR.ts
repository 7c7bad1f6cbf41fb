// Explicações dos itens em português do Brasil.
import type { Entry, Explanation, KnowledgeTable } from "./types";

const LOGINS = "logins e contas";
const PASSWORDS = "senhas salvas";
const BOOKMARKS = "favoritos";
const HISTORY = "histórico";
const TABS = "abas abertas";
const EXTENSIONS = "extensões";
const SETTINGS = "configurações";
const PROJECTS = "seus projetos e arquivos";
const tick = (command: string) => `\`${command}\``;

const browser = (name: string): Explanation => ({
  what: `Cache do ${name}: cópias de páginas, imagens e scripts dos sites que você visitou, para abrirem mais rápido.`,
  effect: `Na primeira visita depois da limpeza, cada site demora um pouco mais enquanto o ${name} baixa de novo.`,
  keeps: [LOGINS, PASSWORDS, BOOKMARKS, HISTORY, TABS, EXTENSIONS],
  loses: [],
  returns: "Sim, sozinho, enquanto você navega.",
});

const app =
  (what: string, keeps: string[]): Entry =>
  (label) => ({
    what: what.replace("{app}", label),
    effect: `O ${label} recria o que precisar; pode abrir um pouco mais devagar na primeira vez.`,
    keeps,
    loses: [],
    returns: "Sim, sozinho.",
  });

const pkg = (tool: string, command: string, overrides: Partial<Explanation> = {}): Explanation => ({
  what: `Pacotes e arquivos que o ${tool} baixou da internet e guarda para reaproveitar.`,
  effect: `O próximo ${tick(command)} baixa de novo o que faltar (precisa de internet e demora mais uma vez).`,
  keeps: [PROJECTS, "dependências já instaladas nos projetos"],
  loses: [],
  returns: `Sim, no próximo ${tick(command)}.`,
  ...overrides,
});

const chat = (name: string, kept: string): Explanation => ({
  what: `Cache do app ${name}: imagens, páginas e arquivos temporários da interface.`,
  effect: `O ${name} recarrega a interface; nada muda nas suas conversas.`,
  keeps: [kept, "login", SETTINGS],
  loses: [],
  returns: "Sim, sozinho.",
});

const messenger = (name: string): Explanation => ({
  what: `Cache do ${name}: fotos, vídeos, figurinhas e prévias que você já viu.`,
  effect: "Mídias antigas baixam de novo quando você abre a conversa.",
  keeps: ["suas mensagens", "login", SETTINGS],
  loses: [],
  returns: "Sim, conforme você usa.",
});

const editor = (name: string, kept: string): Explanation => ({
  what: `Caches internos do ${name}: código compilado (CachedData), cache web e da GPU, instaladores de extensões (.vsix) e logs.`,
  effect: `O ${name} recria esses caches; a primeira abertura pode ser um pouco mais lenta.`,
  keeps: [kept, EXTENSIONS, SETTINGS, PROJECTS],
  loses: ["logs antigos do app (só servem para suporte)"],
  returns: "Sim, na próxima vez que abrir.",
});

const web = (name: string, keeps: string[] = ["logins e sessões", "dados do app", SETTINGS]): Explanation => ({
  what: `Caches internos do ${name} (motor web Chromium/Electron): páginas, código compilado e shaders da GPU.`,
  effect: `O ${name} recria tudo; a primeira abertura pode ser um pouco mais lenta.`,
  keeps,
  loses: [],
  returns: "Sim, sozinho.",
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
  what: `Registros (logs) do ${name}: texto que o app escreve para diagnosticar problemas.`,
  effect: "Nada muda no uso do app.",
  keeps: ["seus dados no app", SETTINGS],
  loses: ["histórico de diagnóstico (só serve para suporte técnico)"],
  returns: "Sim, o app escreve logs novos.",
});

const devTool = (what: string, effect: string, returns = "Sim, sozinho."): Explanation => ({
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
    what: "Pasta de cache usada por extensões do Cursor (ex.: o navegador embutido de uma extensão). Não é onde ficam seus chats.",
    effect: "As extensões que usam a pasta começam do zero e recriam o que precisam.",
    keeps: ["seus chats do Cursor", PROJECTS, SETTINGS],
    loses: ["estado que essas extensões guardaram aqui (achamos marcas de dados — por isso Cuidado)"],
    returns: "Em parte: as extensões recriam a pasta, não o estado que guardavam.",
  },
  cursor_compile: devTool(
    "Código que o Cursor compilou antes para o editor abrir mais rápido.",
    "O Cursor compila de novo; a próxima abertura fica um pouco mais lenta.",
  ),
  vscode: app("Cache do {app}: pacotes de extensões baixados e conteúdo web.", [EXTENSIONS, SETTINGS, PROJECTS]),
  windsurf: app("Cache do {app}: conteúdo web e partes do editor baixadas.", [EXTENSIONS, SETTINGS, PROJECTS]),
  trae: app("Cache do {app}: conteúdo web e partes do editor baixadas.", [EXTENSIONS, SETTINGS, PROJECTS]),
  jetbrains: devTool(
    "Caches das IDEs JetBrains: índices de código, dados compilados e ajudantes baixados.",
    "A IDE refaz os índices na próxima abertura (pode levar alguns minutos em projetos grandes).",
    "Sim, quando você abrir um projeto de novo.",
  ),
  xcode: devTool(
    "Caches do Xcode: caches de módulos e de documentação e ajudantes baixados.",
    "O Xcode recria tudo; o primeiro build ou busca fica mais lento.",
  ),
  claude: chat("Claude", "conversas (guardadas na sua conta)"),
  claude_code: devTool(
    "Cache do Claude Code: partes baixadas e arquivos temporários da ferramenta de linha de comando.",
    "A ferramenta baixa de novo o que precisar.",
  ),
  chatgpt: chat("ChatGPT", "conversas (guardadas na sua conta)"),
  codex: devTool(
    "Cache do Codex: partes baixadas e arquivos temporários do assistente de código.",
    "O Codex baixa de novo o que precisar.",
  ),
  ollama: devTool(
    "Cache do Ollama: arquivos temporários do executor de modelos locais (seus modelos ficam em outro lugar).",
    "O Ollama recria os arquivos temporários.",
  ),
  claudebar: app("Cache do {app}: arquivos temporários do app da barra de menus.", [SETTINGS]),
  granola: chat("Granola", "notas de reuniões (guardadas na sua conta)"),
  cmux: app("Cache do {app}: conteúdo web e arquivos temporários do app de terminal.", [SETTINGS, PROJECTS]),
  conductor: app("Cache do {app}: conteúdo web e arquivos temporários do app.", [SETTINGS, PROJECTS]),
  warp: app("Cache do {app}: conteúdo web e arquivos temporários do terminal.", [SETTINGS, "seus workflows", PROJECTS]),
  docker: app("Cache do {app}: arquivos temporários do app (não são suas imagens nem containers).", [
    "imagens, containers e volumes",
    SETTINGS,
  ]),
  obsidian: app("Cache do {app}: conteúdo web do app (suas notas ficam no seu cofre).", [
    "suas notas e cofres",
    "plugins",
    SETTINGS,
  ]),
  pnpm: pkg("pnpm", "pnpm install"),
  deno: pkg("Deno", "deno run"),
  bun: pkg("Bun", "bun install"),
  yarn: pkg("Yarn", "yarn install"),
  pip: pkg("pip", "pip install"),
  python_bytecode: devTool(
    "Arquivos Python compilados (bytecode) guardados para os scripts começarem mais rápido.",
    "O Python compila de novo na próxima vez que os scripts rodarem.",
    "Sim, na próxima vez que cada script rodar.",
  ),
  node_gyp: pkg("node-gyp", "npm install", {
    what: "Cabeçalhos do Node.js que o node-gyp baixou para compilar módulos nativos.",
  }),
  typescript: devTool(
    "Cache do TypeScript: definições de tipos que o editor baixou para projetos JavaScript.",
    "O editor baixa de novo quando precisar.",
  ),
  electron: pkg("Electron", "npm install", {
    what: "Versões do Electron baixadas por projetos que empacotam apps de desktop.",
  }),
  playwright: pkg("Playwright", "npx playwright install", {
    what: "Navegadores que o Playwright baixou para rodar testes automáticos.",
    effect: "Os testes precisam dos navegadores de novo: rode `npx playwright install` (precisa de internet).",
  }),
  playwright_mcp: {
    what: "Perfil de navegador do servidor MCP do Playwright usado por assistentes de IA.",
    effect: "A próxima sessão começa com um perfil de navegador vazio.",
    keeps: [PROJECTS, "as configurações do seu assistente"],
    loses: [
      "logins e sessões feitos nesse navegador (os sites vão pedir login de novo)",
      "o histórico desse navegador",
    ],
    returns: "O perfil é recriado vazio; os logins não voltam.",
  },
  puppeteer: pkg("Puppeteer", "npm install", {
    what: "Navegadores que o Puppeteer baixou para rodar testes automáticos.",
  }),
  homebrew: pkg("Homebrew", "brew install", {
    what: "Instaladores que o Homebrew baixou (inclusive versões antigas).",
    keeps: ["programas instalados", PROJECTS],
  }),
  go_build: devTool(
    "Cache de build do Go: pacotes compilados guardados para acelerar os builds.",
    "O próximo `go build` compila tudo de novo uma vez (mais lento uma vez).",
    "Sim, no próximo build.",
  ),
  cocoapods: pkg("CocoaPods", "pod install"),
  godot: app("Cache do {app}: recursos importados e caches de shaders do motor de jogos.", [PROJECTS, SETTINGS]),
  spotify: {
    what: "Cache do Spotify: músicas e imagens tocadas recentemente.",
    effect: "As músicas voltam a tocar pela internet.",
    keeps: ["playlists e biblioteca", SETTINGS],
    loses: ["downloads offline (baixe de novo)", "login do app (pode pedir para entrar de novo)"],
    returns: "Sim, conforme você ouve.",
  },
  discord: messenger("Discord"),
  slack: messenger("Slack"),
  teams: messenger("Microsoft Teams"),
  zoom: app("Cache do {app}: arquivos temporários do app de reuniões.", ["gravações salvas em outro lugar", "login", SETTINGS]),
  whatsapp: messenger("WhatsApp"),
  telegram: messenger("Telegram"),
  teamviewer: app("Cache do {app}: arquivos temporários do app de acesso remoto.", ["sua lista de parceiros", SETTINGS]),
  figma: app("Cache do {app}: fontes, imagens e conteúdo web do app de design (seus arquivos ficam na sua conta).", [
    "seus arquivos de design",
    "login",
    SETTINGS,
  ]),
  adobe: app("Cache do {app}: prévias, fontes e arquivos de mídia temporários.", ["seus documentos", "login", SETTINGS]),
  sketch: app("Cache do {app}: prévias e arquivos temporários.", ["seus documentos", SETTINGS]),
  nimbra: {
    what: "O cache do próprio Nimbra Pro: ícones e prévias que ele fez para as telas.",
    effect: "O Nimbra Pro refaz quando uma tela precisar.",
    keeps: ["seu histórico, lista de exceções e configurações"],
    loses: [],
    returns: "Sim, sozinho.",
  },
  updater: (label) => ({
    what: `Atualização do ${label} que o atualizador automático já baixou (ou já instalou).`,
    effect: `Se havia uma atualização pendente, o ${label} baixa de novo.`,
    keeps: [`o próprio ${label}`, "dados do app, contas e configurações"],
    loses: [],
    returns: "Sim, na próxima atualização.",
  }),
  apple: {
    what: "Caches de serviços do macOS (Mapas, Spotlight, App Store, Siri…).",
    effect:
      "O macOS recria aos poucos; algumas coisas ficam lentas por alguns minutos. Muitos desses serviços estão sempre rodando, por isso nunca marcamos isto sozinhos.",
    keeps: ["arquivos e fotos", "contas e iCloud", "senhas"],
    loses: [],
    returns: "Sim, sozinho.",
  },
  other_small: {
    what: "Pastas pequenas de cache (menos de 5 MB cada) de apps que não conhecemos.",
    effect: "Cada app recria o que precisar.",
    keeps: [PROJECTS],
    loses: ["dados temporários desses apps — revise a lista"],
    returns: "Em geral sim.",
  },
};

const support: Record<string, Entry> = {
  cursor: editorOn("seus chats de IA"),
  vscode: editorOn("histórico local de arquivos"),
  windsurf: editorOn("seus chats de IA"),
  codellm: editorOn("seus chats de IA"),
  trae: editorOn("seus chats de IA"),
  comet: webOn([LOGINS, BOOKMARKS, HISTORY, EXTENSIONS, SETTINGS]),
  claude: webOn([
    "conversas (guardadas na sua conta)",
    "conectores e MCPs (claude_desktop_config.json)",
    "login",
    SETTINGS,
  ]),
  chatgpt: webOn(["conversas (guardadas na sua conta)", "login", SETTINGS]),
  codex: webOn(["suas tarefas e histórico", "login", SETTINGS]),
  granola: webOn(["notas de reuniões (guardadas na sua conta)", "login", SETTINGS]),
  grok_bot: webOn(["conversas (guardadas na sua conta)", "login", SETTINGS]),
  slack: webOn(["mensagens (guardadas no workspace)", "login", SETTINGS]),
  discord: webOn(["mensagens e servidores", "login", SETTINGS]),
  spotify: webOn(["playlists e downloads offline", "login", SETTINGS]),
  figma: webOn(["seus arquivos de design", "login", "fontes locais", SETTINGS]),
  obsidian: webOn(["suas notas e cofres", "plugins", SETTINGS]),
  docker: webOn(["imagens, containers e volumes", SETTINGS]),
  app_web_cache: (label) => web(label),
};

const logs: Record<string, Entry> = {
  logs: appLogs,
  crash_reports: {
    what: "Relatórios de falhas que o macOS criou quando apps fecharam inesperadamente.",
    effect: "Nada muda no uso dos seus apps.",
    keeps: ["seus apps e os dados deles"],
    loses: ["relatórios que você ainda não enviou ao desenvolvedor"],
    returns: "Só se um app falhar de novo.",
  },
};

const targets: Record<string, Entry> = {
  xcode_derived_data: devTool(
    "DerivedData do Xcode: produtos de build, índices e logs dos seus projetos Xcode.",
    "O próximo build de cada projeto demora mais e o índice é refeito.",
    "Sim, no próximo build.",
  ),
  simulator_caches: devTool(
    "Caches do Simulador do iOS: caches do dyld e dos runtimes.",
    "O Simulador recria tudo; a primeira abertura fica mais lenta.",
    "Sim, quando o Xcode precisar.",
  ),
  xcode_device_support: {
    what: "Símbolos de depuração que o Xcode copiou de cada iPhone ou iPad que você conectou.",
    effect: "Quando você conectar um aparelho antigo de novo, o Xcode copia os símbolos de novo (demora um pouco).",
    keeps: [PROJECTS, "seus aparelhos"],
    loses: ["símbolos de versões do iOS que você não usa mais (só voltam conectando esse aparelho)"],
    returns: "Sim, quando você conectar o aparelho de novo.",
  },
  xcode_doc_cache: devTool(
    "Cache da documentação do Xcode.",
    "O Xcode baixa ou refaz a documentação quando você abrir.",
    "Sim, quando o Xcode precisar.",
  ),
  xcode_products: devTool(
    "Produtos que o Xcode compilou para prévias e testes.",
    "O Xcode compila de novo quando precisar.",
    "Sim, no próximo build.",
  ),
  xcode_archives: {
    what: "Arquivos (Archives) de apps que você compilou no Xcode para distribuir.",
    effect: "Você não consegue mais ler relatórios de falhas das versões publicadas.",
    keeps: [PROJECTS],
    loses: ["builds e símbolos das versões publicadas"],
    returns: "Não.",
  },
  npm_cache: pkg("npm", "npm install"),
  pnpm_store: pkg("pnpm", "pnpm install", {
    what: "A store do pnpm: pacotes compartilhados pelos seus projetos por links.",
  }),
  bun_cache: pkg("Bun", "bun install"),
  yarn_cache: pkg("Yarn", "yarn install"),
  cargo_registry_cache: pkg("Cargo", "cargo build"),
  cargo_git_cache: pkg("Cargo", "cargo build", {
    what: "Dependências git que o Cargo baixou para seus projetos Rust.",
  }),
  gradle_caches: pkg("Gradle", "gradle build", {
    loses: ["builds offline até o próximo download"],
  }),
  maven_repo: pkg("Maven", "mvn install", {
    what: "O repositório local do Maven: bibliotecas que seus projetos Java usam.",
    loses: ["bibliotecas que você instalou à mão (mvn install dos seus próprios módulos)"],
  }),
  uv_cache: pkg("uv", "uv sync"),
  conda_pkgs: pkg("conda", "conda install", {
    what: "Pacotes que o conda baixou; seus ambientes guardam cópias próprias.",
  }),
  node_gyp_cache: pkg("node-gyp", "npm install", {
    what: "Cabeçalhos do Node.js que o node-gyp baixou para compilar módulos nativos.",
  }),
  composer_cache: pkg("Composer", "composer install"),
  nuget_packages: pkg("NuGet", "dotnet restore"),
  pub_cache: pkg("Dart/Flutter", "flutter pub get"),
  go_mod_cache: pkg("Go", "go mod download"),
  pip_cache: pkg("pip", "pip install"),
  homebrew_cache: pkg("Homebrew", "brew install", {
    what: "Instaladores que o Homebrew baixou (inclusive versões antigas).",
    keeps: ["programas instalados", PROJECTS],
  }),
  huggingface_cache: pkg("Hugging Face", "from_pretrained", {
    what: "Modelos de IA e conjuntos de dados baixados do Hugging Face.",
    effect: "Os modelos baixam de novo na próxima vez que um script os carregar (podem ter muitos GB).",
    returns: "Sim, quando um script carregar o modelo de novo.",
  }),
  mail_downloads: {
    what: "Cópias de anexos que o Mail salvou quando você os abriu.",
    effect: "O Mail baixa o anexo de novo quando você abrir.",
    keeps: ["seus e-mails e anexos no servidor", "anexos que você salvou em outro lugar"],
    loses: ["anexos de mensagens já apagadas do servidor"],
    returns: "Sim, quando você abrir o anexo de novo.",
  },
  docker_build_cache: {
    what: "Cache de build do Docker: camadas guardadas para acelerar builds de imagens.",
    effect: `O próximo ${tick("docker build")} demora mais. Removido pelo Docker, não vai para a Lixeira.`,
    keeps: ["imagens, containers e volumes", PROJECTS],
    loses: [],
    returns: "Sim, no próximo build.",
  },
  docker_dangling_images: {
    what: "Imagens Docker sem nome, deixadas para trás por rebuilds.",
    effect: "Removido pelo Docker, não vai para a Lixeira.",
    keeps: ["imagens com nome, containers e volumes"],
    loses: [],
    returns: "Não (não são usadas).",
  },
  docker_stopped_old: {
    what: "Containers Docker parados há 14 dias ou mais.",
    effect: "Removido pelo Docker, não vai para a Lixeira.",
    keeps: ["imagens e volumes", "containers rodando"],
    loses: ["arquivos dentro desses containers que não estão em volumes"],
    returns: "Não.",
  },
  user_trash: {
    what: "Arquivos que já estão na Lixeira.",
    effect: "Apagados de vez.",
    keeps: ["tudo o que está fora da Lixeira"],
    loses: ["o que está na Lixeira — não dá para desfazer"],
    returns: "Não.",
  },
};

const privacy: Record<string, Entry> = {
  cache: (label) => browser(label),
  recent_items: {
    what: "Listas de itens recentes do macOS (menu Apple → Itens Recentes e “Recentes” dos apps).",
    effect: "As listas de recentes ficam vazias.",
    keeps: ["os arquivos em si"],
    loses: ["atalhos para o que você abriu há pouco"],
    returns: "Vai enchendo de novo conforme você usa.",
  },
  history: (label) => ({
    what: `Histórico de navegação do ${label}.`,
    effect: "A lista de sites visitados e as sugestões da barra de endereço somem.",
    keeps: [PASSWORDS, BOOKMARKS, LOGINS],
    loses: ["histórico de sites"],
    returns: "Não.",
  }),
  cookies: (label) => ({
    what: `Cookies do ${label}: é o que mantém você logado nos sites.`,
    effect: "Você sai de todas as contas nos sites e precisa entrar de novo.",
    keeps: [PASSWORDS, BOOKMARKS, HISTORY],
    loses: ["logins em sites", "preferências de sites"],
    returns: "Não — precisa entrar de novo.",
  }),
  sessions: (label) => ({
    what: `Sessões do ${label}: as abas e janelas que ele reabre.`,
    effect: "O navegador abre sem as abas anteriores.",
    keeps: [BOOKMARKS, HISTORY, LOGINS],
    loses: ["abas abertas"],
    returns: "Não.",
  }),
  passwords: (label) => ({
    what: `Senhas salvas no ${label}.`,
    effect: "O navegador para de preencher senhas.",
    keeps: ["senhas do app Senhas / iCloud"],
    loses: ["senhas salvas só neste navegador"],
    returns: "Só se estiverem sincronizadas na sua conta.",
  }),
};

const leftover = (what: string, loses: string[] = [], returns = "Não, o app já foi removido."): Entry => (label) => ({
  what: what.replace("{app}", label),
  effect: "Vai para a Lixeira; nada mais muda.",
  keeps: [PROJECTS, "outros apps"],
  loses,
  returns,
});

const plan: Record<string, Entry> = {
  app: (label) => ({
    what: `O próprio aplicativo ${label}.`,
    effect: `O ${label} vai para a Lixeira e não abre mais.`,
    keeps: [PROJECTS, "documentos que você fez com ele"],
    loses: [`o ${label}, até você instalar de novo`],
    returns: "Só se você instalar de novo.",
  }),
  cache: leftover("Cache do {app}: arquivos temporários que ele consegue recriar."),
  logs: leftover("Logs do {app}: texto de diagnóstico."),
  crash: leftover("Relatórios de falhas do {app}."),
  saved_state: leftover("Posições de janelas que o {app} salvou para reabrir onde parou."),
  agent: leftover("Uma tarefa em segundo plano que o {app} instalou para iniciar com o Mac.", [], "Não."),
  scripts: leftover("Scripts que o {app} instalou para automação.", ["automações que usavam esses scripts"]),
  plugin: leftover("Um plug-in que o {app} adicionou ao macOS ou a outro app.", ["o recurso que esse plug-in adicionava"]),
  prefs: leftover("Configurações do {app}.", ["as configurações dele, se você instalar de novo"]),
  cookies: leftover("Cookies do {app}.", ["os logins dele, se você instalar de novo"]),
  webkit: leftover("Dados web do {app}: páginas e armazenamento das telas web dele.", [
    "os logins dele, se você instalar de novo",
  ]),
  support: leftover("Pasta de dados do {app}.", ["dados que ele guardava (documentos, bibliotecas ou bancos) — revise antes"]),
  container: leftover("Contêiner (sandbox) do {app}: dados e configurações dele.", ["dados que ele guardava — revise antes"]),
  group: leftover("Uma pasta compartilhada do {app} com os apps companheiros.", ["dados compartilhados com os apps companheiros"]),
  other: leftover("Um arquivo que o {app} deixou para trás.", ["revise antes de remover"]),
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
    "O cache de prévias e miniaturas do Quick Look.",
    "As prévias são refeitas conforme você navega pelos arquivos.",
    "Sim, conforme você navega.",
  ),
  launch_services: task(
    "A lista que liga tipos de arquivo a apps (o menu \"Abrir com\").",
    "O macOS refaz a lista; entradas repetidas ou velhas em \"Abrir com\" somem.",
    "Sim, refeita na hora.",
  ),
  ds_store_network: task(
    "Se o Finder grava arquivos .DS_Store em discos de rede.",
    "O Finder para de deixar .DS_Store em discos compartilhados; as pastas deles abrem mais rápido.",
    "Até você voltar a ligar.",
  ),
  dock_refresh: task("O Dock.", "O Dock reinicia; ele pisca por um instante.", "Sim, na hora."),
  dns_flush: task(
    "O cache de endereços dos sites que você visitou.",
    "Os nomes são consultados de novo; resolve sites que mudaram e continuam falhando.",
    "Sim, conforme você navega.",
  ),
  broken_agents: {
    what: "Tarefas em segundo plano que apontam para programas que não existem mais.",
    effect: "As entradas quebradas vão para a Lixeira; nada que funciona muda.",
    keeps: ["tarefas de apps instalados"],
    loses: [],
    returns: "Não (estavam quebradas).",
  },
  saved_state: {
    what: "Posições de janelas que os apps salvaram para reabrir onde pararam.",
    effect: "Os apps abrem com janelas novas.",
    keeps: [PROJECTS, "documentos"],
    loses: ["quais janelas estavam abertas em cada app"],
    returns: "Sim, conforme você usa os apps.",
  },
};

export const ptBR: KnowledgeTable = {
  caches,
  support,
  logs,
  targets,
  privacy,
  plan,
  optimize,
  unknownCache: (label) => ({
    what: `Pasta de cache de “${label}”. Pelas regras da Apple, apps guardam aqui só o que conseguem recriar — mas não conhecemos este app.`,
    effect: "O app recria o que precisar, se precisar.",
    keeps: [PROJECTS],
    loses: ["pode ter downloads ou dados offline deste app"],
    returns: "Normalmente sim.",
  }),
  genericTarget: (description) => ({
    what: description,
    effect: "É recriado quando precisar.",
    keeps: [PROJECTS],
    loses: [],
    returns: "Em geral sim.",
  }),
  keepReason: {
    ai_context: "seus chats e contexto de IA",
    history_local: "histórico local de arquivos",
    settings: "configurações",
    logins: "logins e sessões",
  },
  sensitiveReason: {
    logins: "logins/cookies",
    history: "histórico",
    ai_context: "contexto de IA",
    messages: "mensagens",
    project: "projetos (.git)",
    keychain: "chaves (keychain)",
  },
  supportSubtitle: {
    more: (names, rest) => `${names} e mais ${rest} pasta${rest > 1 ? "s" : ""} de cache`,
    only: (folders) => `Limpamos só ${folders}`,
    onlyKeeping: (folders, reasons) => `Limpamos só ${folders}; ${reasons} ficam`,
  },
};
