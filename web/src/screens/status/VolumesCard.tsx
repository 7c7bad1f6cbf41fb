// The mounted volumes with their used space.
import type { DiskInfo } from "../../api";
import { Card, UsageBar } from "../../components";
import { translate } from "../../i18n";
import { formatBytes, formatPercent } from "../../lib";

export function VolumesCard({ disks }: { disks: DiskInfo[] }) {
  return (
    <Card title={translate("status.volumes")} className="volumes-card">
      {disks.length === 0 && <p className="muted">{translate("status.volumesUnavailable")}</p>}
      {disks.map((disk) => {
        const used = disk.total_bytes - disk.available_bytes;
        return (
          <div key={disk.mount_point} className="volume-entry">
            <div className="row">
              <div className="volume-name">
                <strong>{disk.name || disk.mount_point}</strong>
                <span className="muted small">{[disk.mount_point, disk.file_system].join(" · ")}</span>
              </div>
              <span className="spacer" />
              <span className="muted small">
                {formatBytes(used)} / {formatBytes(disk.total_bytes)}
              </span>
            </div>
            <UsageBar value={formatPercent(used, disk.total_bytes)} />
          </div>
        );
      })}
    </Card>
  );
}
