// Large files, duplicates, similar photos and forgotten installers in browser mode.
import type {
  DuplicateGroup,
  ForgottenScan,
  LargeFile,
  SimilarGroup,
  SimilarPhotosResult,
  TrashForgottenReport,
} from "../api/types";
import { GiB, HOME, MiB, daysAgo, flag, lastComponent, mock } from "./state";

const kept = (path: string) => !mock.trashedPaths.has(path);

/** Home-relative files a scenario adds to the large-files list (a JSON list of texts). */
function extraLargeFiles(): LargeFile[] {
  let names: unknown;
  try {
    names = JSON.parse(flag("nimbra.mock.largeExtra") ?? "[]");
  } catch {
    return [];
  }
  if (!Array.isArray(names)) return [];
  return names
    .filter((name): name is string => typeof name === "string")
    .map((name) => ({ path: `${HOME}/${name}`, size_bytes: 300 * MiB, modified_secs: daysAgo(30) }) as LargeFile);
}

export function sampleLargeFiles(): LargeFile[] {
  return ([
    { path: `${HOME}/Downloads/ubuntu-24.04-desktop-arm64.iso`, size_bytes: Math.round(3.1 * GiB), modified_secs: daysAgo(45) },
    { path: `${HOME}/Documents/Apresentação Q3.key`, size_bytes: 250 * MiB, modified_secs: daysAgo(7) },
    { path: `${HOME}/Movies/Férias 2023.mov`, size_bytes: 8 * GiB, modified_secs: daysAgo(180) },
    { path: `${HOME}/Desktop/backup-antigo.dmg`, size_bytes: Math.round(1.6 * GiB), modified_secs: daysAgo(95) },
    ...extraLargeFiles(),
  ] as LargeFile[]).filter((f) => kept(f.path));
}

export function sampleDuplicates(): DuplicateGroup[] {
  const photo = Math.round(2.5 * MiB);
  return [
    {
      size_bytes: photo,
      hash: "9b1f0c2e7a3d4b5c6e8f9a0b1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f7a8b9c0d",
      paths: [
        `${HOME}/Pictures/Praia/IMG_2041.jpg`,
        `${HOME}/Downloads/IMG_2041.jpg`,
        `${HOME}/Desktop/IMG_2041 cópia.jpg`,
      ],
    },
    {
      size_bytes: 128 * MiB,
      hash: "4e5d6c7b8a9f0e1d2c3b4a5f6e7d8c9b0a1f2e3d4c5b6a7f8e9d0c1b2a3f4e5d",
      paths: [`${HOME}/Movies/aniversario.mp4`, `${HOME}/Documents/Vídeos/aniversario.mp4`],
    },
    {
      // Above the hashing bound: only the length is known to match.
      size_bytes: Math.round(4.2 * GiB),
      hash: `size-only:${Math.round(4.2 * GiB)}`,
      paths: [`${HOME}/Movies/Casamento bruto.mov`, `${HOME}/Downloads/Casamento bruto.mov`],
    },
  ]
    .map((g) => ({ ...g, paths: g.paths.filter(kept) }))
    .filter((g) => g.paths.length >= 2);
}

function similarGroup(id: string, names: string[], sizes: number[], distance: number): SimilarGroup {
  const photos = names.map((name, i) => ({
    path: `${HOME}/Pictures/${name}`,
    size_bytes: sizes[i],
    modified_secs: daysAgo(30 + i),
    width: 4032,
    height: 3024,
  }));
  return {
    id,
    photos,
    suggested_keep: photos[0].path,
    max_distance: distance,
    reclaimable_bytes: photos.slice(1).reduce((s, p) => s + p.size_bytes, 0),
  };
}

export function sampleSimilarPhotos(): SimilarPhotosResult {
  const left = (g: SimilarGroup): SimilarGroup => {
    const photos = g.photos.filter((p) => kept(p.path));
    const keep = photos.some((p) => p.path === g.suggested_keep) ? g.suggested_keep : (photos[0]?.path ?? "");
    const reclaimable_bytes = photos.filter((p) => p.path !== keep).reduce((s, p) => s + p.size_bytes, 0);
    return { ...g, photos, suggested_keep: keep, reclaimable_bytes };
  };
  return {
    groups: [
      similarGroup("sim-demo1", ["Viagem/IMG_3101.jpg", "Viagem/IMG_3102.jpg", "Viagem/IMG_3103.jpg"], [3.4 * MiB, 3.3 * MiB, 3.1 * MiB].map(Math.round), 3),
      similarGroup("sim-demo2", ["Família/IMG_0450.heic", "Família/IMG_0451.heic"], [2.2 * MiB, 2.1 * MiB].map(Math.round), 3),
    ]
      .map(left)
      .filter((g) => g.photos.length >= 2),
    scanned: 42,
    unreadable: 0,
    not_read: [],
    truncated: false,
  };
}

