import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../api";
import { setLocale, translate } from "../i18n";
import { AssistantBar } from "./AssistantBar";
import { buildContextPack, type PackSource } from "./contextPack";
import { MAX_SHOWN_CHARS } from "./InlineAiCard";
import type { AssistantScreenId } from "./inlineChips";
import { appliedOf, cleanSelectionFor } from "./screenAdapters";
import { registerAssistantToolSources, resetAssistantToolSources } from "./toolSources";
import { useInlineAssistant, type AssistantScreenAdapter, type Selection } from "./useInlineAssistant";
import { WhatIsThisButton } from "./WhatIsThisButton";
import { ScreenShownContext } from "../lib/screenShown";

const askOnce = vi.fn<(user: string, system: string) => Promise<string>>();
vi.mock("./clients", () => ({ askOnce: (user: string, system: string) => askOnce(user, system) }));

const settle = () => act(async () => {});

interface Row {
  id: string;
  path: string;
  size_bytes: number;
  safety: string;
  exists: boolean;
}

/** A screen holding a selection, with the clean screen's rule or a plain listed-paths rule. */
function fakeScreen(screenId: AssistantScreenId, rows: Row[], confirms = true) {
  const state = { selected: [] as string[] };
  const openConfirm = vi.fn(() => confirms);
  const applySelection = vi.fn((selection: Selection): Selection => {
    if (screenId === "clean") {
      const picked = cleanSelectionFor(rows, selection, (row) => row.safety === "safe");
      if (picked) state.selected = picked.map((row) => row.id);
      return appliedOf(picked ?? []);
    }
    const listed = rows.filter((row) => selection.paths.includes(row.path));
    state.selected = listed.map((row) => row.path);
    return { ids: [], paths: listed.map((row) => row.path) };
  });
  const adapter: AssistantScreenAdapter = {
    screen: screenId,
    buildPack: (focused?: PackSource) => buildContextPack({ screen: screenId, items: rows, selectedIds: state.selected, focused }),
    applySelection,
    openConfirm,
    listItems: () => rows,
  };
  return { adapter, state, openConfirm, applySelection };
}

function Harness({ adapter, item }: { adapter: AssistantScreenAdapter; item?: PackSource }) {
  const a = useInlineAssistant(adapter);
  return (
    <>
      <AssistantBar screen={adapter.screen} assistant={a} />
      {item && (
        <div data-testid="row">
          <WhatIsThisButton {...a.linkProps} item={item} />
        </div>
      )}
    </>
  );
}

const row = (id: string, path: string, safety = "safe", exists = true): Row => ({ id, path, size_bytes: 100, safety, exists });
const chip = (name: string) => screen.getByRole("button", { name });
const bar = () => screen.getAllByRole("region", { name: "Assistant" })[0];

beforeEach(() => {
  setLocale("en");
  window.location.hash = "clean";
  askOnce.mockReset();
  vi.spyOn(api, "assistantKeyStatus").mockResolvedValue(true);
  registerAssistantToolSources({ homeFolder: () => "/Users/ana" });
});
afterEach(() => {
  setLocale("pt-BR");
  resetAssistantToolSources();
});

