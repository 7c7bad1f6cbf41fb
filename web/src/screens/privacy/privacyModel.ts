// The privacy screen's rules as plain functions: the safety of a kind, the groups by
// browser, what starts selected, what is chosen and risky, the explanation of a row and how
// a finished clean reads.
import type { PrivacyCleanReport, PrivacyKind, PrivacyTarget } from "../../api/types";
import { getLocale } from "../../i18n";

export type Safety = "safe" | "review" | "caution";

export function privacySafety(kind: PrivacyKind): Safety {
  if (kind === "cache") return "safe";
  if (kind === "recent_items") return "review";
  return "caution";
}

export const OWNER_ORDER = ["safari", "chrome", "edge", "brave", "arc", "firefox", "system"];

export interface PrivacyGroup {
  owner: string;
  appName: string;
  bundleId: string;
  running: boolean;
  rows: PrivacyTarget[];
}

export function privacyGroups(rows: PrivacyTarget[]): PrivacyGroup[] {
  const groups: PrivacyGroup[] = [];
  for (const row of rows) {
    let group = groups.find((g) => g.owner === row.owner);
    if (!group) {
      group = { owner: row.owner, appName: row.app_name, bundleId: row.bundle_id, running: false, rows: [] };
      groups.push(group);
    }
    group.rows.push(row);
    group.running ||= row.running;
  }
  const rank = (owner: string) => {
    const at = OWNER_ORDER.indexOf(owner);
    return at < 0 ? OWNER_ORDER.length : at;
  };
  // A stable sort keeps unknown owners in their own order, after the known ones.
  return groups.map((g, i) => ({ g, i })).sort((a, b) => rank(a.g.owner) - rank(b.g.owner) || a.i - b.i).map((x) => x.g);
}

export function preselection(rows: PrivacyTarget[]): Set<string> {
  return new Set(rows.filter((r) => r.default_selected && !r.running && privacySafety(r.kind) === "safe").map((r) => r.id));
}

export function chosenRows(rows: PrivacyTarget[], selected: Set<string>): PrivacyTarget[] {
  return rows.filter((r) => selected.has(r.id) && !r.running);
}

export function riskyRows(chosen: PrivacyTarget[]): PrivacyTarget[] {
  return chosen.filter((r) => privacySafety(r.kind) !== "safe");
}

export interface Explanation {
  what: string;
  effect: string;
  keeps: string[];
  loses: string[];
  returns: string;
}

type Texts = (app: string) => Record<PrivacyKind, Explanation>;

const EN: Texts = (app) => ({
  cache: {
    what: `${app} cache: copies of pages, images and scripts from sites you visited, so they load faster.`,
    effect: `The first visit to each site after cleaning is a bit slower while ${app} downloads it again.`,
    keeps: ["logins and accounts", "saved passwords", "bookmarks", "history", "open tabs", "extensions"],
    loses: [],
    returns: "Yes, on its own as you browse.",
  },
  recent_items: {
    what: "macOS recent items lists (Apple menu → Recent Items and apps' “Recents”).",
    effect: "Recents lists become empty.",
    keeps: ["the files themselves"],
    loses: ["shortcuts to what you opened recently"],
    returns: "They fill up again as you work.",
  },
  history: {
    what: `${app} browsing history.`,
    effect: "The list of visited sites and address bar suggestions disappear.",
    keeps: ["saved passwords", "bookmarks", "logins and accounts"],
    loses: ["site history"],
    returns: "No.",
  },
  cookies: {
    what: `${app} cookies: what keeps you signed in to sites.`,
    effect: "You are signed out of every site and must sign in again.",
    keeps: ["saved passwords", "bookmarks", "history"],
    loses: ["site logins", "site preferences"],
    returns: "No — sign in again.",
  },
  sessions: {
    what: `${app} sessions: the tabs and windows it reopens.`,
    effect: "The browser opens without the previous tabs.",
    keeps: ["bookmarks", "history", "logins and accounts"],
    loses: ["open tabs"],
    returns: "No.",
  },
  passwords: {
    what: `Passwords saved in ${app}.`,
    effect: "The browser stops filling passwords.",
    keeps: ["passwords in the Passwords app / iCloud"],
    loses: ["passwords saved only in this browser"],
    returns: "Only if they are synced to your account.",
  },
});

