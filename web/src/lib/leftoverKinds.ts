// The interface's vocabulary for the kind labels that the engine puts on uninstall-plan
// items and leftovers (always Portuguese): the label in the interface language, its class,
// the class's safety, an icon, and what removing it means. Pure apart from the language.
import { AppWindow, Database, FileText, Folder, Package, Rocket, Smartphone } from "lucide-react";
import type { OrphanGroup } from "../api/types";
import type { IconSpec } from "../components/ItemIcon";
import { getLocale } from "../i18n";

export type Safety = "safe" | "review" | "caution";
export type LeftoverClass =
  | "app"
  | "cache"
  | "logs"
  | "crash"
  | "saved_state"
  | "prefs"
  | "cookies"
  | "webkit"
  | "agent"
  | "scripts"
  | "group"
  | "container"
  | "support"
  | "plugin"
  | "other";

export interface LeftoverExplanation {
  what: string;
  effect: string;
  keeps: string[];
  loses: string[];
  returns: string;
}

// Applied in order, each replacing its first match; a `whole` pattern must be the label.
export const KIND_LABELS_EN: ReadonlyArray<{ pt: string; en: string; whole?: boolean }> = [
  { pt: "Aplicativo", en: "App", whole: true },
  { pt: "Agente de inicialização", en: "Launch agent" },
  { pt: "Preferências", en: "Preferences" },
  { pt: "Estado salvo", en: "Saved state" },
  { pt: "(auxiliar)", en: "(helper)" },
  { pt: "(extensão)", en: "(extension)" },
  { pt: "(nome)", en: "(by name)" },
  { pt: "(pode ser compartilhado)", en: "(may be shared)" },
  { pt: "Relatório de falha", en: "Crash report" },
  { pt: "Painel de Ajustes", en: "Settings pane" },
  { pt: "Protetor de tela", en: "Screen saver" },
  { pt: "Serviço", en: "Service", whole: true },
  { pt: "Método de entrada", en: "Input method" },
  { pt: "Plug-in de áudio", en: "Audio plug-in" },
  { pt: "Driver de áudio", en: "Audio driver" },
  { pt: "Importador do Spotlight", en: "Spotlight importer" },
  { pt: "Plug-in de internet", en: "Internet plug-in" },
  { pt: "Seletor de cores", en: "Color picker" },
  { pt: "Menu de contexto", en: "Contextual menu" },
];

const isEnglish = () => getLocale().startsWith("en");

export function translateLeftoverKind(label: string): string {
  if (!isEnglish()) return label;
  let out = label;
  for (const { pt, en, whole } of KIND_LABELS_EN) {
    if (whole) {
      if (out === pt) out = en;
    } else {
      out = out.replace(pt, en);
    }
  }
  return out;
}

const PLUGIN_WORDS = ["Plug-in", "Quick Look", "Painel", "Protetor", "Serviço", "Método", "Driver", "Importador", "Seletor", "Menu de contexto"];

export function leftoverKindClass(label: string): LeftoverClass {
  const starts = (p: string) => label.startsWith(p);
  const has = (p: string) => label.includes(p);
  if (label === "Aplicativo") return "app";
  if (starts("Cache")) return "cache";
  if (starts("Logs")) return "logs";
  if (has("Relatório de falha")) return "crash";
  if (starts("Estado salvo")) return "saved_state";
  if (starts("Prefer")) return "prefs";
  if (has("Cookies")) return "cookies";
  if (starts("HTTP Storage") || starts("WebKit")) return "webkit";
  if (has("Agente de inicialização")) return "agent";
  if (starts("Application Scripts")) return "scripts";
  if (starts("Group Container")) return "group";
  if (starts("Container")) return "container";
  if (starts("Application Support")) return "support";
  if (PLUGIN_WORDS.some(has)) return "plugin";
  return "other";
}

export const LEFTOVER_CLASS_SAFETY: Record<LeftoverClass, Safety> = {
  app: "safe",
  cache: "safe",
  logs: "safe",
  crash: "safe",
  saved_state: "safe",
  agent: "safe",
  scripts: "safe",
  plugin: "safe",
  prefs: "review",
  cookies: "review",
  webkit: "review",
  other: "review",
  support: "caution",
  container: "caution",
  group: "caution",
};

export function leftoverSafety(label: string): Safety {
  return LEFTOVER_CLASS_SAFETY[leftoverKindClass(label)] ?? "review";
}

const SAFETY_RANK: Record<Safety, number> = { safe: 0, review: 1, caution: 2 };

export function worstSafety(...levels: Safety[]): Safety {
  return levels.reduce<Safety>((worst, s) => (SAFETY_RANK[s] > SAFETY_RANK[worst] ? s : worst), "safe");
}

export function orphanGroupSafety(group: OrphanGroup): Safety {
  if (group.may_contain_user_data) return "caution";
  const worst = worstSafety(...group.items.map((item) => leftoverSafety(item.kind)));
  return group.recently_used ? worstSafety(worst, "review") : worst;
}

export function leftoverIconSpec(label: string): IconSpec {
  const l = label.toLowerCase();
  const has = (p: string) => l.includes(p.toLowerCase());
  if (l.startsWith("aplicativo")) return { icon: AppWindow, tint: "blue" };
  if (has("Cache")) return { icon: Database, tint: "blue" };
  if (has("Prefer")) return { icon: FileText, tint: "gray" };
  if (has("inicializa") || has("Launch")) return { icon: Rocket, tint: "orange" };
  if (has("Container") || has("Group")) return { icon: Package, tint: "brown" };
  if (has("Log") || has("Relatório de falha")) return { icon: FileText, tint: "gray" };
  if (PLUGIN_WORDS.some(has) || has("Spotlight")) return { icon: Package, tint: "teal" };
  if (has("Backup") || has("iPhone") || has("iPad")) return { icon: Smartphone, tint: "gray" };
  return { icon: Folder, tint: "blue" };
}