describe("select safe on the user-file screens", () => {
  it("selects only the listed cache files, without a key or a request", async () => {
    vi.mocked(api.assistantKeyStatus).mockResolvedValue(false);
    const rows = [row("a", "~/Library/Caches/x/a.db"), row("b", "~/Documents/big.mov"), row("c", "~/Library/Caches/y/b")];
    const fake = fakeScreen("large", rows);
    render(<Harness adapter={fake.adapter} />);
    await settle();
    fireEvent.click(chip("Select safe items"));
    await settle();
    expect(fake.applySelection).toHaveBeenCalledWith({ ids: [], paths: ["~/Library/Caches/x/a.db", "~/Library/Caches/y/b"] });
    expect(bar()).toHaveTextContent("only select caches that rebuild themselves: 2 selected");
    expect(askOnce).not.toHaveBeenCalled();
  });

  describe("with a home folder outside /Users that no answer has named yet", () => {
    const rows = [
      row("thesis", "/home/ana/Documents/thesis/Library/Caches/chapter-drafts.zip"),
      row("cache", "/home/ana/Library/Caches/com.x/a.db"),
      row("elsewhere", "/Users/ana/Library/Caches/com.x/b.db"),
    ];
    let home: string | null = null;
    beforeEach(() => {
      home = null;
      registerAssistantToolSources({ homeFolder: () => home });
    });

    it.each([
      ["the host names it", "/home/ana", ["/home/ana/Library/Caches/com.x/a.db"]],
      ["the host cannot answer", null, []],
    ])("asks the host first; when %s, selects %j", async (_name, answer, selected) => {
      const asked = vi.spyOn(api, "homeFolder").mockImplementation(async () => (home = answer));
      const fake = fakeScreen("large", rows);
      render(<Harness adapter={fake.adapter} />);
      await settle();
      fireEvent.click(chip("Select safe items"));
      await settle();
      expect(asked).toHaveBeenCalledTimes(1);
      if (selected.length) expect(fake.applySelection).toHaveBeenCalledWith({ ids: [], paths: selected });
      else expect(fake.applySelection).not.toHaveBeenCalled();
      expect(fake.state.selected).toEqual(selected);
    });
  });

  it("selects nothing when no cache is listed", async () => {
    const fake = fakeScreen("duplicates", [row("a", "~/Documents/a"), row("b", "~/Library/Caches")]);
    render(<Harness adapter={fake.adapter} />);
    await settle();
    fireEvent.click(chip("Select safe items"));
    await settle();
    expect(fake.applySelection).not.toHaveBeenCalled();
    expect(bar()).toHaveTextContent("I never select your files on my own");
  });
});

