// The home screen's cards below the hero: the treemap of what can be reclaimed and the
// four quick tiles that lead to the other screens.
import { AppWindow, ChevronRight, FileSearch, Sparkles, Trash2, type LucideIcon } from "lucide-react";
import { Card, Treemap, atLeast } from "../../components";
import type { TreemapNode } from "../../components";
import { translate } from "../../i18n";
import { formatBytes } from "../../lib/format";
import { blockScreen, type BlockScreen } from "./dashboardModel";

/** `partial`: some reading behind the map failed or was read in part, so its total is a floor. */
export function ReclaimCard({ tree, go, partial = false }: { tree: TreemapNode; go: (screen: BlockScreen) => void; partial?: boolean }) {
  if (!(tree.size_bytes > 0)) return null;
  return (
    <Card
      className="home-map"
      title={translate("home.mapTitle")}
      actions={<span className="muted small">{translate(partial ? "home.mapTotalAtLeast" : "home.mapTotal", { size: formatBytes(tree.size_bytes) })}</span>}
    >
      <div data-testid="home-map">
        <Treemap node={tree} height={232} compact maxTiles={10} minShare={0.015} onSelect={(n) => go(blockScreen(n.path))} />
      </div>
      <p className="muted small">{translate("home.mapNote")}</p>
    </Card>
  );
}

export interface QuickTile {
  id: "clean" | "large" | "trash" | "uninstall";
  icon: LucideIcon;
  tint: string;
  title: string;
  hint: string;
  /** Shown on hover over the hint: the places it says could not be read. */
  hintTitle?: string;
  bytes: number | null;
  /** Part of what `bytes` comes from could not be read: it is a lower bound. */
  partial?: boolean;
}

export const QUICK_ICONS = { clean: Sparkles, large: FileSearch, trash: Trash2, uninstall: AppWindow } as const;

export function QuickTiles({ tiles, go }: { tiles: QuickTile[]; go: (screen: QuickTile["id"]) => void }) {
  return (
    <div className="quick-grid">
      {tiles.map((tile) => {
        const Icon = tile.icon;
        return (
          <button
            key={tile.id}
            type="button"
            className="quick-card"
            data-testid={`quick-${tile.id}`}
            onClick={() => go(tile.id)}
          >
            <span className="item-ico quick-ico" style={{ ["--ico-tint" as string]: tile.tint }} aria-hidden>
              <Icon size={16} aria-hidden />
            </span>
            <span className="quick-text">
              <strong>{tile.title}</strong>
              <span className="muted small" title={tile.hintTitle}>
                {tile.hint}
              </span>
            </span>
            <span className={tile.bytes === null ? "quick-value muted" : "quick-value"}>
              {tile.bytes === null ? "—" : atLeast(formatBytes(tile.bytes), tile.partial === true)}
            </span>
            <ChevronRight size={14} aria-hidden className="quick-chevron" />
          </button>
        );
      })}
    </div>
  );
}
