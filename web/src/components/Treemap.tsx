// The squarified treemap of one node's children (the disk map and the home screen),
// with its context menu and the note on folders that could not be read.
import { Lock } from "lucide-react";
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type MouseEvent as ReactMouseEvent } from "react";
import { translate } from "../i18n";
import { holdsDenied } from "../lib/diskTree";
import { formatBytes } from "../lib/format";
import { atLeast } from "./NotReadNote";
import { OUTROS, isLightColor, labelMode, nameFits, squarify, treemapTiles, type Tile, type TreemapNode } from "./treemapLayout";
import "./treemap.css";

export interface TreemapProps {
  node: TreemapNode;
  onSelect?: (node: TreemapNode) => void;
  maxTiles?: number;
  minShare?: number;
  height?: number;
  leafTitle?: string;
  leafBody?: string;
  leafActionLabel?: string;
  onLeafAction?: () => void;
  leafActionDisabled?: boolean;
  onTrash?: (node: TreemapNode) => void;
  onReveal?: (node: TreemapNode) => void;
  trashDisabled?: boolean;
  onRetryDenied?: (nodes: TreemapNode[]) => void;
  compact?: boolean;
  /** The menu shows the node's path under its name (where nothing can reveal it). */
  showPathInMenu?: boolean;
  /** Every size of the map counts only what was read (a walk stopped early). */
  sizesAreFloors?: boolean;
}

interface Menu {
  node: TreemapNode;
  x: number;
  y: number;
}

function useMeasuredWidth(ref: React.RefObject<HTMLDivElement | null>): number {
  const [width, setWidth] = useState(800);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    // The width as laid out, not as drawn: a screen that shows again grows into place, and a
    // box read then is a little narrower; no resize follows to widen the tiles again.
    const measure = () => {
      const w = el.offsetWidth;
      if (w > 0) setWidth(w);
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [ref]);
  return width;
}

/**
 * A node's size as drawn: none for a folder that could not be listed (its few own bytes are
 * no size of what it holds), "at least" for one holding such a folder or measured in part.
 */
function sizeText(node: TreemapNode, floors: boolean | undefined): string {
  if (node.denied) return translate("disk.topNotRead");
  return atLeast(formatBytes(node.size_bytes), floors === true || node.floor === true || holdsDenied(node));
}

/** A tile's name in the current language: gathered tiles are named when shown. */
function tileName(tile: Tile): string {
  if (tile.node.path !== OUTROS) return tile.node.name;
  const gathered = tile.node.children?.length;
  return gathered ? translate("disk.othersCount", { count: gathered }) : translate("disk.otherItems");
}

export function Treemap(props: TreemapProps) {
  const { node, onSelect, maxTiles = 12, minShare = 0.02, height = 360, compact } = props;
  const boxRef = useRef<HTMLDivElement>(null);
  const width = useMeasuredWidth(boxRef);
  const [menu, setMenu] = useState<Menu | null>(null);

  const tiles = useMemo(() => treemapTiles(node, maxTiles, minShare), [node, maxTiles, minShare]);
  const rects = useMemo(
    () => (tiles ? squarify(tiles.map((t) => t.node.size_bytes), { x: 0, y: 0, w: width, h: height }) : []),
    [tiles, width, height],
  );
  useEffect(() => setMenu(null), [node]);

  // Every folder that could not be listed is named, a tile of its own size among them: that
  // size is only the folder's own, never what it holds.
  const denied = (node.children ?? []).filter((c) => c.denied);
  const hasMenu = Boolean(props.onTrash || props.onReveal);

  const openMenu = (event: ReactMouseEvent, target: TreemapNode, tileX: number, tileY: number) => {
    if (!hasMenu) return;
    event.preventDefault();
    const box = boxRef.current?.getBoundingClientRect();
    const pointer = event.clientX || event.clientY;
    let x = pointer && box ? event.clientX - box.left : tileX + 12;
    let y = pointer && box ? event.clientY - box.top : tileY + 12;
    x = Math.max(4, Math.min(x, width - 200));
    y = Math.max(4, Math.min(y, height - 110));
    setMenu({ node: target, x, y });
  };

  const tileTotal = tiles?.reduce((s, t) => s + t.node.size_bytes, 0) || 1;
  // A share over a total that holds a part not read would be taken over what was read only.
  const sharesKnown =
    !props.sizesAreFloors && !holdsDenied(node) && !(tiles ?? []).some((t) => t.node.denied || t.node.floor || holdsDenied(t.node));

  return (
    <div className="treemap-wrap">
      <div
        ref={boxRef}
        className={compact ? "treemap squarified compact" : "treemap squarified"}
        style={{ height }}
        role="img"
        aria-label={translate("disk.treemapOf", { name: node.name })}
      >
        {tiles === null ? (
          <LeafPanel {...props} />
        ) : (
          tiles.map((tile, i) => {
            const r = rects[i];
            if (!r || r.w < 1 || r.h < 1) return null;
            const name = tileName(tile);
            const mode = nameFits(name, labelMode(r), r, tile.node.denied) ? labelMode(r) : "none";
            const pct = sharesKnown && !tile.node.denied ? `${Math.round((tile.node.size_bytes / tileTotal) * 100)}%` : null;
            const size = sizeText(tile.node, props.sizesAreFloors);
            const classes = ["treemap-tile", "vivid", `label-${mode}`];
            if (tile.isOutros) classes.push("outros");
            if (isLightColor(tile.color)) classes.push("on-light");
            return (
              <button
                key={`${tile.node.path}:${i}`}
                type="button"
                className={classes.join(" ")}
                style={{
                  left: r.x,
                  top: r.y,
                  width: r.w,
                  height: r.h,
                  ["--tile" as string]: tile.color,
                  animationDelay: `${Math.min(i, 8) * 18}ms`,
                }}
                title={`${name}\n${pct ? `${size} · ${pct}` : size}`}
                aria-label={pct ? `${name}, ${size}, ${pct}` : `${name}, ${size}`}
                disabled={tile.isOutros}
                data-path={tile.node.path}
                onClick={() => onSelect?.(tile.node)}
                onContextMenu={(event) => {
                  if (tile.isOutros) {
                    event.preventDefault();
                    return;
                  }
                  openMenu(event, tile.node, r.x, r.y);
                }}
              >
                {mode !== "none" && (
                  <span className="tile-label">
                    <strong>
                      {tile.node.denied && <Lock size={11} aria-hidden />}
                      <span className="tile-name">{name}</span>
                    </strong>
                    {mode === "full" && (
                      <span className="tile-size">
                        {size}
                        {!compact && pct && ` · ${pct}`}
                      </span>
                    )}
                  </span>
                )}
              </button>
            );
          })
        )}
        {menu && (
          <ContextMenu
            menu={menu}
            onClose={() => setMenu(null)}
            open={onSelect && menu.node.children ? () => onSelect(menu.node) : undefined}
            reveal={props.onReveal ? () => props.onReveal?.(menu.node) : undefined}
            showPath={props.showPathInMenu}
            // Nothing is offered on a folder that could not be read: what it holds is not known.
            trash={props.onTrash && !menu.node.denied ? () => props.onTrash?.(menu.node) : undefined}
            trashDisabled={props.trashDisabled}
          />
        )}
      </div>
      {denied.length > 0 && (
        <div className="treemap-denied" role="note">
          <Lock size={12} aria-hidden />
          <span>
            {translate("disk.deniedCount", { count: denied.length })}
            {" · "}
            {denied
              .slice(0, 3)
              .map((d) => d.name)
              .join(", ")}
            {denied.length > 3 ? "…" : ""}
          </span>
          {props.onRetryDenied && (
            <button type="button" className="btn small" onClick={() => props.onRetryDenied?.(denied)}>
              {translate("disk.deniedRetry")}
            </button>
          )}
        </div>
      )}
    </div>
  );
}

