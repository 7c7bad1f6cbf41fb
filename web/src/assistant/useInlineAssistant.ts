// The inline assistant of one screen: key status, the running chip, the bar card and
// the card actions. Its only effect on the screen is a selection, and never a wider one
// than the screen would make itself; every destructive step opens the screen's own
// confirmation.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { api, errorText } from "../api";
import { getLocale, translate, type Params } from "../i18n";
import { useScreenShown } from "../lib/screenShown";
import { askOnce } from "./clients";
import { shownSelection, type ContextPack, type PackSource } from "./contextPack";
import { dockerSafeTargetIds, type AssistantScreenId } from "./inlineChips";
import { runInlineIntent, type CardAction, type InlineCard } from "./inlineTurn";
import { filterUserFileSelection, isUserFileScreen, knownHomeFolder, regenerableCachePaths } from "./pathGuard";
import type { InlineIntent } from "./prompts";
import { createToolRegistry } from "./toolRegistry";
import type { WhatIsThisButtonProps } from "./WhatIsThisButton";

export interface ListedItem {
  id?: string;
  path: string;
  exists?: boolean;
}

export interface Selection {
  ids: string[];
  paths: string[];
}

export interface AssistantScreenAdapter {
  screen: AssistantScreenId;
  buildPack: (focused?: PackSource) => ContextPack;
  /** Selects what the screen allows of the given items; answers what it actually selected. */
  applySelection: (selection: Selection) => Selection | void;
  /** Opens the screen's own confirmation; false when there is nothing it can confirm. */
  openConfirm: () => boolean | void;
  listItems?: () => ListedItem[];
}

export interface AppliedSelection extends Selection {
  dropped: number;
  /** What the screen selected (nothing when nothing was passed on). */
  applied: Selection;
}

export interface InlineAssistant {
  hasKey: boolean;
  loadingIntent: InlineIntent | null;
  barCard: InlineCard | null;
  barError: string | null;
  barLocal: string | null;
  onChip: (intent: InlineIntent) => void;
  onCardAction: (action: CardAction, card?: InlineCard) => void;
  /** Re-checks the key once; goes to Settings when there still is none. Answers whether a key is there. */
  onNeedKey: (intent?: InlineIntent) => Promise<boolean>;
  dismiss: () => void;
  retry: () => void;
  reviewKey: () => void;
  /** Everything a row's "What is this?" link needs but the item. */
  linkProps: Omit<WhatIsThisButtonProps, "item">;
}

// The assistant's own texts are kept as keys and written when shown, so a card or a
// message already on screen follows a language switch.
interface LocalText {
  key: string;
  params?: Params;
}
type CardTexts = Partial<Record<"summary" | "risk" | "suggestion" | "notice", LocalText>>;
type StoredCard = InlineCard & { local?: CardTexts };

const write = (text: LocalText) => translate(text.key, text.params);

function shownCard(card: StoredCard | null): InlineCard | null {
  if (!card?.local) return card;
  const out: StoredCard = { ...card };
  for (const [field, text] of Object.entries(card.local) as [keyof CardTexts, LocalText][]) out[field] = write(text);
  return out;
}

// Items, not entries: a screen may answer each selected row with both its id and its path.
const count = (s: Selection) => Math.max(s.ids.length, s.paths.length);

export function goToSettings(): void {
  window.location.hash = "settings";
}

