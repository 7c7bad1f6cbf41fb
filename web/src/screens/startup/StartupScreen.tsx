// The startup screen: the user's launch agents, switched off and on again by editing
// their files (nothing is deleted), and the login items that System Settings manages.
import { Power, PowerOff } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { api, failedStep } from "../../api";
import type { StartupItem } from "../../api/types";
import {
  AssistantBar,
  WhatIsThisButton,
  buildContextPack,
  startupPackItems,
  startupProposalFor,
  startupSelectionFor,
  useInlineAssistant,
} from "../../assistant";
import { AppIcon, Card, ConfirmDialog, ErrorNote, PageHeader, PathText, Spinner } from "../../components";
import { translate } from "../../i18n";
import { LOGIN_ITEMS_SETTINGS_URL, withEnabled } from "./startupItems";
import "./startup.css";

export function StartupScreen() {
  const [items, setItems] = useState<StartupItem[] | null>(null);
  // Why the list could not be read, and why the last switch failed: both are said.
  const [error, setError] = useState<unknown>(null);
  const [switchError, setSwitchError] = useState<unknown>(null);
  const [loading, setLoading] = useState(true);
  // The list could not be read: nothing is shown as if the account had no startup items.
  const [unread, setUnread] = useState(false);
  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set());
  const [pending, setPending] = useState<StartupItem | null>(null);
  const [confirmOpen, setConfirmOpen] = useState(false);
  // Only the inline assistant selects here; the rows show what it picked.
  const [selected, setSelected] = useState<readonly string[]>([]);

  // Reads the list; a reading asked for again replaces a failed one.
  const generation = useRef(0);
  const read = useCallback(() => {
    const mine = ++generation.current;
    setLoading(true);
    api
      .listStartupItems()
      .then((list) => {
        if (mine !== generation.current) return;
        setItems(list);
        setUnread(false);
        setError(null);
      })
      .catch((e: unknown) => {
        if (mine !== generation.current) return;
        setError(failedStep("startupList", e));
        setUnread(true);
        // A list read before is no longer what the folder holds: nothing is switched on it.
        setItems(null);
      })
      .finally(() => mine === generation.current && setLoading(false));
  }, []);

  useEffect(() => {
    read();
    return () => {
      generation.current++;
    };
  }, [read]);

  // Sets the state the user asked for on this item; the list changes only on success.
  const switchTo = useCallback(async (item: StartupItem, enabled: boolean) => {
    if (item.managed_by_system) {
      window.open(LOGIN_ITEMS_SETTINGS_URL, "_blank");
      return;
    }
    // Its state was not read: turning it "on" or "off" would act on a guess.
    if (item.kind !== "launch_agent" || item.not_read) return;
    setBusy((b) => new Set(b).add(item.id));
    setSwitchError(null);
    try {
      await api.setLaunchAgentEnabled(item.path, enabled);
      setItems((list) => withEnabled(list, item.id, enabled));
    } catch (e) {
      setSwitchError(failedStep(enabled ? "startupEnable" : "startupDisable", e));
      // The folder is no longer what the list showed (the agent gone, the folder closed):
      // it is read again, and a reading that fails leaves no row to switch.
      read();
    } finally {
      setBusy((b) => {
        const next = new Set(b);
        next.delete(item.id);
        return next;
      });
    }
  }, [read]);

  const listed = items ?? [];
  const chosen = listed.filter((item) => selected.includes(item.id));
  const assistant = useInlineAssistant({
    screen: "startup",
    buildPack: (focused) =>
      buildContextPack({
        screen: "startup",
        items: startupPackItems(listed),
        sortBySize: false,
        selectedIds: chosen.map((item) => item.id),
        selectedPaths: chosen.map((item) => item.path),
        selectionBytes: 0,
        focused,
      }),
    applySelection: (selection) => {
      const ids = startupSelectionFor(listed, selection);
      setSelected(ids);
      return { ids, paths: listed.filter((item) => ids.includes(item.id)).map((item) => item.path) };
    },
    // Only a selected agent that is on and the user's own can be proposed; the item is
    // fixed when the dialog opens, so confirming acts on what the dialog names.
    openConfirm: () => {
      const item = startupProposalFor(listed, selected);
      if (!item) return false;
      setPending(item);
      setConfirmOpen(true);
    },
  });

  const agents = items?.filter((i) => i.kind === "launch_agent") ?? [];
  const loginItems = items?.filter((i) => i.kind === "login_item") ?? [];

  return (
    <div className="page startup-page">
      <PageHeader title={translate("startup.title")} subtitle={translate("startup.subtitle")} />
      <ErrorNote error={switchError} />
      <ErrorNote error={error} />
      <AssistantBar screen="startup" assistant={assistant} />

      {/* Only while the list is asked for: a failed reading ends it, its note says why. */}
      {items === null && loading && (
        <Card>
          <div className="row muted">
            <Spinner /> {translate("startup.loading")}
          </div>
        </Card>
      )}

      {items === null && unread && (
        <Card>
          <p className="muted" data-testid="startup-unread">
            {translate("startup.unreadable")}
          </p>
          <button type="button" className="btn small" disabled={loading} onClick={read}>
            {translate("common.retry")}
          </button>
        </Card>
      )}

      {agents.length > 0 && (
        <Card title={translate("startup.launchAgents", { count: agents.length })}>
          <p className="muted small">{translate("startup.launchAgentsHelp")}</p>
          <ul className="list startup-list" aria-label={translate("startup.launchAgents", { count: agents.length })}>
            {agents.map((item) => (
              <li
                key={item.id}
                className={`list-row startup-row${selected.includes(item.id) ? " selected" : ""}`}
                data-testid={`startup-${item.id}`}
              >
                <div className="cell-main">
                  <AppIcon path={null} bundleHint={item.label} size={28} />
                  <div className="startup-text">
                    <strong>{item.label}</strong>
                    <PathText path={item.path} />
                    <WhatIsThisButton {...assistant.linkProps} item={{ id: item.id, path: item.path }} />
                  </div>
                </div>
                {/* Unread, its state is not known: neither "on" nor "off" is shown, and no switch
                    acts on a guess. */}
                {item.not_read && (
                  <span className="muted small" data-testid={`startup-not-read-${item.id}`}>
                    {translate("startup.notRead")}
                  </span>
                )}
                <button
                  type="button"
                  className="btn small"
                  disabled={busy.has(item.id) || item.not_read === true}
                  title={item.not_read ? translate("startup.notReadHint") : undefined}
                  onClick={() => {
                    if (!item.not_read) void switchTo(item, !item.enabled);
                  }}
                >
                  {busy.has(item.id) ? (
                    <Spinner />
                  ) : item.not_read ? null : item.enabled ? (
                    <PowerOff size={12} aria-hidden />
                  ) : (
                    <Power size={12} aria-hidden />
                  )}
                  {item.not_read
                    ? translate("startup.notReadButton")
                    : item.enabled
                      ? translate("startup.disableButton")
                      : translate("startup.enableButton")}
                </button>
              </li>
            ))}
          </ul>
          {/* The screen stays open while the user fixes a file's permissions: it reads again here. */}
          {agents.some((item) => item.not_read) && (
            <button type="button" className="btn small" disabled={loading} onClick={read} data-testid="startup-read-again">
              {translate("common.retry")}
            </button>
          )}
        </Card>
      )}

      {loginItems.length > 0 && (
        <Card title={translate("startup.loginItems", { count: loginItems.length })}>
          <p className="muted small">{translate("startup.loginItemsHint")}</p>
          <ul className="list startup-list" aria-label={translate("startup.loginItems", { count: loginItems.length })}>
            {loginItems.map((item) => (
              <li
                key={item.id}
                className={`list-row startup-row${selected.includes(item.id) ? " selected" : ""}`}
                data-testid={`startup-${item.id}`}
              >
                <div className="cell-main">
                  <AppIcon path={item.path} bundleHint={item.label} size={28} />
                  <div className="startup-text">
                    <strong>{item.label}</strong>
                    <PathText path={item.path} />
                    <WhatIsThisButton {...assistant.linkProps} item={{ id: item.id, path: item.path }} />
                  </div>
                  <span className="muted small">
                    {item.not_read
                      ? translate("startup.notRead")
                      : item.enabled
                        ? translate("startup.enabled")
                        : translate("startup.disabled")}
                  </span>
                </div>
                <button type="button" className="btn small" disabled={loading} onClick={() => void switchTo(item, !item.enabled)}>
                  {translate("startup.openSettingsButton")}
                </button>
              </li>
            ))}
          </ul>
        </Card>
      )}

      {items !== null && agents.length === 0 && loginItems.length === 0 && (
        <Card>
          <p className="muted">{translate("startup.noItems")}</p>
        </Card>
      )}

      <ConfirmDialog
        open={confirmOpen}
        danger
        title={translate("startup.confirmDisableTitle")}
        body={translate("startup.confirmDisableBody", { item: pending?.label ?? translate("startup.selectedItem") })}
        confirmLabel={translate("startup.confirmDisableLabel")}
        onConfirm={() => {
          setConfirmOpen(false);
          if (pending) void switchTo(pending, false);
        }}
        onCancel={() => {
          setConfirmOpen(false);
          setPending(null);
        }}
      />
    </div>
  );
}
