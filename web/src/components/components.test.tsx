import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setLocale } from "../i18n";
import { AppIcon } from "./AppIcon";
import { ConfirmDialog } from "./ConfirmDialog";
import { ErrorNote } from "./ErrorNote";
import { PathText, splitPath } from "./PathText";
import { StatusBadge } from "./StatusBadge";
import { Toggle } from "./Toggle";
import { Card } from "./Card";

beforeEach(() => setLocale("en"));
afterEach(() => {
  setLocale("pt-BR");
  vi.useRealTimers();
});

function DialogHarness({ onConfirm = () => {}, extra = false }: { onConfirm?: () => void; extra?: boolean }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button onClick={() => setOpen(true)}>open</button>
      <ConfirmDialog
        open={open}
        title="Move to Trash?"
        body={extra ? <input aria-label="field" /> : "3 items"}
        confirmLabel="Move"
        danger
        onConfirm={onConfirm}
        onCancel={() => setOpen(false)}
      />
    </>
  );
}

describe("ConfirmDialog", () => {
  it("renders nothing while closed", () => {
    render(<DialogHarness />);
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  it("focuses Cancel, traps Tab, closes on Escape and gives focus back", () => {
    render(<DialogHarness extra />);
    const opener = screen.getByText("open");
    opener.focus();
    fireEvent.click(opener);
    const dialog = screen.getByRole("alertdialog");
    expect(dialog).toHaveAttribute("aria-modal", "true");
    expect(dialog).toHaveAccessibleName("Move to Trash?");
    const cancel = screen.getByRole("button", { name: "Cancel" });
    const confirm = screen.getByRole("button", { name: "Move" });
    expect(confirm).toHaveClass("btn", "danger");
    expect(document.activeElement).toBe(cancel);

    confirm.focus();
    fireEvent.keyDown(document, { key: "Tab" });
    expect(document.activeElement).toBe(screen.getByLabelText("field"));
    screen.getByLabelText("field").focus();
    fireEvent.keyDown(document, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(confirm);
    opener.focus();
    fireEvent.keyDown(document, { key: "Tab" });
    expect(document.activeElement).toBe(screen.getByLabelText("field"));

    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(document.activeElement).toBe(opener);
    expect(document.body).not.toHaveClass("scroll-locked");
  });

  it("closes on a backdrop click but not on a click inside; confirm calls onConfirm", () => {
    const onConfirm = vi.fn();
    render(<DialogHarness onConfirm={onConfirm} />);
    fireEvent.click(screen.getByText("open"));
    expect(document.body).toHaveClass("scroll-locked");
    fireEvent.click(screen.getByText("3 items"));
    expect(screen.getByRole("alertdialog")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Move" }));
    expect(onConfirm).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByTestId("modal-backdrop"));
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  it("keeps the page locked until both of two dialogs have closed", () => {
    const { rerender } = render(
      <>
        <ConfirmDialog open title="a" confirmLabel="ok" onConfirm={() => {}} onCancel={() => {}} />
        <ConfirmDialog open title="b" confirmLabel="ok" onConfirm={() => {}} onCancel={() => {}} />
      </>,
    );
    rerender(
      <>
        <ConfirmDialog open={false} title="a" confirmLabel="ok" onConfirm={() => {}} onCancel={() => {}} />
        <ConfirmDialog open title="b" confirmLabel="ok" onConfirm={() => {}} onCancel={() => {}} />
      </>,
    );
    expect(document.body).toHaveClass("scroll-locked");
    rerender(<ConfirmDialog open={false} title="b" confirmLabel="ok" onConfirm={() => {}} onCancel={() => {}} />);
    expect(document.body).not.toHaveClass("scroll-locked");
  });

  it("disables the confirm button on request", () => {
    render(<ConfirmDialog open title="t" confirmLabel="Go" confirmDisabled onConfirm={() => {}} onCancel={() => {}} />);
    expect(screen.getByRole("button", { name: "Go" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Go" })).toHaveClass("primary");
  });
});

describe("StatusBadge", () => {
  it.each([
    [{ error: "down", lastUpdated: Date.now(), isLoading: true }, "error", "Failed to load"],
    [{ isLoading: true }, "loading", "Loading…"],
    [{ isLoading: true, lastUpdated: Date.now() }, "refreshing", "Refreshing…"],
    [{ isStale: true, lastUpdated: Date.now() - 2 * 3600_000 }, "stale", "Out of date (2 h ago)"],
    [{ lastUpdated: Date.now() - 30_000 }, "fresh", "Updated just now"],
  ])("%j shows %s", (props, kind, text) => {
    const { container } = render(<StatusBadge {...props} />);
    const badge = container.querySelector(".status-badge");
    expect(badge).toHaveClass(kind);
    expect(badge).toHaveTextContent(text);
  });

  it("shows nothing without data, and the error text as tooltip", () => {
    const { container, rerender } = render(<StatusBadge />);
    expect(container).toBeEmptyDOMElement();
    rerender(<StatusBadge error={{ code: "no_home", message: "m" }} />);
    expect(container.querySelector(".status-badge")).toHaveAttribute("title", "User folder not found");
  });
});

describe("small components", () => {
  it.each([
    ["/Users/voce/Downloads/file.zip", "/Users/voce/Downloads/", "file.zip"],
    ["/Users/voce/Library/", "/Users/voce/", "Library/"],
    ["/Applications", "", "/Applications"],
    ["relative", "", "relative"],
    ["/", "", "/"],
  ])("PathText splits %s", (path, head, tail) => {
    expect(splitPath(path)).toEqual({ head, tail });
    const { container } = render(<PathText path={path} />);
    expect(container.firstChild).toHaveAttribute("title", path);
    expect(container.querySelector(".path-tail")).toHaveTextContent(tail);
  });

  it("Toggle reports the opposite value unless disabled", () => {
    const onChange = vi.fn();
    const { rerender } = render(<Toggle checked label="Simulate" hint="first" onChange={onChange} />);
    const sw = screen.getByRole("switch");
    expect(sw).toHaveAttribute("aria-checked", "true");
    expect(sw).toHaveClass("toggle", "on");
    fireEvent.click(sw);
    expect(onChange).toHaveBeenCalledWith(false);
    rerender(<Toggle checked={false} disabled onChange={onChange} />);
    fireEvent.click(screen.getByRole("switch"));
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it("ErrorNote shows errorText and nothing without an error", () => {
    const { container, rerender } = render(<ErrorNote error={null} />);
    expect(container).toBeEmptyDOMElement();
    rerender(<ErrorNote error={new Error("boom")} />);
    expect(screen.getByRole("alert")).toHaveClass("note", "error");
    expect(screen.getByRole("alert")).toHaveTextContent("boom");
  });

  it("Card draws its head only with a title or actions", () => {
    const { container, rerender } = render(<Card>body</Card>);
    expect(container.querySelector(".card-head")).toBeNull();
    rerender(<Card title="Title" className="x">body</Card>);
    expect(container.querySelector(".card.x h3")).toHaveTextContent("Title");
  });

  it("AppIcon shows a given icon and otherwise the fallback in browser mode", () => {
    const { container, rerender } = render(<AppIcon icon="AAAA" size={24} />);
    expect(container.querySelector("img")).toHaveAttribute("src", "data:image/png;base64,AAAA");
    rerender(<AppIcon path="/Applications/Figma.app" />);
    expect(container.querySelector(".item-ico.app-fallback")).toBeInTheDocument();
    rerender(<AppIcon path="/Applications/Figma.app" fallback={<i>fb</i>} />);
    expect(screen.getByText("fb")).toBeInTheDocument();
  });
});

describe("useRelativeTime ticks", () => {
  it("re-renders every minute", async () => {
    vi.useFakeTimers();
    const start = Date.now();
    render(<StatusBadge lastUpdated={start} />);
    expect(screen.getByText("Updated just now")).toBeInTheDocument();
    await act(async () => {
      vi.advanceTimersByTime(120_000);
    });
    expect(screen.getByText("Updated 2 min ago")).toBeInTheDocument();
  });
});
