// The top of the home screen: the startup disk live, how much the smart scan found that
// can go safely, the scan and clean buttons, and the capacity bar with its legend.
import { ArrowRight, HardDrive, Info, RefreshCw, Sparkles } from "lucide-react";
import type { VolumeSpace } from "../../api/types";
import { errorText } from "../../api/errors";
import { volumeSpaceStore } from "../../api/volume";
import { LoadFailed, Spinner, atLeast } from "../../components";
import { useAnimatedNumber } from "../../hooks";
import { translate } from "../../i18n";
import { daysSince } from "../../lib/lastClean";
import { formatGb } from "../../lib/format";
import {
  PURGEABLE_HINT_BYTES,
  availableAfterClean,
  capacitySegments,
  percentUsed,
  type Segment,
  type SmartScanSummary,
} from "./dashboardModel";

const FIGURE_MS = 700;

export interface HeroProps {
  volume: VolumeSpace | null;
  /** The last reading of the figures failed: they are not live, and without any there is nothing to wait for. */
  volumeError?: unknown;
  summary: SmartScanSummary | null;
  appsBytes: number | null;
  /** Part of the apps could not be read: their figure is a floor. */
  appsPartial?: boolean;
  scanning: boolean;
  cleaning: boolean;
  lastClean: number | null;
  onScan: () => void;
  onClean: () => void;
}

export function Hero({
  volume,
  volumeError = null,
  summary,
  appsBytes,
  appsPartial = false,
  scanning,
  cleaning,
  lastClean,
  onScan,
  onClean,
}: HeroProps) {
  const busy = scanning || cleaning;
  const failed = volumeError !== null && volumeError !== undefined;
  // Figures that could not be read are waited for no longer: the failure stands in their
  // place. Those of an earlier reading are no longer the disk's, so they go too.
  const live = failed ? null : volume;
  const cleanDisabled = busy || !summary || summary.safeIds.length === 0 || summary.safeBytes <= 0;
  // Without the whitelist no safe set is known: its figure is not read, not 0.
  // A cache scan that failed measured nothing: the same.
  const safeUnread =
    summary !== null &&
    ((summary.whitelistError !== null && summary.whitelistError !== undefined) ||
      (summary.itemsError !== null && summary.itemsError !== undefined));

  return (
    <section className="card home-hero" data-testid="home-hero">
      <div className="home-eyebrow">
        <HardDrive size={14} aria-hidden />
        <span>{translate("home.startupDisk")}</span>
        {failed ? (
          // Not live while the figures cannot be read: no green dot under a failure.
          <span
            className="live-dot failed"
            data-testid="home-live-failed"
            title={`${translate("home.volumeFailed")}: ${errorText(volumeError)}`}
            aria-label={translate("home.volumeFailed")}
          />
        ) : (
          <span className="live-dot" title={translate("home.liveHint")} aria-label={translate("home.liveHint")} />
        )}
      </div>
      <div className="home-hero-main">
        <div className="home-hero-figures">
          {summary === null ? (
            <>
              <div className="home-big">
                {live ? (
                  // Keyed apart from the safe figure below, which takes this place after a
                  // scan: it starts at its own value instead of easing down from the free space.
                  <strong key="available" className="home-big-figure" data-testid="home-available">
                    <AnimatedGb bytes={live.available_bytes} />
                  </strong>
                ) : failed ? (
                  <strong className="home-big-figure muted" data-testid="home-available-unread">
                    —
                  </strong>
                ) : (
                  <span className="skeleton home-big-skeleton" data-testid="home-figure-placeholder" />
                )}
                <span className="home-big-label">{translate("home.available")}</span>
              </div>
              {live && (
                <p className="muted home-sub">
                  {translate("home.ofTotal", { total: formatGb(live.total_bytes), pct: percentUsed(live) })}
                  {live.purgeable_bytes >= PURGEABLE_HINT_BYTES && (
                    <span
                      className="home-purgeable"
                      data-testid="home-purgeable"
                      title={translate("home.purgeableTip", {
                        size: formatGb(live.purgeable_bytes),
                        free: formatGb(live.free_bytes),
                      })}
                    >
                      {" · "}
                      {translate("home.purgeableShort", { size: formatGb(live.purgeable_bytes) })}
                      <Info size={12} aria-hidden />
                    </span>
                  )}
                </p>
              )}
            </>
          ) : (
            <>
              <div className="home-big">
                {safeUnread ? (
                  <strong key="safe-unread" className="home-big-figure muted" data-testid="home-safe-unread">
                    —
                  </strong>
                ) : (
                  <strong key="safe" className="home-big-figure accent" data-testid="home-safe-bytes">
                    <AnimatedGb bytes={summary.safeBytes} />
                  </strong>
                )}
                <span className="home-big-label">{translate("home.canFree")}</span>
              </div>
              {live && !safeUnread && (
                <p className="home-projection" data-testid="home-projection">
                  <span className="muted">{translate("home.nowLabel")}</span> <strong>
                    <AnimatedGb bytes={live.available_bytes} />
                  </strong>
                  <ArrowRight size={13} aria-hidden className="home-arrow" />
                  <span className="muted">{translate("home.afterLabel")}</span>{" "}
                  <strong className="ok-text">
                    <AnimatedGb bytes={availableAfterClean(live, summary.safeBytes)} />
                  </strong>
                  {/* A gain too small to move the figure is said, not hidden behind two equal ones. */}
                  {summary.safeBytes > 0 && formatGb(live.available_bytes) === formatGb(availableAfterClean(live, summary.safeBytes)) && (
                    <span className="ok-text" data-testid="home-projection-gain">{` (+${formatGb(summary.safeBytes)})`}</span>
                  )}
                </p>
              )}
              {!safeUnread && summary.cachesNotRead > 0 && (
                <p className="muted small" data-testid="home-caches-not-read">
                  {translate("home.cachesNotRead", { count: summary.cachesNotRead })}
                </p>
              )}
              {summary.reviewBytes > 0 && !summary.reviewPartial && (
                <p className="muted small">{translate("home.reviewMore", { size: formatGb(summary.reviewBytes) })}</p>
              )}
            </>
          )}
        </div>
        <div className="home-actions">
          {summary === null ? (
            <>
              <button type="button" className="btn primary home-cta" data-testid="home-scan" disabled={busy} onClick={onScan}>
                {scanning ? <Spinner /> : <Sparkles size={14} aria-hidden />}
                {translate(scanning ? "home.scanning" : "dashboard.smartScan")}
              </button>
              <p className="muted small home-scan-hint">{translate("home.scanHint")}</p>
            </>
          ) : (
            <>
              <button
                type="button"
                className="btn primary home-cta"
                data-testid="home-clean"
                disabled={cleanDisabled}
                onClick={onClean}
              >
                {cleaning ? <Spinner /> : <Sparkles size={14} aria-hidden />}
                {translate("home.cleanNow", { size: safeUnread ? "—" : formatGb(summary.safeBytes) })}
              </button>
              <button type="button" className="btn ghost" data-testid="home-rescan" disabled={busy} onClick={onScan}>
                {scanning ? <Spinner /> : <RefreshCw size={14} aria-hidden />}
                {translate("dashboard.rescan")}
              </button>
            </>
          )}
        </div>
      </div>
      {failed ? (
        <LoadFailed what={translate("home.volumeFailed")} error={volumeError}>
          {" "}
          <button type="button" className="link-btn" onClick={() => void volumeSpaceStore.getState().refresh()}>
            {translate("common.retry")}
          </button>
        </LoadFailed>
      ) : (
        <CapacityBar
          volume={volume}
          safeBytes={summary ? summary.safeBytes : null}
          appsBytes={appsBytes}
          appsPartial={appsPartial}
          busy={scanning}
        />
      )}
      {lastClean !== null && (
        <p className="muted small home-last-clean">
          {translate("dashboard.lastClean", { days: daysSince(lastClean) ?? 0 })}
        </p>
      )}
    </section>
  );
}

