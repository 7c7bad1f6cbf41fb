// Plain-words explanations of every item the interface offers for cleaning, in the
// current interface language, and the phrases built from a row's details.
import { getLocale, translate } from "../i18n";
import type { CleanRow } from "../lib/cleanRows";
import { en } from "./en";
import { ptBR } from "./pt-BR";
import type { Entry, Explanation, KnowledgeTable } from "./types";

export type { Entry, Explanation, KnowledgeTable } from "./types";

const TABLES: Record<string, KnowledgeTable> = { "pt-BR": ptBR, en };

export function knowledge(): KnowledgeTable {
  return TABLES[getLocale()] ?? ptBR;
}

const has = (group: Record<string, Entry>, key: string | null | undefined): key is string =>
  key !== null && key !== undefined && Object.prototype.hasOwnProperty.call(group, key);

function build(entry: Entry, label: string): Explanation {
  return typeof entry === "function" ? entry(label) : entry;
}

export function explainItem(row: CleanRow): Explanation {
  const k = knowledge();
  if (row.child) {
    // The group of small folders has no label of its own: a builder would name nobody.
    const label = row.label || (row.child.key === "@other" ? translate("clean.otherSmall") : row.label);
    if (row.section === "logs") {
      const key = row.kb ?? "logs";
      return build(has(k.logs, key) ? k.logs[key] : k.logs.logs, label);
    }
    if (row.section === "support") {
      const key = row.kb ?? "";
      return build(has(k.support, key) ? k.support[key] : k.support.app_web_cache, label);
    }
    return has(k.caches, row.kb) ? build(k.caches[row.kb], label) : k.unknownCache(label);
  }
  if (has(k.targets, row.id)) return build(k.targets[row.id], row.label);
  return k.genericTarget(row.target?.description || row.label);
}

/** For a support child: which cache folders are emptied and which data stays. */
export function supportSubtitle(row: CleanRow): string | null {
  const cleans = row.child?.cleans ?? [];
  if (row.section !== "support" || cleans.length === 0) return null;
  const k = knowledge();
  const reasons: string[] = [];
  for (const [, reason] of row.child?.keeps ?? []) {
    const text = k.keepReason[reason] ?? reason;
    if (!reasons.includes(text)) reasons.push(text);
  }
  const names = cleans.slice(0, 2).join(", ");
  const folders = cleans.length > 2 ? k.supportSubtitle.more(names, cleans.length - 2) : names;
  return reasons.length === 0
    ? k.supportSubtitle.only(folders)
    : k.supportSubtitle.onlyKeeping(folders, reasons.join(", "));
}

export function sensitiveReasons(kinds: readonly string[]): string[] {
  const k = knowledge();
  return kinds.map((kind) => (Object.prototype.hasOwnProperty.call(k.sensitiveReason, kind) ? k.sensitiveReason[kind] : kind));
}

export function explainPrivacy(kind: string, label: string): Explanation | null {
  const k = knowledge();
  return has(k.privacy, kind) ? build(k.privacy[kind], label) : null;
}

export function explainLeftover(kind: string, label: string): Explanation {
  const k = knowledge();
  return build(has(k.plan, kind) ? k.plan[kind] : k.plan.other, label);
}

export function explainTask(task: string): Explanation | null {
  const k = knowledge();
  return has(k.optimize, task) ? build(k.optimize[task], "") : null;
}