function toBase64(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let binary = "";
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary);
}

function escapeXml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

export function samplePhotoThumbnail(path: string): string {
  const name = lastComponent(path);
  let hue = 0;
  for (let i = 0; i < name.length; i++) hue += name.charCodeAt(i);
  hue %= 360;
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" width="256" height="192" viewBox="0 0 256 192">` +
    `<rect width="256" height="192" fill="hsl(${hue}, 45%, 42%)"/>` +
    `<text x="128" y="100" fill="#ffffff" font-family="sans-serif" font-size="16" text-anchor="middle">` +
    `${escapeXml(name.slice(0, 18))}</text></svg>`;
  return `data:image/svg+xml;base64,${toBase64(svg)}`;
}

export function sampleForgotten(): ForgottenScan {
  const installer = (folder: string, name: string, size: number, days: number, source: string) => ({
    path: `${HOME}/${folder}/${name}`,
    name,
    size_bytes: Math.round(size),
    modified_secs: daysAgo(days),
    source,
  });
  const scan: ForgottenScan = {
    installers: [
      installer("Downloads", "Xcode_15.4.xip", 7.9 * GiB, 200, "downloads"),
      installer("Downloads", "Docker.dmg", 1.9 * GiB, 120, "downloads"),
      installer("Library/Caches/Homebrew/downloads", "android-studio--2024.1.dmg", 1.2 * GiB, 90, "homebrew"),
      installer("Library/Containers/com.apple.mail/Data/Library/Mail Downloads", "Instalador Banco.pkg", 160 * MiB, 60, "mail"),
      installer("Desktop", "zoomusInstallerFull.pkg", 48 * MiB, 40, "desktop"),
    ],
    ios_backups: [
      {
        path: `${HOME}/Library/Application Support/MobileSync/Backup/00008030-001A2B3C4D5E6F70`,
        device_name: "iPhone antigo",
        product_type: "iPhone12,1",
        ios_version: "17.6.1",
        last_backup_secs: daysAgo(400),
        size_bytes: 38 * GiB,
      },
    ],
    backups_need_full_disk_access: false,
    backups_outside_home: false,
    // "nimbra.mock.forgottenNotRead": the Desktop could not be read.
    not_read: flag("nimbra.mock.forgottenNotRead") === "1" ? [`${HOME}/Desktop`] : [],
  };
  return {
    ...scan,
    installers: scan.installers.filter((i) => kept(i.path)),
    ios_backups: scan.ios_backups.filter((b) => kept(b.path)),
  };
}

/** "nimbra.mock.forgottenFails" names a file that the Trash refuses (a partial removal). */
export function sampleTrashForgotten(paths: string[], dryRun: boolean): TrashForgottenReport {
  const scan = sampleForgotten();
  const sizes = new Map<string, number>();
  for (const i of scan.installers) sizes.set(i.path, i.size_bytes);
  for (const b of scan.ios_backups) sizes.set(b.path, b.size_bytes);
  const refused = flag("nimbra.mock.forgottenFails");
  const fails = (p: string) => refused !== null && refused !== "" && p.endsWith(`/${refused}`);
  const trashed = paths.filter((p) => sizes.has(p) && !fails(p));
  if (!dryRun) for (const p of trashed) mock.trashedPaths.add(p);
  return {
    dry_run: dryRun,
    total_bytes: trashed.reduce((s, p) => s + (sizes.get(p) ?? 0), 0),
    trashed,
    errors: paths.filter(fails).map((p) => `${p}: trashItemAtURL failed: Operation not permitted`),
    error_reasons: paths.filter(fails).map(() => ({ kind: "permission" as const })),
    // A path no longer there is refused before anything moves.
    rejected: paths
      .filter((p) => !sizes.has(p))
      .map((p) => {
        const detail = "No such file or directory (os error 2)";
        return { code: "io_at", params: { detail, path: p, reason_kind: "missing" }, message: `${p}: ${detail}` };
      }),
  };
}
