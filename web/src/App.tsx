// Placeholder page until the shell lands: shows the startup disk's figures.
import { HardDrive } from "lucide-react";
import { useStore } from "zustand";
import { isDesktopHost, volumeSpaceStore } from "./api";
import { Card, ErrorNote, PageHeader, StatusBadge } from "./components";
import { translate } from "./i18n";
import { formatBytes } from "./lib/format";

export default function App() {
  const { data, error, lastUpdated } = useStore(volumeSpaceStore);
  const refresh = () => void volumeSpaceStore.getState().refresh();

  return (
    <main className="page narrow">
      <PageHeader
        title={translate("app.title")}
        subtitle={isDesktopHost ? undefined : translate("app.browserModeWarning")}
        right={<StatusBadge lastUpdated={lastUpdated} error={error} />}
      />
      <Card title={<span className="row"><HardDrive size={14} /> volume_space</span>}>
        <div className="row">
          <button type="button" className="btn primary" onClick={refresh}>
            volume_space
          </button>
          {data && (
            <span data-testid="volume-available">
              {formatBytes(data.available_bytes)} / {formatBytes(data.total_bytes)}
            </span>
          )}
        </div>
        <ErrorNote error={error} />
      </Card>
    </main>
  );
}
