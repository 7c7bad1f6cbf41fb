// A photo's thumbnail, fetched once per path for the whole life of the interface.
import { useEffect, useState } from "react";
import { api } from "../../api";

const thumbnails = new Map<string, string>();

export function PhotoThumb({ path, size = 96 }: { path: string; size?: number }) {
  const [url, setUrl] = useState<string | null>(() => thumbnails.get(path) ?? null);
  const [failed, setFailed] = useState(false);

  useEffect(() => {
    const cached = thumbnails.get(path);
    if (cached) {
      setUrl(cached);
      return;
    }
    let live = true;
    setUrl(null);
    setFailed(false);
    api.photoThumbnail(path, Math.max(2 * size, 128)).then(
      (data) => {
        if (!live) return;
        if (!thumbnails.has(path)) thumbnails.set(path, data);
        setUrl(thumbnails.get(path) ?? data);
      },
      () => {
        if (live) setFailed(true);
      },
    );
    return () => {
      live = false;
    };
  }, [path, size]);

  if (url) return <img className="photo-thumb" src={url} alt="" width={size} height={size} loading="lazy" />;
  return (
    <div className="photo-thumb placeholder" aria-hidden="true" style={{ width: size, height: size }}>
      {failed ? "!" : "…"}
    </div>
  );
}
