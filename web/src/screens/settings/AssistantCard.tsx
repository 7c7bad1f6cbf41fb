// The assistant card: the chosen provider's key (stored in or removed from the Keychain,
// never kept here) and the provider, model, effort and transcript choices.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { ExternalLink, KeyRound, Trash2 } from "lucide-react";
import { api, errorDetails, errorText, plainFailureWords, type AssistantPrefsDto } from "../../api";
import {
  assistantEfforts,
  assistantModels,
  assistantProvider,
  assistantProviders,
  defaultAssistantPrefs,
  effectiveEffort,
  isAssistantProviderId,
  normalizeAssistantPrefs,
  type AssistantProviderId,
} from "../../assistant";
import { Badge, Card, Toggle } from "../../components";
import { translate } from "../../i18n";
import { FieldRow } from "./FieldRow";

const SOON = ["openai", "xai"] as const;
const SOON_LABELS: Record<(typeof SOON)[number], string> = { openai: "OpenAI", xai: "xAI" };
// What a choice not yet read (or that could not be) shows: no value, never the defaults.
const UNKNOWN = "—";
const EFFORT_KEYS = { low: "effortLow", medium: "effortMedium", high: "effortHigh" } as const;

interface KeyStatus {
  of: AssistantProviderId | "saved";
  /** "unread": the Keychain could not be asked; `failure` says why. */
  configured: boolean | "unread";
  failure?: unknown;
}

// "failed": the stored choices could not be read. The defaults on screen are then no
// choice of the user's, and a change made over them would save them over the file.
type PrefsReading = { state: "reading" } | { state: "read" } | { state: "failed"; failure: unknown };