function CapacityBar({
  volume,
  safeBytes,
  appsBytes,
  appsPartial,
  busy,
}: {
  volume: VolumeSpace | null;
  safeBytes: number | null;
  appsBytes: number | null;
  appsPartial: boolean;
  busy: boolean;
}) {
  if (!volume) return <div className="capacity-bar skeleton" data-testid="capacity-placeholder" />;
  const segments = capacitySegments(volume, safeBytes, appsBytes);
  const total = volume.total_bytes > 0 ? volume.total_bytes : 1;
  const available = Math.min(Math.max(0, volume.total_bytes), Math.max(0, volume.available_bytes));
  return (
    <>
      <div
        className={busy ? "capacity-bar busy" : "capacity-bar"}
        role="img"
        data-testid="capacity-bar"
        aria-label={translate("home.barAria", { free: formatGb(available), total: formatGb(volume.total_bytes) })}
      >
        {segments.map((segment) => (
          <span
            key={segment.id}
            className={`capacity-seg ${segment.id}`}
            data-segment={segment.id}
            style={{ width: `${(segment.bytes / total) * 100}%` }}
            title={`${translate(`home.seg.${segment.id}`)} · ${atLeast(formatGb(segment.bytes), appsPartial && segment.id === "apps")}`}
          />
        ))}
      </div>
      <ul className="capacity-legend" aria-label={translate("home.legendAria")}>
        {segments.map((segment) => (
          <LegendItem key={segment.id} segment={segment} partial={appsPartial && segment.id === "apps"} />
        ))}
      </ul>
    </>
  );
}

/** A figure that starts at its first known value and eases to later ones; "at least" it when `partial`. */
function AnimatedGb({ bytes, partial = false }: { bytes: number; partial?: boolean }) {
  return <>{atLeast(formatGb(useAnimatedNumber(bytes, FIGURE_MS)), partial)}</>;
}

function LegendItem({ segment, partial }: { segment: Segment; partial: boolean }) {
  return (
    <li className="capacity-legend-item" data-segment={segment.id}>
      <span className={`capacity-dot ${segment.id}`} aria-hidden />
      <span className="muted">{translate(`home.seg.${segment.id}`)}</span>
      <strong>
        <AnimatedGb bytes={segment.bytes} partial={partial} />
      </strong>
    </li>
  );
}
