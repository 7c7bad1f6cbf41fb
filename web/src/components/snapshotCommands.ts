// The Terminal commands the snapshots card offers: the listing, then one deletion per
// Time Machine snapshot of the exact ".local" form (never system-update snapshots).
import type { LocalSnapshot } from "../api";

const TM_LOCAL = /^com\.apple\.TimeMachine\.(\d{4}-\d{2}-\d{2}-\d{6})\.local$/;

export function snapshotDeleteLines(snapshots: LocalSnapshot[]): string[] {
  const lines: string[] = [];
  for (const s of snapshots) {
    const m = TM_LOCAL.exec(s.name);
    if (m) lines.push(`sudo tmutil deletelocalsnapshots ${m[1]}`);
  }
  return lines;
}

export function snapshotCommandsText(snapshots: LocalSnapshot[]): string {
  return ["tmutil listlocalsnapshots /", ...snapshotDeleteLines(snapshots)].join("\n");
}