describe("the card never claims more than the screen selected", () => {
  const docker = [row("user_caches", "/c"), row("docker_build_cache", "docker://build", "review"), row("docker_dangling_images", "docker://img", "review")];

  it("says so when Safe Docker could select nothing, and its Move to Trash opens no dialog", async () => {
    const fake = fakeScreen("clean", docker);
    render(<Harness adapter={fake.adapter} />);
    await settle();
    fireEvent.click(chip("Safe Docker"));
    await settle();
    expect(fake.applySelection).toHaveBeenCalledWith({ ids: ["docker_build_cache", "docker_dangling_images"], paths: ["docker://build", "docker://img"] });
    expect(fake.state.selected).toEqual([]);
    expect(bar()).toHaveTextContent("I couldn't select Docker's build cache");
    expect(bar()).not.toHaveTextContent("I selected");
    fireEvent.click(within(bar()).getByRole("button", { name: "Move to Trash…" }));
    expect(fake.openConfirm).not.toHaveBeenCalled();
    expect(bar()).toHaveTextContent("Select something first.");
    expect(askOnce).not.toHaveBeenCalled();
  });

  it("reports Safe Docker's selection when the screen made it, and confirms it", async () => {
    const fake = fakeScreen("clean", docker.map((r) => ({ ...r, safety: "safe" })));
    render(<Harness adapter={fake.adapter} />);
    await settle();
    fireEvent.click(chip("Safe Docker"));
    await settle();
    expect(fake.state.selected).toEqual(["docker_build_cache", "docker_dangling_images"]);
    expect(bar()).toHaveTextContent("I selected Docker's build cache");
    expect(within(bar()).getAllByRole("button").map((b) => b.textContent)).toEqual(["", "Select", "Move to Trash…"]);
    fireEvent.click(within(bar()).getByRole("button", { name: "Move to Trash…" }));
    expect(fake.openConfirm).toHaveBeenCalledTimes(1);
  });

  it("selects an auto-selectable row a select-safe card names, and notes the rest", async () => {
    askOnce.mockResolvedValue('{"summary":"Marked caches and Docker.","ids":["user_caches","docker_build_cache"]}');
    const fake = fakeScreen("clean", docker);
    render(<Harness adapter={fake.adapter} />);
    await settle();
    fireEvent.click(chip("Select safe items"));
    await settle();
    expect(fake.state.selected).toEqual(["user_caches"]);
    expect(bar()).toHaveTextContent("Marked caches and Docker.");
    expect(bar()).toHaveTextContent("1 of 2 selected");
  });

  it("writes its own texts in the language shown, also on a card already up", async () => {
    // The region is named in the language shown too: found by its class instead.
    const card = () => document.querySelector<HTMLElement>(".inline-ai-card")!;
    const fake = fakeScreen("clean", docker);
    const view = render(<Harness adapter={fake.adapter} />);
    await settle();
    fireEvent.click(chip("Safe Docker"));
    await settle();
    fireEvent.click(within(bar()).getByRole("button", { name: "Move to Trash…" }));
    expect(bar()).toHaveTextContent("Select something first.");
    act(() => setLocale("pt-BR"));
    view.rerender(<Harness adapter={fake.adapter} />);
    expect(card()).toHaveTextContent(translate("assistant.inline.selectFirst"));
    expect(card()).not.toHaveTextContent("Select something first.");
    fireEvent.click(within(card()).getByRole("button", { name: translate("common.close") }));

    askOnce.mockResolvedValue('{"summary":"Marked caches and Docker.","ids":["user_caches","docker_build_cache"]}');
    act(() => setLocale("en"));
    view.rerender(<Harness adapter={fake.adapter} />);
    fireEvent.click(chip("Select safe items"));
    await settle();
    expect(card()).toHaveTextContent("1 of 2 selected");
    act(() => setLocale("pt-BR"));
    view.rerender(<Harness adapter={fake.adapter} />);
    expect(card()).toHaveTextContent(translate("assistant.inline.partlySelected", { count: 1, total: 2 }));
    expect(card()).not.toHaveTextContent("1 of 2 selected");
  });

  it("keeps the user's files out of a model's card on the duplicates screen", async () => {
    askOnce.mockResolvedValue('{"summary":"These copies can go.","paths":["~/Documents/a","~/Documents/b"]}');
    const fake = fakeScreen("duplicates", [row("1", "~/Documents/a"), row("2", "~/Documents/b")]);
    render(<Harness adapter={fake.adapter} />);
    await settle();
    fireEvent.click(chip("What can I clean?"));
    await settle();
    fireEvent.click(within(bar()).getByRole("button", { name: "Select" }));
    expect(fake.applySelection).not.toHaveBeenCalled();
    expect(bar()).toHaveTextContent("I never select your files on my own");
    fireEvent.click(chip("What can I clean?"));
    await settle();
    fireEvent.click(within(bar()).getByRole("button", { name: "Move to Trash…" }));
    expect(fake.openConfirm).not.toHaveBeenCalled();
    expect(bar()).toHaveTextContent("I never select your files on my own");
  });

  it("shows select-something-first when the screen has nothing it can confirm", async () => {
    askOnce.mockResolvedValue("Nothing stands out.\nRisk: low");
    const fake = fakeScreen("startup", [row("a", "~/Library/LaunchAgents/a.plist")], false);
    render(<Harness adapter={fake.adapter} />);
    await settle();
    fireEvent.click(chip("What can I turn off?"));
    await settle();
    fireEvent.click(within(bar()).getByRole("button", { name: "Turn off…" }));
    expect(fake.openConfirm).toHaveBeenCalledTimes(1);
    expect(bar()).toHaveTextContent("Select something first.");
  });
});

