// Placeholder page until the shell lands: shows the startup disk's free space.
import { useState } from "react";
import { api, errorText, isDesktopHost } from "./api";
import { formatBytes } from "./lib/format";
import type { VolumeSpace } from "./api";

export default function App() {
  const [volume, setVolume] = useState<VolumeSpace | null>(null);
  const [error, setError] = useState<unknown>(null);
  const [busy, setBusy] = useState(false);

  const check = async () => {
    setBusy(true);
    setError(null);
    try {
      setVolume(await api.volumeSpace());
    } catch (e) {
      setError(e);
    } finally {
      setBusy(false);
    }
  };

  return (
    <main className="page narrow">
      <div className="page-head">
        <div>
          <h1>Nimbra Pro</h1>
          <p className="muted">{isDesktopHost ? "desktop" : "browser"}</p>
        </div>
      </div>
      <section className="card">
        <button type="button" className="btn primary" onClick={check} disabled={busy}>
          volume_space
        </button>
        {volume && (
          <p data-testid="volume-available">
            {formatBytes(volume.available_bytes)} / {formatBytes(volume.total_bytes)}
          </p>
        )}
        {error !== null && <p className="note error">{errorText(error)}</p>}
      </section>
    </main>
  );
}