const PT: Texts = (app) => ({
  cache: {
    what: `Cache do ${app}: cópias de páginas, imagens e scripts dos sites que você visitou, para abrirem mais rápido.`,
    effect: `Na primeira visita depois da limpeza, cada site demora um pouco mais enquanto o ${app} baixa de novo.`,
    keeps: ["logins e contas", "senhas salvas", "favoritos", "histórico", "abas abertas", "extensões"],
    loses: [],
    returns: "Sim, sozinho, enquanto você navega.",
  },
  recent_items: {
    what: "Listas de itens recentes do macOS (menu Apple → Itens Recentes e “Recentes” dos apps).",
    effect: "As listas de recentes ficam vazias.",
    keeps: ["os arquivos em si"],
    loses: ["atalhos para o que você abriu há pouco"],
    returns: "Vai enchendo de novo conforme você usa.",
  },
  history: {
    what: `Histórico de navegação do ${app}.`,
    effect: "A lista de sites visitados e as sugestões da barra de endereço somem.",
    keeps: ["senhas salvas", "favoritos", "logins e contas"],
    loses: ["histórico de sites"],
    returns: "Não.",
  },
  cookies: {
    what: `Cookies do ${app}: é o que mantém você logado nos sites.`,
    effect: "Você sai de todas as contas nos sites e precisa entrar de novo.",
    keeps: ["senhas salvas", "favoritos", "histórico"],
    loses: ["logins em sites", "preferências de sites"],
    returns: "Não — precisa entrar de novo.",
  },
  sessions: {
    what: `Sessões do ${app}: as abas e janelas que ele reabre.`,
    effect: "O navegador abre sem as abas anteriores.",
    keeps: ["favoritos", "histórico", "logins e contas"],
    loses: ["abas abertas"],
    returns: "Não.",
  },
  passwords: {
    what: `Senhas salvas no ${app}.`,
    effect: "O navegador para de preencher senhas.",
    keeps: ["senhas do app Senhas / iCloud"],
    loses: ["senhas salvas só neste navegador"],
    returns: "Só se estiverem sincronizadas na sua conta.",
  },
});

export function explainPrivacy(kind: PrivacyKind, appName: string): Explanation {
  return (getLocale() === "en" ? EN : PT)(appName)[kind];
}

export interface ReportLine {
  id: string;
  row: PrivacyTarget | undefined;
  files: number;
  skippedRunning: boolean;
  errors: number;
  bytes: number;
  failed: boolean; // shown in the warning style, its bytes not claimed
}

export interface ReportSummary {
  lines: ReportLine[];
  /** The bytes that went (or would go) to the Trash: items with failures or skipped are left out. */
  claimed: number;
  /** Whether anything went to the Trash in a real run (the undo sentence is shown only then). */
  movedSomething: boolean;
}

export function summarizeReport(report: PrivacyCleanReport, rows: PrivacyTarget[]): ReportSummary {
  const byId = new Map(rows.map((r) => [r.id, r]));
  const lines = report.items.map((item) => ({
    id: item.id,
    row: byId.get(item.id),
    files: item.paths.length,
    skippedRunning: item.skipped_running,
    errors: item.errors.length,
    bytes: item.bytes,
    failed: item.skipped_running || item.errors.length > 0,
  }));
  const claimed = lines.filter((l) => !l.failed).reduce((sum, l) => sum + l.bytes, 0);
  const movedSomething = !report.dry_run && report.items.some((item) => item.trashed.length > 0);
  return { lines, claimed, movedSomething };
}