describe("a reply selects only what the screen shows", () => {
  // The screen shows a filtered list (a search), while its own selection rule would find
  // any of its rows: only the shown list may be reached.
  function filteredScreen(screenId: AssistantScreenId, rows: Row[], shown: Row[]) {
    const applySelection = vi.fn((selection: Selection): Selection => {
      const named = rows.filter((r) => selection.ids.includes(r.id) || selection.paths.includes(r.path));
      return appliedOf(named);
    });
    const adapter: AssistantScreenAdapter = {
      screen: screenId,
      buildPack: () => buildContextPack({ screen: screenId, items: shown }),
      applySelection,
      openConfirm: vi.fn(() => false),
    };
    return { adapter, applySelection };
  }

  const figma = row("/Applications/Figma.app", "/Applications/Figma.app");
  const slack = row("/Applications/Slack.app", "/Applications/Slack.app");
  const cache = (name: string) => row(name, `~/Library/Caches/${name}/x`);

  it.each<[string, AssistantScreenId, Row[], Row[], string, Selection]>([
    [
      "uninstall: an application the search hides",
      "uninstall",
      [figma, slack],
      [figma],
      '{"summary":"Slack is big.","paths":["/Applications/Slack.app"]}',
      { ids: [], paths: [] },
    ],
    [
      "uninstall: the shown one of two named",
      "uninstall",
      [figma, slack],
      [figma],
      '{"summary":"Both are big.","paths":["/Applications/Slack.app","/Applications/Figma.app"]}',
      { ids: [], paths: ["/Applications/Figma.app"] },
    ],
    [
      "clean: a row the screen does not list",
      "clean",
      [row("user_caches", "/c"), row("user_logs", "/l")],
      [row("user_caches", "/c")],
      '{"summary":"Logs too.","ids":["user_logs","user_caches"]}',
      { ids: ["user_caches"], paths: [] },
    ],
    [
      "large: a cache file the list does not show",
      "large",
      [cache("a"), cache("b")],
      [cache("a")],
      '{"summary":"Caches.","paths":["~/Library/Caches/b/x","~/Library/Caches/a/x"]}',
      { ids: [], paths: ["~/Library/Caches/a/x"] },
    ],
    [
      "startup: an agent that is not listed",
      "startup",
      [row("agent_a", "/a.plist"), row("agent_b", "/b.plist")],
      [row("agent_b", "/b.plist")],
      '{"summary":"Agents.","ids":["agent_a"]}',
      { ids: [], paths: [] },
    ],
  ])("%s", async (_name, screenId, rows, shown, reply, reaching) => {
    askOnce.mockResolvedValue(reply);
    const fake = filteredScreen(screenId, rows, shown);
    render(<Harness adapter={fake.adapter} />);
    await settle();
    // The first chip asks the model what can go; the card's Select applies what it names.
    fireEvent.click(within(screen.getByRole("group", { name: "AI" })).getAllByRole("button")[0]);
    await settle();
    fireEvent.click(within(bar()).getByRole("button", { name: "Select" }));
    const reached = fake.applySelection.mock.calls.map(([selection]) => selection);
    if (reaching.ids.length === 0 && reaching.paths.length === 0) {
      expect(reached).toEqual([]);
      expect(bar()).toHaveTextContent("I couldn't select these here");
    } else {
      expect(reached).toEqual([reaching]);
    }
  });
});

describe("replies with nothing to show, or far too much", () => {
  it.each([
    ["What can I clean?", ""],
    ["Select safe items", "   "],
    ["What can I clean?", "\u202e \u2066\u2069\u200b"],
    ["Select safe items", "\n\u200f\ufeff"],
    ["What can I clean?", "\u3164\u115f \ufe0f\u0301\u2800\u17b4"],
  ])("%s answered with nothing shows the provider error and no card actions", async (chipName, reply) => {
    askOnce.mockResolvedValue(reply);
    const fake = fakeScreen("clean", [row("user_caches", "/c")]);
    fake.state.selected = ["user_caches"];
    render(<Harness adapter={fake.adapter} />);
    await settle();
    fireEvent.click(chip(chipName));
    await settle();
    expect(bar()).toHaveTextContent("The AI ran into a problem. Try again in a moment.");
    expect(within(bar()).getAllByRole("button").map((b) => b.textContent)).toEqual(["", " Try again"]);
    expect(fake.applySelection).not.toHaveBeenCalled();
  });

  it("shows the model's direction controls inert", async () => {
    askOnce.mockResolvedValue(JSON.stringify({ summary: "Real \u202egnol\u202c answer.", risk: "\u2067low\u2069", suggestion: "\u202dKeep\u202c it." }));
    const fake = fakeScreen("clean", [row("user_caches", "/c")]);
    render(<Harness adapter={fake.adapter} />);
    await settle();
    fireEvent.click(chip("What can I clean?"));
    await settle();
    const texts = [...bar().querySelectorAll(".inline-ai-summary, .inline-ai-line")].map((p) => p.textContent);
    expect(texts).toEqual(["Real gnol answer.", "Risk: low", "Suggestion: Keep it."]);
  });

  it("shows a bounded part of a huge summary", async () => {
    askOnce.mockResolvedValue("word ".repeat(50_000));
    const fake = fakeScreen("clean", [row("user_caches", "/c")]);
    render(<Harness adapter={fake.adapter} />);
    await settle();
    fireEvent.click(chip("What can I clean?"));
    await settle();
    const summary = bar().querySelector(".inline-ai-summary")!.textContent!;
    expect(summary.length).toBe(MAX_SHOWN_CHARS + 1);
    expect(summary.endsWith("…")).toBe(true);
  });
});