type Texts = Record<LeftoverClass, [what: string, effect: string, keeps: string[], loses: string[], returns: string]>;

const EXPLANATIONS_EN: Texts = {
  app: ["The {name} application.", "The app leaves your Mac.", ["files you made with it (Documents, Desktop etc.)"], [], "You can reinstall it or take it out of the Trash."],
  cache: ["{name} cache.", "Nothing you use.", ["your files"], [], "If you reinstall, yes."],
  logs: ["{name} logs.", "Nothing changes.", ["your files"], [], "If you reinstall, yes."],
  crash: ["{name} crash reports.", "Nothing changes.", ["your files"], [], "Not needed."],
  saved_state: ["Windows {name} would reopen.", "The app opens without its previous windows.", ["your files"], ["window positions"], "Yes, as you use it."],
  agent: ["Process {name} started on its own at login.", "It stops launching on its own.", ["your files"], [], "If you reinstall, yes."],
  scripts: ["{name} automation scripts.", "Nothing changes without the app.", ["your files"], [], "If you reinstall, yes."],
  plugin: ["System extension installed by {name}.", "The extension leaves macOS.", ["your files"], [], "If you reinstall, yes."],
  prefs: ["{name} preferences (.plist).", "If you reinstall, the app starts with defaults.", ["your files"], ["app settings"], "No."],
  cookies: ["{name} cookies and web sessions.", "If you reinstall, it asks you to sign in.", ["your files"], ["login inside the app"], "No."],
  webkit: ["{name} web data (WebKit).", "If you reinstall, it asks you to sign in.", ["your files"], ["login and web data of the app"], "No."],
  support: ["{name} data in Application Support.", "If you reinstall, the app starts from scratch.", ["files outside this folder"], ["app data: may include projects, local databases, conversations and downloads"], "No."],
  container: ["{name} container (sandbox): where App Store apps keep all their data.", "If you reinstall, the app starts from scratch.", ["files outside the container"], ["documents and data kept inside the app"], "No."],
  group: ["Folder shared by apps from {name}'s vendor.", "Other apps from the same vendor may lose data.", ["files outside this folder"], ["data other apps from this vendor still use"], "No."],
  other: ["{name} file.", "Review first.", ["files outside this folder"], ["whatever is in this item"], "No."],
};

const EXPLANATIONS_PT: Texts = {
  app: ["O aplicativo {name}.", "O app sai do Mac.", ["arquivos que você criou com ele (Documentos, Mesa etc.)"], [], "Dá para reinstalar ou tirar da Lixeira."],
  cache: ["Cache do {name}.", "Nada que você use.", ["seus arquivos"], [], "Se reinstalar, sim."],
  logs: ["Logs do {name}.", "Nada muda.", ["seus arquivos"], [], "Se reinstalar, sim."],
  crash: ["Relatórios de falha do {name}.", "Nada muda.", ["seus arquivos"], [], "Não precisa."],
  saved_state: ["Janelas que o {name} reabriria.", "O app abre sem as janelas anteriores.", ["seus arquivos"], ["posição das janelas"], "Sim, ao usar."],
  agent: ["Processo que o {name} iniciava sozinho no login.", "Ele para de abrir sozinho.", ["seus arquivos"], [], "Se reinstalar, sim."],
  scripts: ["Scripts de automação do {name}.", "Nada muda sem o app.", ["seus arquivos"], [], "Se reinstalar, sim."],
  plugin: ["Extensão do sistema instalada pelo {name}.", "A extensão some do macOS.", ["seus arquivos"], [], "Se reinstalar, sim."],
  prefs: ["Preferências do {name} (.plist).", "Se reinstalar, o app volta ao padrão.", ["seus arquivos"], ["ajustes do app"], "Não."],
  cookies: ["Cookies e sessões web do {name}.", "Se reinstalar, pede login de novo.", ["seus arquivos"], ["login dentro do app"], "Não."],
  webkit: ["Dados web do {name} (WebKit).", "Se reinstalar, pede login de novo.", ["seus arquivos"], ["login e dados web do app"], "Não."],
  support: ["Dados do {name} em Application Support.", "Se reinstalar, o app começa do zero.", ["arquivos fora dessa pasta"], ["dados do app: podem ter projetos, bancos locais, conversas e downloads"], "Não."],
  container: ["Container (sandbox) do {name}: é onde apps da App Store guardam todos os dados.", "Se reinstalar, o app começa do zero.", ["arquivos fora do container"], ["documentos e dados guardados dentro do app"], "Não."],
  group: ["Pasta compartilhada entre apps do mesmo fornecedor do {name}.", "Outros apps do mesmo fornecedor podem perder dados.", ["arquivos fora dessa pasta"], ["dados que outros apps desse fornecedor ainda usam"], "Não."],
  other: ["Arquivo do {name}.", "Revise antes.", ["arquivos fora dessa pasta"], ["o que estiver nesse item"], "Não."],
};

export function leftoverExplanation(label: string, name: string): LeftoverExplanation {
  const texts = isEnglish() ? EXPLANATIONS_EN : EXPLANATIONS_PT;
  const [what, effect, keeps, loses, returns] = texts[leftoverKindClass(label)] ?? texts.other;
  const fill = (s: string) => s.split("{name}").join(name);
  return { what: fill(what), effect: fill(effect), keeps: keeps.map(fill), loses: loses.map(fill), returns: fill(returns) };
}