export function AssistantCard() {
  const [prefs, setPrefs] = useState<AssistantPrefsDto>(defaultAssistantPrefs);
  // Until the stored choices are known the card may show another provider than the saved
  // one: a key typed then would be stored for the wrong provider, so nothing acts before.
  const [reading, setReading] = useState<PrefsReading>({ state: "reading" });
  const loaded = reading.state === "read";
  // Whether a key is stored, and for which provider ("saved": the one the back end has
  // saved, answered before the card named any); null while the shown provider's is asked.
  const [status, setStatus] = useState<KeyStatus | null>(null);
  const [keyText, setKeyText] = useState("");
  const [busy, setBusy] = useState(false);
  // The failure as it came: its text is written when shown, in the current language.
  const [error, setError] = useState<unknown>(null);
  // Only the latest status question may set the status; saves go out one after the other.
  const statusAsked = useRef(0);
  const saving = useRef<Promise<unknown>>(Promise.resolve());
  const mounted = useRef(true);

  const shown = normalizeAssistantPrefs(prefs);
  const provider = shown.provider;
  const providerLabel = assistantProvider(provider).label;
  // A status is shown only under the provider it is about. The saved provider's is the
  // shown one's once the stored choices are in: any switch after that asks anew.
  const ownStatus = status !== null && loaded && (status.of === "saved" || status.of === provider) ? status : null;
  const hasKey = ownStatus?.configured === true;
  const statusUnread = ownStatus?.configured === "unread";

  const askStatus = async (of?: AssistantProviderId) => {
    const asked = ++statusAsked.current;
    const owner = of ?? "saved";
    // Only the latest question may answer: an earlier one is about a provider shown before.
    const latest = () => mounted.current && asked === statusAsked.current;
    try {
      const configured = await api.assistantKeyStatus(of);
      if (latest()) setStatus({ of: owner, configured: configured === true });
    } catch (failure) {
      // A key that could not be looked up is not a missing key: saying "none" would ask
      // the user to store one again over the one that may be there.
      if (latest()) setStatus({ of: owner, configured: "unread", failure: failure ?? new Error() });
    }
  };

  const readPrefs = () => {
    setReading({ state: "reading" });
    api.getAssistantPrefs().then(
      (stored) => {
        if (!mounted.current) return;
        setPrefs(normalizeAssistantPrefs(stored));
        setReading({ state: "read" });
      },
      (failure: unknown) => mounted.current && setReading({ state: "failed", failure: failure ?? new Error() }),
    );
  };

  const readAgain = () => {
    readPrefs();
    if (status?.configured === "unread") void askStatus(status.of === "saved" ? undefined : status.of);
  };

  useEffect(() => {
    mounted.current = true;
    // The first question names no provider: the back end answers for the saved one.
    void askStatus();
    readPrefs();
    return () => {
      mounted.current = false;
    };
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  const savePrefs = (next: AssistantPrefsDto) => {
    if (!loaded) return;
    setPrefs(next);
    // A failed save is not shown: the choice stays on screen and the next change saves again.
    saving.current = saving.current.then(() =>
      api.setAssistantPrefs(next).catch((failure: unknown) => console.warn("assistant preferences:", errorText(failure))),
    );
  };

  const saveKey = async () => {
    const key = keyText.trim();
    if (key === "" || busy || !loaded) return;
    setBusy(true);
    setError(null);
    try {
      await api.assistantKeySet(key, provider);
      setKeyText("");
      await askStatus(provider);
    } catch (failure) {
      setError(failure ?? new Error());
    } finally {
      setBusy(false);
    }
  };

  const removeKey = async () => {
    if (!loaded) return;
    setBusy(true);
    setError(null);
    try {
      await api.assistantKeyDelete(provider);
      setKeyText("");
      await askStatus(provider);
    } catch (failure) {
      setError(failure ?? new Error());
    } finally {
      setBusy(false);
    }
  };

  const changeProvider = (value: string) => {
    // A key being saved or removed belongs to the provider shown when it began; the
    // provider stays until that is done and its status known.
    if (!loaded || busy || !isAssistantProviderId(value) || value === provider) return;
    setKeyText("");
    setError(null);
    savePrefs({ ...shown, provider: value, model: assistantProvider(value).defaultModel });
    setStatus(null);
    void askStatus(value);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      void saveKey();
    }
  };

  return (
    <Card title={translate("settings.assistant.title")} className="assistant-card">
      <p className="muted small card-hint">{translate("settings.assistant.keyHint")}</p>
      <div className="assistant-key-head">
        <label className="toggle-label" htmlFor="assistant-key">
          {/* Until the stored choices are read no provider is the user's: none is named. */}
          {loaded ? translate("settings.assistant.apiKey", { provider: providerLabel }) : translate("settings.assistant.apiKeyUnknown")}
        </label>
        {/* With the stored provider unknown, no status can be said to be the shown one's. */}
        {reading.state !== "failed" && (
          <Badge
            tone={hasKey ? "ok" : statusUnread ? "warn" : "neutral"}
            title={statusUnread ? plainFailureWords(ownStatus?.failure).details : undefined}
          >
            {translate(
              ownStatus === null
                ? "settings.assistant.keyChecking"
                : hasKey
                  ? "settings.assistant.keyConfigured"
                  : statusUnread
                    ? "settings.assistant.keyUnread"
                    : "settings.assistant.keyMissing",
            )}
          </Badge>
        )}
        {statusUnread && (
          <button type="button" className="link-btn small" disabled={busy} onClick={() => void askStatus(ownStatus?.of === "saved" ? undefined : provider)}>
            {translate("common.retry")}
          </button>
        )}
        {hasKey && (
          <button type="button" className="btn small ghost assistant-remove" disabled={busy || !loaded} onClick={() => void removeKey()}>
            <Trash2 size={13} aria-hidden="true" />
            {translate("settings.assistant.removeKey")}
          </button>
        )}
      </div>
      {reading.state === "failed" && (
        <div className="note error small" role="alert" title={errorDetails(reading.failure)} data-testid="assistant-prefs-unread">
          {translate("settings.assistant.prefsUnread", { error: errorText(reading.failure) })}{" "}
          <button type="button" className="link-btn" onClick={readAgain}>
            {translate("common.retry")}
          </button>
        </div>
      )}
      <div className="wl-input-row">
        <input
          id="assistant-key"
          type="password"
          className="wl-input mono"
          autoComplete="off"
          spellCheck={false}
          autoCapitalize="off"
          autoCorrect="off"
          value={keyText}
          placeholder={translate("settings.assistant.pasteKey")}
          disabled={busy || !loaded}
          onChange={(event) => setKeyText(event.target.value)}
          onKeyDown={onKeyDown}
        />
        <button type="button" className="btn primary" disabled={busy || !loaded || keyText.trim() === ""} onClick={() => void saveKey()}>
          <KeyRound size={14} aria-hidden="true" />
          {translate("settings.assistant.saveKey")}
        </button>
      </div>
      {error !== null && (
        <div className="note error small" role="alert">
          {errorText(error)}
        </div>
      )}
      {loaded && (
        <a className="assistant-key-link small" href={assistantProvider(provider).keyPage} target="_blank" rel="noopener noreferrer">
          {translate("settings.assistant.getKeyLink", { provider: providerLabel })}
          <ExternalLink size={12} aria-hidden="true" />
        </a>
      )}
      <FieldRow label={translate("settings.assistant.provider")} htmlFor="assistant-provider">
        <select id="assistant-provider" value={loaded ? provider : ""} disabled={!loaded || busy} onChange={(event) => changeProvider(event.target.value)}>
          {!loaded && <option value="">{UNKNOWN}</option>}
          {assistantProviders.map((p) => (
            <option key={p.id} value={p.id}>
              {p.label}
            </option>
          ))}
          {SOON.map((id) => (
            <option key={id} value={id} disabled>
              {`${SOON_LABELS[id]} (${translate("settings.assistant.providerSoon")})`}
            </option>
          ))}
        </select>
      </FieldRow>
      <p className="muted small card-hint">
        {`${translate("settings.assistant.providerHint")} ${translate("settings.assistant.keyPerProvider")}`}
      </p>
      <FieldRow label={translate("settings.assistant.model")} htmlFor="assistant-model">
        <select id="assistant-model" value={loaded ? shown.model : ""} disabled={!loaded} onChange={(event) => savePrefs({ ...shown, model: event.target.value })}>
          {!loaded && <option value="">{UNKNOWN}</option>}
          {(loaded ? assistantModels[provider] : []).map((m) => (
            <option key={m.id} value={m.id}>
              {m.label}
            </option>
          ))}
        </select>
      </FieldRow>
      <FieldRow label={translate("settings.assistant.effort")} htmlFor="assistant-effort">
        {/* A stored effort outside the three shows as the one it acts as. */}
        <select
          id="assistant-effort"
          value={loaded ? effectiveEffort(shown.effort) : ""}
          disabled={!loaded}
          onChange={(event) => savePrefs({ ...shown, effort: event.target.value })}
        >
          {!loaded && <option value="">{UNKNOWN}</option>}
          {assistantEfforts.map((effort) => (
            <option key={effort} value={effort}>
              {translate(`settings.assistant.${EFFORT_KEYS[effort]}`)}
            </option>
          ))}
        </select>
      </FieldRow>
      <Toggle
        checked={loaded ? shown.persistTranscripts === true : "mixed"}
        onChange={(persistTranscripts) => savePrefs({ ...shown, persistTranscripts })}
        label={translate("settings.assistant.persistTranscripts")}
        disabled={!loaded}
      />
    </Card>
  );
}
