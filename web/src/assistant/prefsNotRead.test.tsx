// Preferences that are there but could not be read: the quick prompts and "What is this?"
// send nothing to any provider and say that the preferences could not be read, in the
// language shown, never that the AI ran into a problem.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../api";
import { setLocale, translate, type Locale } from "../i18n";
import { AssistantBar } from "./AssistantBar";
import { buildContextPack, type PackSource } from "./contextPack";
import { registerAssistantToolSources, resetAssistantToolSources } from "./toolSources";
import { useInlineAssistant, type AssistantScreenAdapter } from "./useInlineAssistant";
import { WhatIsThisButton } from "./WhatIsThisButton";

const settle = () => act(async () => {});

// The engine's answer for a preferences file it could not open.
const unread = {
  code: "io",
  message: "erro de E/S: /Users/ana/Library/Application Support/Nimbra Pro/assistant-prefs.json: Permission denied (os error 13)",
  params: {
    detail: "/Users/ana/Library/Application Support/Nimbra Pro/assistant-prefs.json: Permission denied (os error 13)",
    reason_kind: "permission",
  },
};

const item: PackSource = { id: "a", path: "/Users/ana/Library/Caches/com.x", size_bytes: 100 };

function Harness() {
  const adapter: AssistantScreenAdapter = {
    screen: "clean",
    buildPack: (focused?: PackSource) => buildContextPack({ screen: "clean", items: [item], selectedIds: [], focused }),
    applySelection: () => ({ ids: [], paths: [] }),
    openConfirm: () => true,
    listItems: () => [item],
  };
  const a = useInlineAssistant(adapter);
  return (
    <>
      <AssistantBar screen="clean" assistant={a} />
      <div data-testid="row">
        <WhatIsThisButton {...a.linkProps} item={item} />
      </div>
    </>
  );
}

describe.each<Locale>(["en", "pt-BR"])("preferences that could not be read (%s)", (locale) => {
  const fetched = vi.fn();
  beforeEach(() => {
    setLocale(locale);
    window.location.hash = "clean";
    registerAssistantToolSources({ homeFolder: () => "/Users/ana" });
    vi.spyOn(api, "getAssistantPrefs").mockRejectedValue(unread);
    // Without a provider named, the key status reads the preferences too.
    vi.spyOn(api, "assistantKeyStatus").mockRejectedValue("não foi possível ler as preferências do assistente: …");
    vi.spyOn(api, "assistantKeyGet").mockResolvedValue("sk-123");
    fetched.mockReset();
    vi.stubGlobal("fetch", fetched);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
    resetAssistantToolSources();
    setLocale("pt-BR");
  });

  const said = translate.bind(null);

  it.each([
    ["a quick prompt", () => fireEvent.click(screen.getByRole("button", { name: said("assistant.chips.whatCanClean") }))],
    ["What is this?", () => fireEvent.click(screen.getByRole("button", { name: said("assistant.whatIsThis") }))],
  ])("%s says so and asks no provider", async (_name, ask) => {
    render(<Harness />);
    await settle();
    ask();
    await settle();
    await settle();
    const alert = screen.getByRole("alert");
    expect(alert).toHaveTextContent(translate("assistant.errors.PREFS_NOT_READ"));
    expect(alert).not.toHaveTextContent(translate("assistant.errors.PROVIDER_ERROR"));
    expect(fetched).not.toHaveBeenCalled();
  });
});
