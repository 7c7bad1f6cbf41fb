import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { api } from "../api";
import type { UpdateInfo } from "../api";
import { setLocale } from "../i18n";
import { SettingsProvider, useSettings } from "../settings/settings";
import { appUpdateStore } from "./appUpdateStore";
import { AUTO_CHECK_DELAY_MS, UpdateDialog } from "./UpdateDialog";

const INFO: UpdateInfo = { version: "0.3.0", current_version: "0.2.2", notes: "Line one\nLine two", date: null };
const initial = appUpdateStore.getState();

let toggle: (on: boolean) => void = () => {};
function CheckUpdatesSwitch() {
  const { update } = useSettings();
  toggle = (on) => update({ checkUpdates: on });
  return null;
}

function renderDialog(checkUpdates: boolean) {
  localStorage.setItem("nimbra.settings.v1", JSON.stringify({ checkUpdates }));
  return render(
    <SettingsProvider>
      <CheckUpdatesSwitch />
      <UpdateDialog />
    </SettingsProvider>,
  );
}

beforeEach(() => {
  appUpdateStore.setState({ ...initial }, true);
  setLocale("en");
});
afterEach(() => {
  vi.useRealTimers();
  setLocale("pt-BR");
});

describe("UpdateDialog automatic check", () => {
  it("checks 4 s after start when the setting is on", async () => {
    vi.useFakeTimers();
    const spy = vi.spyOn(api, "appUpdateCheck").mockResolvedValue(INFO);
    renderDialog(true);
    await act(async () => vi.advanceTimersByTime(AUTO_CHECK_DELAY_MS - 1));
    expect(spy).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(spy).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("alertdialog")).toBeInTheDocument();
  });

  it("makes no request while off; switching on checks 4 s later, switching off in time cancels", async () => {
    vi.useFakeTimers();
    const spy = vi.spyOn(api, "appUpdateCheck").mockResolvedValue(null);
    renderDialog(false);
    await act(async () => vi.advanceTimersByTime(10_000));
    expect(spy).not.toHaveBeenCalled();

    act(() => toggle(true));
    await act(async () => vi.advanceTimersByTime(3_000));
    act(() => toggle(false));
    await act(async () => vi.advanceTimersByTime(10_000));
    expect(spy).not.toHaveBeenCalled();

    act(() => toggle(true));
    await act(async () => vi.advanceTimersByTime(AUTO_CHECK_DELAY_MS));
    expect(spy).toHaveBeenCalledTimes(1);
  });
});

describe("UpdateDialog", () => {
  it("shows versions and notes with their line breaks, focuses Not now, Escape dismisses", () => {
    renderDialog(false);
    act(() => appUpdateStore.setState({ info: INFO, open: true }));
    const dialog = screen.getByRole("alertdialog");
    expect(dialog).toHaveTextContent("Nimbra Pro 0.3.0 is available. You have version 0.2.2.");
    expect(screen.getByText(/Line one/).textContent).toBe("Line one\nLine two");
    expect(screen.getByRole("button", { name: "Not now" })).toHaveFocus();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  it("keeps Tab inside while open and gives the focus back when it closes", () => {
    renderDialog(false);
    const opener = document.createElement("button");
    opener.textContent = "behind";
    document.body.appendChild(opener);
    opener.focus();
    act(() => appUpdateStore.setState({ info: INFO, open: true }));
    const later = screen.getByRole("button", { name: "Not now" });
    const install = screen.getByRole("button", { name: "Update and restart" });
    expect(later).toHaveFocus();

    install.focus();
    fireEvent.keyDown(document, { key: "Tab" });
    expect(later).toHaveFocus();
    fireEvent.keyDown(document, { key: "Tab", shiftKey: true });
    expect(install).toHaveFocus();
    // Focus that got out somehow is pulled back in on the next Tab.
    opener.focus();
    fireEvent.keyDown(document, { key: "Tab" });
    expect(later).toHaveFocus();

    fireEvent.click(later);
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(opener).toHaveFocus();
    opener.remove();
  });

  it("holds the focus on the dialog while every button is disabled", async () => {
    vi.spyOn(api, "appUpdateInstall").mockImplementation(() => new Promise(() => {}));
    renderDialog(false);
    act(() => appUpdateStore.setState({ info: INFO, open: true }));
    fireEvent.click(screen.getByRole("button", { name: "Update and restart" }));
    const event = new KeyboardEvent("keydown", { key: "Tab", bubbles: true, cancelable: true });
    act(() => void document.dispatchEvent(event));
    expect(event.defaultPrevented).toBe(true);
    expect(screen.getByRole("alertdialog")).toHaveFocus();
  });

  it("shows no notes box for empty notes", () => {
    renderDialog(false);
    act(() => appUpdateStore.setState({ info: { ...INFO, notes: "" }, open: true }));
    expect(screen.queryByText("What's new")).toBeNull();
  });

  it("stays open on Escape and backdrop clicks while installing, then shows the failure", async () => {
    let fail!: (reason: unknown) => void;
    vi.spyOn(api, "appUpdateInstall").mockImplementation(() => new Promise((_r, reject) => (fail = reject)));
    renderDialog(false);
    act(() => appUpdateStore.setState({ info: INFO, open: true }));
    fireEvent.click(screen.getByRole("button", { name: "Update and restart" }));
    expect(screen.getByRole("button", { name: /Updating…/ })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Not now" })).toBeDisabled();

    fireEvent.keyDown(document, { key: "Escape" });
    fireEvent.click(screen.getByTestId("modal-backdrop"));
    expect(screen.getByRole("alertdialog")).toBeInTheDocument();

    const recheck = vi.spyOn(api, "appUpdateCheck").mockResolvedValue(INFO);
    await act(async () => fail("Download request failed with status: 404"));
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Couldn't update right now: Download request failed with status: 404. Try again later.",
    );
    // The retry is offered once the release was found again.
    await waitFor(() => expect(screen.getByRole("button", { name: "Update and restart" })).toBeEnabled());
    expect(recheck).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByTestId("modal-backdrop"));
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });
});
