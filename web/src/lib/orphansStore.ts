// Leftovers of removed applications, shared by the home screen and the uninstall screen,
// with the places the scan could not read beside them.
import { api } from "../api/api";
import type { OrphanGroup, ReadList } from "../api/types";
import { createCachedLoader } from "./cachedLoader";

export const orphansStore = createCachedLoader<ReadList<OrphanGroup>>(() => api.findOrphans(), { staleMs: 300_000 });
