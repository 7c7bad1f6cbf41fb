// What a screen tells the model: its largest items, its totals, the user's selection and
// the item asked about, rendered after the system prompt as the turn's system text.
//
//   const pack = buildContextPack({ screen: "large", items, selectedPaths });
//   await askOnce(prompt, renderContextPack(pack));
import { getLocale, type Locale } from "../i18n";
import { MAX_PACK_VALUE_CHARS, packValue } from "./packValue";
import { keepListed } from "./pathGuard";
import { assistantSystemPrompt } from "./prompts";

export interface PackItem {
  path: string;
  id?: string;
  size_bytes?: number;
  age_days?: number;
  risk?: string;
  label?: string;
}

export interface ContextPack {
  screen: string;
  locale: Locale;
  totals: { itemCount: number; bytes: number };
  topItems: PackItem[];
  selection: { ids: string[]; paths: string[]; bytes: number };
  focusedItem?: PackItem;
  /**
   * Every item the pack was built from (not only the top ones): what the screen shows,
   * and so all that a reply may select. Not written into the system text.
   */
  shown?: readonly { id?: string; path: string }[];
}

/** An item as a screen hands it over: a modification time or an age already in days. */
export interface PackSource {
  path: string;
  id?: string;
  size_bytes?: number;
  modified_secs?: number;
  age_days?: number;
  risk?: string;
  label?: string;
}

export interface BuildPackInput {
  screen: string;
  items: readonly PackSource[];
  selectedIds?: readonly string[];
  selectedPaths?: readonly string[];
  selectionBytes?: number;
  focused?: PackSource;
  sortBySize?: boolean;
  /** Seconds since the epoch; the clock by default. */
  nowSecs?: number;
}

export const MAX_TOP_ITEMS = 20;

const sizeOf = (item: PackSource) => (typeof item.size_bytes === "number" && Number.isFinite(item.size_bytes) ? item.size_bytes : 0);

function toPackItem(item: PackSource, nowSecs: number): PackItem {
  const out: PackItem = { path: item.path };
  if (item.id !== undefined) out.id = item.id;
  if (item.size_bytes !== undefined) out.size_bytes = item.size_bytes;
  if (typeof item.modified_secs === "number" && Number.isFinite(item.modified_secs)) {
    out.age_days = Math.max(0, Math.floor((nowSecs - item.modified_secs) / 86400));
  } else if (item.modified_secs === undefined && item.age_days !== undefined) {
    out.age_days = item.age_days;
  }
  if (item.risk !== undefined) out.risk = item.risk;
  if (item.label !== undefined) out.label = item.label;
  return out;
}

export function buildContextPack(input: BuildPackInput): ContextPack {
  const nowSecs = input.nowSecs ?? Date.now() / 1000;
  const items = [...input.items];
  if (input.sortBySize !== false) items.sort((a, b) => sizeOf(b) - sizeOf(a));
  const pack: ContextPack = {
    screen: input.screen,
    locale: getLocale(),
    totals: { itemCount: items.length, bytes: items.reduce((sum, item) => sum + sizeOf(item), 0) },
    topItems: items.slice(0, MAX_TOP_ITEMS).map((item) => toPackItem(item, nowSecs)),
    selection: {
      ids: [...(input.selectedIds ?? [])],
      paths: [...(input.selectedPaths ?? [])],
      bytes: input.selectionBytes ?? 0,
    },
    shown: items.map((item) => (item.id === undefined ? { path: item.path } : { id: item.id, path: item.path })),
  };
  if (input.focused) pack.focusedItem = toPackItem(input.focused, nowSecs);
  return pack;
}

/**
 * The part of a selection that names items the pack was built from: ids of shown items
 * and paths of shown items, each once, in the given order.
 */
export function shownSelection(
  pack: ContextPack,
  selection: { ids?: readonly string[]; paths?: readonly string[] },
): { ids: string[]; paths: string[] } {
  const shown = pack.shown ?? pack.topItems;
  return {
    ids: keepListed(selection.ids ?? [], shown.flatMap((item) => (item.id === undefined ? [] : [item.id]))),
    paths: keepListed(selection.paths ?? [], shown.map((item) => item.path)),
  };
}

export function emptyContextPack(screen: string, locale: Locale): ContextPack {
  return { screen, locale, totals: { itemCount: 0, bytes: 0 }, topItems: [], selection: { ids: [], paths: [], bytes: 0 } };
}

export { MAX_PACK_VALUE_CHARS, packValue };

/** Most ids or paths of the selection the pack writes; the rest are counted. */
export const MAX_PACK_SELECTION = 100;

function packList(values: readonly string[]): string {
  const written = values.slice(0, MAX_PACK_SELECTION).map(packValue);
  if (values.length > MAX_PACK_SELECTION) written.push(`…(${values.length - MAX_PACK_SELECTION} more)`);
  return written.join(",");
}

export function renderContextPack(pack: ContextPack): string {
  const v = packValue;
  const lines = [
    assistantSystemPrompt(pack.locale),
    "",
    `Current screen: ${v(pack.screen)}`,
    `UI locale: ${v(pack.locale)}`,
    `Totals: itemCount=${v(pack.totals.itemCount)} bytes=${v(pack.totals.bytes)}`,
    "Top items:",
  ];
  pack.topItems.slice(0, MAX_TOP_ITEMS).forEach((item, index) => {
    let line = `${index + 1}. path=${v(item.path)}`;
    if (item.size_bytes !== undefined) line += ` size_bytes=${v(item.size_bytes)}`;
    if (item.age_days !== undefined) line += ` age_days=${v(item.age_days)}`;
    if (item.risk !== undefined) line += ` risk=${v(item.risk)}`;
    if (item.label !== undefined) line += ` label=${v(item.label)}`;
    if (item.id !== undefined) line += ` id=${v(item.id)}`;
    lines.push(line);
  });
  const sel = pack.selection;
  lines.push(`Current selection: ids=[${packList(sel.ids)}] paths=[${packList(sel.paths)}] bytes=${v(sel.bytes)}`);
  if (pack.focusedItem) {
    const item = pack.focusedItem;
    let line = `Focused item: path=${v(item.path)}`;
    if (item.size_bytes !== undefined) line += ` size_bytes=${v(item.size_bytes)}`;
    if (item.age_days !== undefined) line += ` age_days=${v(item.age_days)}`;
    if (item.id !== undefined) line += ` id=${v(item.id)}`;
    lines.push(line);
  }
  return lines.join("\n");
}
