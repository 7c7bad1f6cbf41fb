import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../../api";
import { setLocale } from "../../i18n";
import { AssistantCard } from "./AssistantCard";

const settle = () => act(async () => {});
const stored = (over = {}) => ({ provider: "openrouter", model: "deepseek/deepseek-chat", effort: "medium", persistTranscripts: false, ...over });

beforeEach(() => {
  setLocale("en");
  vi.spyOn(api, "assistantKeyStatus").mockResolvedValue(false);
  vi.spyOn(api, "getAssistantPrefs").mockResolvedValue(stored());
  vi.spyOn(api, "setAssistantPrefs").mockResolvedValue(undefined);
  vi.spyOn(api, "assistantKeySet").mockResolvedValue(undefined);
  vi.spyOn(api, "assistantKeyDelete").mockResolvedValue(undefined);
});
afterEach(() => setLocale("pt-BR"));

const keyField = () => screen.getByPlaceholderText("Paste your key here") as HTMLInputElement;
const saveButton = () => screen.getByRole("button", { name: "Save" });
const select = (label: string) => screen.getByLabelText(label) as HTMLSelectElement;

describe("assistant card", () => {
  it("asks the saved provider's key status and shows the stored choices normalised", async () => {
    vi.mocked(api.getAssistantPrefs).mockResolvedValue(stored({ provider: "anthropic", model: "gone", effort: "turbo", persistTranscripts: true }));
    vi.mocked(api.assistantKeyStatus).mockResolvedValue(true);
    render(<AssistantCard />);
    await settle();
    expect(api.assistantKeyStatus).toHaveBeenCalledWith(undefined);
    expect(select("Provider").value).toBe("anthropic");
    expect(select("Model").value).toBe("claude-haiku-5-5");
    expect([...select("Model").options].map((o) => o.text)).toEqual(["Claude Haiku 5.5", "Claude Sonnet 5.5"]);
    expect(select("Effort").value).toBe("medium");
    expect(screen.getByRole("switch", { name: /Keep conversations/ })).toHaveAttribute("aria-checked", "true");
    expect(screen.getByText("API key (Anthropic Claude)")).toBeInTheDocument();
    expect(screen.getByText("Key saved")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Remove" })).toBeEnabled();
    const link = screen.getByRole("link", { name: /Get a key from Anthropic Claude/ });
    expect(link).toHaveAttribute("href", "https://console.anthropic.com/settings/keys");
    expect(link).toHaveAttribute("target", "_blank");
    expect(link).toHaveAttribute("rel", "noopener noreferrer");
    expect(api.setAssistantPrefs).not.toHaveBeenCalled();
  });

  it("lists the coming providers without letting them be chosen", async () => {
    render(<AssistantCard />);
    await settle();
    const options = [...select("Provider").options].map((o) => [o.value, o.text, o.disabled]);
    expect(options).toEqual([
      ["openrouter", "OpenRouter", false],
      ["anthropic", "Anthropic Claude", false],
      ["openai", "OpenAI (coming soon)", true],
      ["xai", "xAI (coming soon)", true],
    ]);
    expect(screen.getByText("Questions go straight from your Mac to the chosen provider. Each provider has its own key.")).toBeInTheDocument();
  });

  it("lets a key be typed and saved only once the stored provider is known, and saves it for that provider", async () => {
    let answer: (value: ReturnType<typeof stored>) => void = () => {};
    vi.mocked(api.getAssistantPrefs).mockReturnValue(new Promise((resolve) => (answer = resolve)));
    render(<AssistantCard />);
    await settle();
    // The default provider is on screen while the stored one is unknown: nothing can act.
    expect(keyField()).toBeDisabled();
    expect(select("Provider")).toBeDisabled();
    expect(select("Model")).toBeDisabled();
    fireEvent.change(keyField(), { target: { value: "sk-ant-early" } });
    fireEvent.keyDown(keyField(), { key: "Enter" });
    fireEvent.click(saveButton());
    await settle();
    expect(api.assistantKeySet).not.toHaveBeenCalled();
    expect(api.setAssistantPrefs).not.toHaveBeenCalled();

    await act(async () => answer(stored({ provider: "anthropic", model: "claude-haiku-5-5" })));
    expect(select("Provider").value).toBe("anthropic");
    expect(keyField()).toBeEnabled();
    fireEvent.change(keyField(), { target: { value: "sk-ant-typed" } });
    fireEvent.click(saveButton());
    await settle();
    expect(api.assistantKeySet).toHaveBeenCalledWith("sk-ant-typed", "anthropic");
    expect(screen.getByText("API key (Anthropic Claude)")).toBeInTheDocument();
  });

  // A first reading that failed is said as one: never the defaults as the user's choices,
  // never "no key". [language, texts of the card in it]
  const pt = {
    locale: "pt-BR",
    prefsNote: /Não deu para ler as escolhas salvas do assistente: .*Nada aqui é salvo até dar para ler\./,
    keyUnread: "Não deu para verificar a chave",
    keyMissing: "Nenhuma chave salva",
    retry: "Tentar de novo",
    provider: "Provedor",
    model: "Modelo",
    effort: "Esforço",
    keep: /Guardar as conversas/,
    paste: "Cole a chave aqui",
  };
  const en = {
    locale: "en",
    prefsNote: /Couldn't read the assistant's saved choices: .*Nothing here is saved until they can be read\./,
    keyUnread: "Couldn't check the key",
    keyMissing: "No key saved",
    retry: "Try again",
    provider: "Provider",
    model: "Model",
    effort: "Effort",
    keep: /Keep conversations/,
    paste: "Paste your key here",
  };

  it.each([pt, en])("saves nothing over preferences that could not be read, until Try again reads them ($locale)", async (t) => {
    setLocale(t.locale as "en" | "pt-BR");
    vi.mocked(api.getAssistantPrefs).mockRejectedValueOnce({ code: "io", message: "falha", params: { detail: "Permission denied (os error 13)", reason_kind: "permission" } });
    vi.mocked(api.assistantKeyStatus).mockResolvedValue(true);
    render(<AssistantCard />);
    await settle();
    const note = screen.getByTestId("assistant-prefs-unread");
    expect(note).toHaveTextContent(t.prefsNote);
    expect(note).toHaveAttribute("title", expect.stringContaining("Permission denied (os error 13)"));
    // The defaults on screen are no one's choice: nothing can change them, nor a key be stored.
    for (const label of [t.provider, t.model, t.effort]) expect(screen.getByLabelText(label)).toBeDisabled();
    expect(screen.getByRole("switch", { name: t.keep })).toBeDisabled();
    // Nor are they shown as if they were saved: no provider, model, effort or transcript choice.
    for (const label of [t.provider, t.model, t.effort]) expect((screen.getByLabelText(label) as HTMLSelectElement).value).toBe("");
    expect(screen.getByRole("switch", { name: t.keep })).toHaveAttribute("aria-checked", "mixed");
    expect(screen.queryByText(/OpenRouter|DeepSeek/, { ignore: "option, script, style" })).toBeNull();
    expect(screen.getByText(t.locale === "en" ? "API key" : "Chave de API")).toBeInTheDocument();
    expect(screen.getByPlaceholderText(t.paste)).toBeDisabled();
    fireEvent.change(screen.getByLabelText(t.model), { target: { value: "deepseek/deepseek-r1" } });
    fireEvent.change(screen.getByLabelText(t.provider), { target: { value: "anthropic" } });
    fireEvent.click(screen.getByRole("switch", { name: t.keep }));
    await settle();
    expect(api.setAssistantPrefs).not.toHaveBeenCalled();
    expect(api.assistantKeySet).not.toHaveBeenCalled();

    vi.mocked(api.getAssistantPrefs).mockResolvedValueOnce(stored({ provider: "anthropic", model: "claude-haiku-5-5", effort: "high" }));
    fireEvent.click(within(note).getByRole("button", { name: t.retry }));
    await settle();
    expect(screen.queryByTestId("assistant-prefs-unread")).toBeNull();
    expect((screen.getByLabelText(t.provider) as HTMLSelectElement).value).toBe("anthropic");
    expect((screen.getByLabelText(t.effort) as HTMLSelectElement).value).toBe("high");
    fireEvent.change(screen.getByLabelText(t.model), { target: { value: "claude-sonnet-5-5" } });
    await settle();
    expect(api.setAssistantPrefs).toHaveBeenCalledTimes(1);
    expect(api.setAssistantPrefs).toHaveBeenCalledWith(stored({ provider: "anthropic", model: "claude-sonnet-5-5", effort: "high" }));
  });

  it.each([pt, en])("says a key status that could not be asked is unknown, never missing, and asks again ($locale)", async (t) => {
    setLocale(t.locale as "en" | "pt-BR");
    vi.mocked(api.assistantKeyStatus).mockRejectedValueOnce("secret-tool lookup failed: Permission denied (os error 13)");
    render(<AssistantCard />);
    await settle();
    const status = screen.getByText(t.keyUnread);
    expect(status).toHaveAttribute("title", expect.stringContaining("secret-tool lookup failed"));
    expect(screen.queryByText(t.keyMissing)).toBeNull();
    // A choice made meanwhile is saved: the preferences were read.
    fireEvent.change(screen.getByLabelText(t.effort), { target: { value: "low" } });
    await settle();
    expect(api.setAssistantPrefs).toHaveBeenCalledWith(stored({ effort: "low" }));

    vi.mocked(api.assistantKeyStatus).mockResolvedValueOnce(false);
    fireEvent.click(screen.getByRole("button", { name: t.retry }));
    await settle();
    expect(screen.getByText(t.keyMissing)).toBeInTheDocument();
    expect(screen.queryByText(t.keyUnread)).toBeNull();
  });

  it("says the key could not be checked when the question after storing it fails", async () => {
    render(<AssistantCard />);
    await settle();
    expect(screen.getByText("No key saved")).toBeInTheDocument();
    vi.mocked(api.assistantKeyStatus).mockRejectedValueOnce("secret-tool lookup failed: exit status: 1");
    fireEvent.change(keyField(), { target: { value: "sk-or-v1-abc" } });
    fireEvent.click(saveButton());
    await settle();
    expect(api.assistantKeySet).toHaveBeenCalledWith("sk-or-v1-abc", "openrouter");
    expect(screen.getByText("Couldn't check the key")).toBeInTheDocument();
    expect(screen.queryByText("No key saved")).toBeNull();
  });

  it("stores the trimmed key for the provider in use, empties the field and asks the status again", async () => {
    render(<AssistantCard />);
    await settle();
    vi.mocked(api.assistantKeyStatus).mockResolvedValue(true);
    fireEvent.change(keyField(), { target: { value: "  sk-or-v1-abc \n" } });
    fireEvent.click(saveButton());
    await settle();
    expect(api.assistantKeySet).toHaveBeenCalledWith("sk-or-v1-abc", "openrouter");
    expect(api.assistantKeyStatus).toHaveBeenLastCalledWith("openrouter");
    expect(keyField().value).toBe("");
    expect(screen.getByText("Key saved")).toBeInTheDocument();
    expect(JSON.stringify({ ...localStorage })).not.toContain("sk-or-v1-abc");

    fireEvent.change(keyField(), { target: { value: "sk-two" } });
    fireEvent.keyDown(keyField(), { key: "Enter" });
    await settle();
    expect(api.assistantKeySet).toHaveBeenLastCalledWith("sk-two", "openrouter");
  });

  it("shows the back end's text when storing fails and keeps the field", async () => {
    vi.mocked(api.assistantKeySet).mockRejectedValue("key has unsupported characters");
    render(<AssistantCard />);
    await settle();
    fireEvent.change(keyField(), { target: { value: "sk with space" } });
    fireEvent.click(saveButton());
    expect(keyField()).toBeDisabled();
    await settle();
    expect(screen.getByRole("alert")).toHaveTextContent("key has unsupported characters");
    expect(keyField()).toBeEnabled();
    expect(keyField().value).toBe("sk with space");
  });

  it("leaves Save disabled and Enter idle for a blank field", async () => {
    render(<AssistantCard />);
    await settle();
    fireEvent.change(keyField(), { target: { value: "   \t " } });
    expect(saveButton()).toBeDisabled();
    fireEvent.keyDown(keyField(), { key: "Enter" });
    await settle();
    expect(api.assistantKeySet).not.toHaveBeenCalled();
  });

  it("removes the key of the provider in use and shows a failure", async () => {
    vi.mocked(api.assistantKeyStatus).mockResolvedValue(true);
    render(<AssistantCard />);
    await settle();
    vi.mocked(api.assistantKeyStatus).mockResolvedValue(false);
    fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    await settle();
    expect(api.assistantKeyDelete).toHaveBeenCalledWith("openrouter");
    expect(screen.getByText("No key saved")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Remove" })).toBeNull();

    vi.mocked(api.assistantKeyStatus).mockResolvedValue(true);
    fireEvent.change(keyField(), { target: { value: "sk" } });
    fireEvent.click(saveButton());
    await settle();
    vi.mocked(api.assistantKeyDelete).mockRejectedValue("secret-tool clear failed: exit status: 1");
    fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    await settle();
    expect(screen.getByRole("alert")).toHaveTextContent("secret-tool clear failed: exit status: 1");
  });

  it("switching to Anthropic stores its default model and shows the Anthropic key's status", async () => {
    vi.mocked(api.getAssistantPrefs).mockResolvedValue(stored({ effort: "high" }));
    vi.mocked(api.assistantKeySet).mockRejectedValueOnce("invalid key length");
    render(<AssistantCard />);
    await settle();
    fireEvent.change(keyField(), { target: { value: "half-typed" } });
    fireEvent.click(saveButton());
    await settle();
    expect(screen.getByRole("alert")).toBeInTheDocument();

    vi.mocked(api.assistantKeyStatus).mockImplementation(async (provider) => provider === "anthropic");
    fireEvent.change(select("Provider"), { target: { value: "anthropic" } });
    await settle();
    expect(api.setAssistantPrefs).toHaveBeenCalledWith(stored({ provider: "anthropic", model: "claude-haiku-5-5", effort: "high" }));
    expect(api.assistantKeyStatus).toHaveBeenLastCalledWith("anthropic");
    expect(screen.getByText("Key saved")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(keyField().value).toBe("");
    expect(select("Model").value).toBe("claude-haiku-5-5");
  });

  it.each([
    ["a key save", "save"],
    ["a key removal", "remove"],
  ] as const)("keeps the provider while %s runs, and shows the status of the provider on screen", async (_name, action) => {
    vi.mocked(api.assistantKeyStatus).mockImplementation(async (provider) => provider !== "anthropic" && action === "save");
    if (action === "remove") vi.mocked(api.assistantKeyStatus).mockResolvedValueOnce(true);
    render(<AssistantCard />);
    await settle();
    let finish: () => void = () => {};
    const pending = new Promise<void>((resolve) => (finish = resolve));
    if (action === "save") {
      vi.mocked(api.assistantKeySet).mockReturnValueOnce(pending);
      fireEvent.change(keyField(), { target: { value: "sk-or-v1-abc" } });
      fireEvent.click(saveButton());
    } else {
      vi.mocked(api.assistantKeyDelete).mockReturnValueOnce(pending);
      fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    }
    await settle();
    expect(select("Provider")).toBeDisabled();
    fireEvent.change(select("Provider"), { target: { value: "anthropic" } });
    await settle();
    expect(api.setAssistantPrefs).not.toHaveBeenCalled();

    await act(async () => finish());
    expect(select("Provider").value).toBe("openrouter");
    expect(select("Provider")).toBeEnabled();
    expect(screen.getByText("API key (OpenRouter)")).toBeInTheDocument();
    expect(screen.getByText(action === "save" ? "Key saved" : "No key saved")).toBeInTheDocument();
  });

  it("drops a status answer for a provider no longer shown", async () => {
    // The first question names no provider; its answer is for the saved one, OpenRouter.
    let first: (value: boolean) => void = () => {};
    vi.mocked(api.assistantKeyStatus).mockReturnValueOnce(new Promise((resolve) => (first = resolve)));
    render(<AssistantCard />);
    await settle();
    fireEvent.change(select("Provider"), { target: { value: "anthropic" } });
    await settle();
    expect(api.assistantKeyStatus).toHaveBeenLastCalledWith("anthropic");
    await act(async () => first(true));
    expect(screen.getByText("API key (Anthropic Claude)")).toBeInTheDocument();
    expect(screen.getByText("No key saved")).toBeInTheDocument();
  });

  // The key status belongs to the provider it was asked for: until the shown provider's
  // own answer is in, the card says it is checking, whatever answers come meanwhile.
  // [case, the answers in the order they come, what the card says after each]
  it.each([
    ["the previous provider's answer comes late", ["anthropic", "saved"], ["No key saved", "No key saved"]],
    ["the previous provider's answer comes first", ["saved", "anthropic"], ["Checking the key…", "No key saved"]],
  ])("shows checking after a switch until the new provider answers, when %s", async (_name, order, says) => {
    const answers: Record<string, (configured: boolean) => void> = {};
    vi.mocked(api.assistantKeyStatus).mockImplementation((provider) => new Promise((resolve) => (answers[provider ?? "saved"] = resolve)));
    render(<AssistantCard />);
    await settle();
    expect(screen.getByText("Checking the key…")).toBeInTheDocument();
    fireEvent.change(select("Provider"), { target: { value: "anthropic" } });
    await settle();
    const status = () => screen.getByText("API key (Anthropic Claude)").parentElement!;
    expect(status()).toHaveTextContent("Checking the key…");
    for (const [i, asked] of order.entries()) {
      // The saved provider, OpenRouter, has a key; Anthropic has none.
      await act(async () => answers[asked](asked === "saved"));
      expect(status()).toHaveTextContent(says[i]);
      expect(status()).not.toHaveTextContent("Key saved");
      expect(screen.queryByRole("button", { name: "Remove" })).toBeNull();
    }
  });

  it("never shows one provider's key status under another after switching back and forth", async () => {
    vi.mocked(api.assistantKeyStatus).mockResolvedValue(true);
    render(<AssistantCard />);
    await settle();
    expect(screen.getByRole("button", { name: "Remove" })).toBeInTheDocument();
    const answers: Record<string, (configured: boolean) => void> = {};
    vi.mocked(api.assistantKeyStatus).mockImplementation((provider) => new Promise((resolve) => (answers[provider ?? "saved"] = resolve)));
    fireEvent.change(select("Provider"), { target: { value: "anthropic" } });
    await settle();
    expect(screen.getByText("Checking the key…")).toBeInTheDocument();
    expect(screen.queryByText("Key saved")).toBeNull();
    expect(screen.queryByRole("button", { name: "Remove" })).toBeNull();
    fireEvent.change(select("Provider"), { target: { value: "openrouter" } });
    await settle();
    await act(async () => answers.anthropic(false));
    expect(screen.getByText("Checking the key…")).toBeInTheDocument();
    await act(async () => answers.openrouter(true));
    expect(screen.getByText("Key saved")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Remove" })).toBeEnabled();
  });

  it("saves each change whole and keeps a choice whose save failed, without a message", async () => {
    render(<AssistantCard />);
    await settle();
    vi.mocked(api.setAssistantPrefs).mockRejectedValue({ code: "io", message: "x" });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    fireEvent.change(select("Model"), { target: { value: "deepseek/deepseek-r1" } });
    await settle();
    expect(api.setAssistantPrefs).toHaveBeenLastCalledWith(stored({ model: "deepseek/deepseek-r1" }));
    expect(select("Model").value).toBe("deepseek/deepseek-r1");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(warn).toHaveBeenCalled();

    fireEvent.change(select("Effort"), { target: { value: "low" } });
    fireEvent.click(screen.getByRole("switch", { name: /Keep conversations/ }));
    await settle();
    expect(api.setAssistantPrefs).toHaveBeenLastCalledWith(stored({ model: "deepseek/deepseek-r1", effort: "low", persistTranscripts: true }));
  });

  it("sends one save at a time, in the order of the changes", async () => {
    render(<AssistantCard />);
    await settle();
    let finish: () => void = () => {};
    vi.mocked(api.setAssistantPrefs).mockImplementationOnce(() => new Promise<void>((resolve) => (finish = resolve)));
    fireEvent.change(select("Effort"), { target: { value: "high" } });
    fireEvent.change(select("Model"), { target: { value: "deepseek/deepseek-r1" } });
    await settle();
    expect(api.setAssistantPrefs).toHaveBeenCalledTimes(1);
    finish();
    await settle();
    expect(vi.mocked(api.setAssistantPrefs).mock.calls).toEqual([
      [stored({ effort: "high" })],
      [stored({ effort: "high", model: "deepseek/deepseek-r1" })],
    ]);
  });
});
