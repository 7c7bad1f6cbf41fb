import { afterEach, describe, expect, it } from "vitest";
import { AppWindow, Database, FileText, Folder, Package, Rocket, Smartphone } from "lucide-react";
import type { OrphanGroup } from "../api/types";
import { setLocale } from "../i18n";
import {
  leftoverExplanation,
  leftoverIconSpec,
  leftoverKindClass,
  leftoverSafety,
  orphanGroupSafety,
  translateLeftoverKind,
  worstSafety,
} from "./leftoverKinds";

afterEach(() => setLocale("pt-BR"));

describe("kind labels in the interface language", () => {
  it.each([
    ["Aplicativo", "App"],
    ["Aplicativo (auxiliar)", "Aplicativo (helper)"], // the App rule needs the whole label
    ["Estado salvo (auxiliar)", "Saved state (helper)"],
    ["Preferências (auxiliar)", "Preferences (helper)"],
    ["Plug-in de áudio (VST3)", "Audio plug-in (VST3)"],
    ["Group Container (pode ser compartilhado)", "Group Container (may be shared)"],
    ["Agente de inicialização (nome)", "Launch agent (by name)"],
    ["Relatório de falha", "Crash report"],
    ["Serviço", "Service"],
    ["Serviço (extensão)", "Serviço (extension)"],
    ["Importador do Spotlight", "Spotlight importer"],
    ["Cache", "Cache"],
    ["HTTP Storage (cookies)", "HTTP Storage (cookies)"],
  ])("%s reads %s in English and stays as it is in Portuguese", (label, english) => {
    setLocale("en");
    expect(translateLeftoverKind(label)).toBe(english);
    setLocale("pt-BR");
    expect(translateLeftoverKind(label)).toBe(label);
  });
});

describe("classes and safety", () => {
  it.each([
    ["Aplicativo", "app", "safe"],
    ["Aplicativo (auxiliar)", "other", "review"],
    ["Cache (auxiliar)", "cache", "safe"],
    ["Logs", "logs", "safe"],
    ["Relatório de falha (auxiliar)", "crash", "safe"],
    ["Estado salvo", "saved_state", "safe"],
    ["Preferências (ByHost)", "prefs", "review"],
    ["Cookies (HTTP Storage)", "cookies", "review"],
    ["HTTP Storage (cookies)", "webkit", "review"],
    ["WebKit", "webkit", "review"],
    ["Agente de inicialização", "agent", "safe"],
    ["Application Scripts", "scripts", "safe"],
    ["Group Container (pode ser compartilhado)", "group", "caution"],
    ["Container (extensão)", "container", "caution"],
    ["Container (sandbox)", "container", "caution"],
    ["Application Support", "support", "caution"],
    ["Quick Look", "plugin", "safe"],
    ["Menu de contexto", "plugin", "safe"],
    ["Driver de áudio", "plugin", "safe"],
    ["Outro", "other", "review"],
    ["cache", "other", "review"], // case-sensitive
  ])("%s is %s and %s", (label, cls, safety) => {
    expect(leftoverKindClass(label)).toBe(cls);
    expect(leftoverSafety(label)).toBe(safety);
  });

  it("takes the most severe level", () => {
    expect(worstSafety()).toBe("safe");
    expect(worstSafety("safe", "review")).toBe("review");
    expect(worstSafety("caution", "review", "safe")).toBe("caution");
  });

  const group = (kinds: string[], recent: boolean, userData: boolean): OrphanGroup => ({
    bundle_id: "com.gone.App",
    items: kinds.map((kind, i) => ({ path: `/h/${i}`, kind, size_bytes: 1, modified_secs: 0 })),
    total_bytes: kinds.length,
    last_modified_secs: 0,
    recently_used: recent,
    may_contain_user_data: userData,
  });
  it.each([
    [["Cache", "Logs"], false, false, "safe"],
    [["Cache"], true, false, "review"],
    [["Cache", "Preferências"], false, false, "review"],
    [["Cache", "Group Container"], true, false, "caution"],
    [["Cache"], false, true, "caution"],
    [[], false, false, "safe"],
  ])("a group of %j (recent %s, user data %s) is %s", (kinds, recent, userData, safety) => {
    expect(orphanGroupSafety(group(kinds, recent, userData))).toBe(safety);
  });
});

describe("icons", () => {
  it.each([
    ["Aplicativo", AppWindow, "blue"],
    ["Cache", Database, "blue"],
    ["Preferências", FileText, "gray"],
    ["Agente de inicialização", Rocket, "orange"],
    ["Group Container (pode ser compartilhado)", Package, "brown"],
    ["Logs", FileText, "gray"],
    ["Relatório de falha", FileText, "gray"],
    ["Importador do Spotlight", Package, "teal"],
    ["Backup do iPhone", Smartphone, "gray"],
    ["Application Support", Folder, "blue"],
  ])("%s", (label, icon, tint) => {
    expect(leftoverIconSpec(label)).toEqual({ icon, tint });
  });
});

describe("explanations", () => {
  it("fills the name in the interface language", () => {
    setLocale("en");
    expect(leftoverExplanation("Preferências", "Notes")).toEqual({
      what: "Notes preferences (.plist).",
      effect: "If you reinstall, the app starts with defaults.",
      keeps: ["your files"],
      loses: ["app settings"],
      returns: "No.",
    });
    expect(leftoverExplanation("Group Container", "Notes").what).toBe("Folder shared by apps from Notes's vendor.");
    expect(leftoverExplanation("Outro", "Notes").effect).toBe("Review first.");
    setLocale("pt-BR");
    expect(leftoverExplanation("Cache", "Notes")).toEqual({
      what: "Cache do Notes.",
      effect: "Nada que você use.",
      keeps: ["seus arquivos"],
      loses: [],
      returns: "Se reinstalar, sim.",
    });
    expect(leftoverExplanation("Container (sandbox)", "Notes").loses).toEqual(["documentos e dados guardados dentro do app"]);
  });
});