describe("confirmation after a selection", () => {
  function StatefulScreen({ onConfirm }: { onConfirm: (marked: string[]) => void }) {
    const [marked, setMarked] = useState<string[]>([]);
    const a = useInlineAssistant({
      screen: "large",
      buildPack: () => buildContextPack({ screen: "large", items: [{ path: "~/Library/Caches/a/b" }], selectedPaths: marked }),
      applySelection: ({ paths }) => {
        setMarked(paths);
        return { ids: [], paths };
      },
      // Reads the screen's state, as a real screen's dialog does.
      openConfirm: () => {
        if (marked.length === 0) return false;
        onConfirm(marked);
      },
    });
    return <AssistantBar screen="large" assistant={a} />;
  }

  it("opens the screen's dialog on the selection the card just made", async () => {
    askOnce.mockResolvedValue('{"summary":"A cache file.","paths":["~/Library/Caches/a/b"]}');
    const onConfirm = vi.fn();
    render(<StatefulScreen onConfirm={onConfirm} />);
    await settle();
    fireEvent.click(chip("What can I clean?"));
    await settle();
    fireEvent.click(within(bar()).getByRole("button", { name: "Move to Trash…" }));
    await settle();
    expect(onConfirm).toHaveBeenCalledWith(["~/Library/Caches/a/b"]);
    expect(bar()).not.toHaveTextContent("Select something first.");
  });
});

describe("key status", () => {
  it("re-checks a missing key once, and goes on when one was added meanwhile", async () => {
    vi.mocked(api.assistantKeyStatus).mockResolvedValueOnce(false).mockResolvedValueOnce(true);
    askOnce.mockResolvedValue("All fine.");
    const fake = fakeScreen("clean", [row("user_caches", "/c")]);
    render(<Harness adapter={fake.adapter} />);
    await settle();
    expect(chip("What can I clean?")).toHaveAttribute("title", "Add an AI key in Settings to use this.");
    fireEvent.click(chip("What can I clean?"));
    await settle();
    expect(api.assistantKeyStatus).toHaveBeenCalledTimes(2);
    expect(askOnce).toHaveBeenCalledTimes(1);
    expect(bar()).toHaveTextContent("All fine.");
    expect(window.location.hash).toBe("#clean");
  });

  it("never says a key is missing when its status could not be checked: the request says its own failure", async () => {
    vi.mocked(api.assistantKeyStatus).mockRejectedValue("secret-tool lookup failed: exit status: 1");
    askOnce.mockRejectedValueOnce(new Error("keyring unavailable"));
    const fake = fakeScreen("clean", [row("user_caches", "/c")]);
    render(<Harness adapter={fake.adapter} />);
    await settle();
    expect(chip("What can I clean?")).not.toHaveAttribute("title", "Add an AI key in Settings to use this.");
    fireEvent.click(chip("What can I clean?"));
    await settle();
    expect(askOnce).toHaveBeenCalledTimes(1);
    // The request's failure is the bar's error, with a way to try again.
    expect(within(bar()).getByRole("button", { name: "Try again" })).toBeInTheDocument();
    expect(window.location.hash).toBe("#clean");
  });

  it("goes to Settings when there still is no key", async () => {
    vi.mocked(api.assistantKeyStatus).mockResolvedValue(false);
    const fake = fakeScreen("clean", [row("user_caches", "/c")]);
    render(<Harness adapter={fake.adapter} item={{ path: "/c", id: "user_caches" }} />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "What is this?" }));
    await settle();
    expect(window.location.hash).toBe("#settings");
    expect(askOnce).not.toHaveBeenCalled();
    expect(screen.queryByRole("region")).toBeNull();
  });

  it("offers Retry and Review key for a rejected key", async () => {
    askOnce.mockRejectedValueOnce(new Error("UNAUTHORIZED")).mockResolvedValueOnce("Now it works.");
    const fake = fakeScreen("clean", [row("user_caches", "/c")]);
    render(<Harness adapter={fake.adapter} />);
    await settle();
    fireEvent.click(chip("What can I clean?"));
    await settle();
    expect(bar()).toHaveTextContent("The AI key was rejected. Review it in Settings.");
    expect(within(bar()).getByRole("button", { name: "Review key" })).toBeInTheDocument();
    fireEvent.click(within(bar()).getByRole("button", { name: "Try again" }));
    await settle();
    expect(bar()).toHaveTextContent("Now it works.");
  });
});