export function useInlineAssistant(adapter: AssistantScreenAdapter): InlineAssistant {
  const [hasKey, setHasKey] = useState(false);
  const [loadingIntent, setLoadingIntent] = useState<InlineIntent | null>(null);
  const [barCard, setBarCard] = useState<StoredCard | null>(null);
  const [barError, setBarError] = useState<string | null>(null);
  const [barLocal, setBarLocal] = useState<LocalText | null>(null);
  const lastIntent = useRef<InlineIntent | null>(null);
  const hasKeyRef = useRef(false);
  const cardRef = useRef<StoredCard | null>(null);
  // Screens hand a fresh adapter each render; the latest one is always used.
  const adapterRef = useRef(adapter);
  adapterRef.current = adapter;
  const screen = adapter.screen;

  const setKey = useCallback((value: boolean) => {
    hasKeyRef.current = value;
    setHasKey(value);
  }, []);
  const showCard = useCallback((card: StoredCard | null) => {
    cardRef.current = card;
    setBarCard(card);
  }, []);

  useEffect(() => {
    let live = true;
    // A check that failed (even synchronously) is no answer of "no key": the chips stay
    // usable, and a request reads the key itself, saying its own failure if it has one.
    Promise.resolve()
      .then(() => api.assistantKeyStatus())
      .then(
        (value) => live && setKey(value === true),
        () => live && setKey(true),
      );
    return () => {
      live = false;
    };
  }, [setKey]);

  // A reply selects only among what the screen shows right now: the items its pack is
  // built from, never an item a search or a filter hides.
  const filteredApply = useCallback(
    (selection: Partial<Selection>): AppliedSelection => {
      const filtered = filterUserFileSelection(screen, selection);
      const wanted = shownSelection(adapterRef.current.buildPack(), filtered);
      let applied: Selection = { ids: [], paths: [] };
      if (wanted.ids.length || wanted.paths.length) {
        applied = adapterRef.current.applySelection(wanted) ?? wanted;
      }
      return { ...filtered, applied };
    },
    [screen],
  );

  const listed = useCallback((): ListedItem[] => {
    const a = adapterRef.current;
    return a.listItems ? a.listItems() : a.buildPack().topItems;
  }, []);

  // Mends the card of a model turn so it never claims a selection the screen did not make.
  const cardAfterApply = useCallback(
    (card: InlineCard, named: Selection, applied: Selection): StoredCard => {
      const total = count(named);
      if (total === 0) return card;
      const out: StoredCard = { ...card, ids: applied.ids, paths: applied.paths, scoped: true };
      const made = count(applied);
      if (made === 0) out.local = { notice: { key: "assistant.inline.notSelected" } };
      else if (made < total) out.local = { notice: { key: "assistant.inline.partlySelected", params: { count: made, total } } };
      return out;
    },
    [],
  );

  // The running turn. Close, a newer turn or leaving the screen aborts it: its request ends,
  // and nothing it would have selected or shown comes after.
  const turnRef = useRef<AbortController | null>(null);
  const endTurn = useCallback(() => {
    turnRef.current?.abort();
    turnRef.current = null;
  }, []);
  useEffect(() => endTurn, [endTurn]);

  const run = useCallback(
    async (intent: InlineIntent, priorSummary?: string) => {
      turnRef.current?.abort();
      const turn = new AbortController();
      turnRef.current = turn;
      const live = () => !turn.signal.aborted;
      setLoadingIntent(intent);
      lastIntent.current = intent;
      setBarError(null);
      setBarLocal(null);
      try {
        // What may be selected among the user's files is judged by the home folder; should
        // the start-up answer have failed, the host is asked once more (no answer: nothing).
        if (isUserFileScreen(screen) && knownHomeFolder() === null) await api.homeFolder();
        if (!live()) return;
        if (intent === "docker_safe") {
          const picked = listed().filter((item) => item.id !== undefined && dockerSafeTargetIds.includes(item.id) && item.exists !== false);
          const named = { ids: picked.map((item) => item.id as string), paths: picked.map((item) => item.path) };
          const { applied } = filteredApply(named);
          const selected = count(applied) > 0;
          const local: CardTexts = {
            summary: { key: selected ? "assistant.inline.dockerSafeSummary" : "assistant.inline.dockerSafeNotSelected" },
            risk: { key: "assistant.inline.dockerSafeRisk" },
            suggestion: { key: "assistant.inline.dockerSafeLeftOut" },
          };
          showCard({
            summary: write(local.summary!),
            local,
            ids: applied.ids,
            paths: applied.paths,
            actions: ["select_paths", "propose_trash"],
            scoped: true,
          });
          return;
        }
        if (intent === "select_safe" && isUserFileScreen(screen)) {
          const paths = regenerableCachePaths(listed());
          let made = 0;
          if (paths.length) {
            const applied = adapterRef.current.applySelection({ ids: [], paths });
            made = applied ? applied.paths.length : paths.length;
          }
          showCard(null);
          setBarLocal(
            made > 0 ? { key: "assistant.inline.userFilesCachesOnly", params: { count: made } } : { key: "assistant.inline.userFilesNoAuto" },
          );
          return;
        }
        const pack = adapterRef.current.buildPack();
        const registry = createToolRegistry(() => ({
          screen,
          locale: getLocale(),
          applySelection: (selection) => {
            if (!live()) return { ok: false, error: "closed" };
            const result = filteredApply(selection);
            return { ok: true, data: { applied: true, refused_user_files: result.dropped } };
          },
        }));
        const result = await runInlineIntent(
          { intent, pack, hasApiKey: hasKeyRef.current, priorSummary },
          { send: (user, system) => askOnce(user, system, turn.signal), executeTool: registry.execute },
        );
        if (!live()) return;
        if (result.kind === "need_key") {
          goToSettings();
        } else if (result.kind === "need_selection") {
          showCard(null);
          setBarLocal({ key: "assistant.inline.needSelection" });
        } else if (result.kind === "error") {
          showCard(null);
          setBarError(result.error || "error");
        } else if (result.selected) {
          const { applied } = filteredApply(result.selected);
          showCard(cardAfterApply(result.card, result.selected, applied));
        } else {
          showCard(result.card);
        }
      } catch (error) {
        if (live()) setBarError(errorText(error));
      } finally {
        if (turnRef.current === turn) {
          turnRef.current = null;
          setLoadingIntent(null);
        }
      }
    },
    [screen, listed, filteredApply, cardAfterApply, showCard],
  );

  const onNeedKey = useCallback(
    async (intent?: InlineIntent): Promise<boolean> => {
      let found = false;
      try {
        found = (await api.assistantKeyStatus()) === true;
      } catch {
        found = false;
      }
      if (!found) {
        goToSettings();
        return false;
      }
      setKey(true);
      if (intent) void run(intent);
      return true;
    },
    [run, setKey],
  );

  const onChip = useCallback((intent: InlineIntent) => void run(intent), [run]);

  const onCardAction = useCallback(
    (action: CardAction, given?: InlineCard) => {
      const card = given ?? cardRef.current;
      if (!card) return;
      const named = { ids: card.ids ?? [], paths: card.paths ?? [] };
      if (action === "explain") {
        void run("explain_more", shownCard(card)?.summary);
        return;
      }
      if (action === "select_paths") {
        if (count(named) === 0) return;
        const { applied } = filteredApply(named);
        if (count(applied) === 0) {
          setBarLocal({ key: isUserFileScreen(screen) ? "assistant.inline.userFilesNoAuto" : "assistant.inline.notSelected" });
        }
        return;
      }
      // propose_trash: only what the card names and the screen selected goes to the dialog.
      if (count(named) > 0 || card.scoped) {
        const applied = count(named) > 0 ? filteredApply(named).applied : named;
        if (count(applied) === 0) {
          setBarLocal({ key: isUserFileScreen(screen) ? "assistant.inline.userFilesNoAuto" : "assistant.inline.selectFirst" });
          return;
        }
      } else if (isUserFileScreen(screen)) {
        setBarLocal({ key: "assistant.inline.userFilesNoAuto" });
        return;
      }
      setConfirmRequest((n) => n + 1);
    },
    [run, filteredApply, screen],
  );

  // The dialog opens after the screen has rendered the selection just applied, so the
  // screen confirms what it now shows rather than what it held before the click.
  const [confirmRequest, setConfirmRequest] = useState(0);
  useEffect(() => {
    if (confirmRequest === 0) return;
    if (adapterRef.current.openConfirm() === false) setBarLocal({ key: "assistant.inline.selectFirst" });
  }, [confirmRequest]);

  const dismiss = useCallback(() => {
    endTurn();
    setLoadingIntent(null);
    showCard(null);
    setBarError(null);
    setBarLocal(null);
  }, [showCard, endTurn]);

  // Leaving the screen hides it without unmounting it: a turn still running then ends as
  // Close ends it, in the same commit that hides the screen, so no reply selects or shows
  // anything on a screen the user no longer sees. A card already shown stays.
  const shown = useScreenShown();
  useLayoutEffect(() => {
    if (!shown && turnRef.current) dismiss();
  }, [shown, dismiss]);

  const retry = useCallback(() => {
    if (lastIntent.current) void run(lastIntent.current, shownCard(cardRef.current)?.summary);
  }, [run]);

  const buildPack = useCallback((focused?: PackSource) => adapterRef.current.buildPack(focused), []);
  const linkProps = useMemo(
    () => ({ screen, buildPack, hasApiKey: hasKey, onNeedKey: () => onNeedKey(), onAction: onCardAction }),
    [screen, buildPack, hasKey, onNeedKey, onCardAction],
  );

  return {
    linkProps,
    hasKey,
    loadingIntent,
    barCard: shownCard(barCard),
    barError,
    barLocal: barLocal && write(barLocal),
    onChip,
    onCardAction,
    onNeedKey,
    dismiss,
    retry,
    reviewKey: goToSettings,
  };
}