function LeafPanel({ node, leafTitle, leafBody, leafActionLabel, onLeafAction, leafActionDisabled, sizesAreFloors }: TreemapProps) {
  return (
    <div className="treemap-leaf">
      <strong>{node.name}</strong>
      <span className="leaf-size">{sizeText(node, sizesAreFloors)}</span>
      <span className="leaf-title">{leafTitle ?? translate("disk.leafTitle")}</span>
      <span className="muted">{leafBody ?? translate("disk.leafBody")}</span>
      {onLeafAction && (
        <button type="button" className="btn primary" disabled={leafActionDisabled} onClick={onLeafAction}>
          {leafActionLabel ?? translate("disk.scanDeeper")}
        </button>
      )}
    </div>
  );
}

interface ContextMenuProps {
  menu: Menu;
  onClose: () => void;
  open?: () => void;
  reveal?: () => void;
  showPath?: boolean;
  trash?: () => void;
  trashDisabled?: boolean;
}

function ContextMenu({ menu, onClose, open, reveal, showPath, trash, trashDisabled }: ContextMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const titleId = `ctx-${menu.node.path.replace(/[^a-zA-Z0-9_-]/g, "_")}`;

  useEffect(() => {
    const close = () => closeRef.current();
    const onPointer = (event: PointerEvent) => {
      if (!ref.current?.contains(event.target as Node)) close();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") close();
    };
    document.addEventListener("pointerdown", onPointer, true);
    document.addEventListener("keydown", onKey);
    window.addEventListener("blur", close);
    window.addEventListener("wheel", close, { passive: true });
    ref.current?.querySelector<HTMLButtonElement>("button:not(:disabled)")?.focus({ preventScroll: true });
    return () => {
      document.removeEventListener("pointerdown", onPointer, true);
      document.removeEventListener("keydown", onKey);
      window.removeEventListener("blur", close);
      window.removeEventListener("wheel", close);
    };
  }, []);

  const item = (label: string, run: () => void, className = "ctx-item", disabled = false) => (
    <button
      type="button"
      role="menuitem"
      className={className}
      disabled={disabled}
      onClick={() => {
        onClose();
        run();
      }}
    >
      {label}
    </button>
  );

  return (
    <div
      ref={ref}
      className="ctx-menu"
      role="menu"
      aria-labelledby={titleId}
      style={{ left: menu.x, top: menu.y }}
      onContextMenu={(event) => event.preventDefault()}
    >
      <div className="ctx-title" id={titleId}>
        {menu.node.name}
      </div>
      {showPath && (
        <div className="ctx-path mono" title={menu.node.path}>
          {menu.node.path}
        </div>
      )}
      {open && item(translate("disk.ctxOpen"), open)}
      {reveal && item(translate("disk.ctxReveal"), reveal)}
      {trash && (
        <>
          <div className="ctx-sep" role="separator" />
          {item(translate("disk.ctxTrash"), trash, "ctx-item danger", trashDisabled)}
        </>
      )}
    </div>
  );
}