describe("What is this?", () => {
  it("asks once, reopens without a new request, and sends Explain more to the bar card", async () => {
    askOnce.mockResolvedValueOnce('{"summary":"A cache folder.","risk":"low"}').mockResolvedValueOnce("Longer explanation.");
    const fake = fakeScreen("clean", [row("user_caches", "/c")]);
    render(<Harness adapter={fake.adapter} item={{ path: "/c", id: "user_caches", size_bytes: 100 }} />);
    await settle();
    const link = screen.getByRole("button", { name: "What is this?" });
    fireEvent.click(link);
    await settle();
    const local = within(screen.getByTestId("row"));
    expect(local.getByRole("region")).toHaveTextContent("A cache folder.");
    expect(askOnce.mock.calls[0][0]).toBe("What is the focused item? Short text.");
    expect(askOnce.mock.calls[0][1]).toContain("Focused item: path=/c size_bytes=100 id=user_caches");
    fireEvent.click(local.getByRole("button", { name: "Close" }));
    fireEvent.click(link);
    await settle();
    expect(askOnce).toHaveBeenCalledTimes(1);
    fireEvent.click(local.getByRole("button", { name: "Explain more" }));
    await settle();
    expect(askOnce.mock.calls[1][0]).toBe("Explain with a bit more detail, still in short text.\nPrior summary: A cache folder.");
    expect(bar()).toHaveTextContent("Longer explanation.");
    expect(local.getByRole("region")).not.toHaveTextContent("Longer explanation.");
  });
});

// The shell hides a screen the user leaves without unmounting it.
describe("leaving the screen", () => {
  it("ends a running turn and a running question as Close does: their replies select and show nothing", async () => {
    const replies: ((text: string) => void)[] = [];
    askOnce.mockImplementation(() => new Promise((resolve) => replies.push(resolve)));
    const fake = fakeScreen("clean", [row("user_caches", "/c"), row("npm_cache", "/n")]);
    const item = { path: "/c", id: "user_caches", size_bytes: 100 };
    const shownAs = (shown: boolean) => (
      <ScreenShownContext.Provider value={shown}>
        <Harness adapter={fake.adapter} item={item} />
      </ScreenShownContext.Provider>
    );
    const view = render(shownAs(true));
    await settle();
    fireEvent.click(chip("Select safe items"));
    fireEvent.click(screen.getByRole("button", { name: "What is this?" }));
    await settle();
    expect(replies).toHaveLength(2);
    expect(bar()).toHaveTextContent("Thinking…");

    view.rerender(shownAs(false));
    for (const reply of replies) reply('{"summary":"Selected the npm cache.","ids":["npm_cache"]}');
    await settle();
    view.rerender(shownAs(true));
    await settle();
    expect(fake.applySelection).not.toHaveBeenCalled();
    expect(screen.queryByText("Selected the npm cache.")).toBeNull();
    expect(screen.queryByText("Thinking…")).toBeNull();
    expect(screen.queryByRole("region", { name: "Assistant" })).toBeNull();
    expect(chip("What can I clean?")).toBeEnabled();
  });
});
