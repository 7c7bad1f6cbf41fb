// Leftovers of removed applications, shared by the home screen and the uninstall screen.
import { api } from "../api/api";
import type { OrphanGroup } from "../api/types";
import { createCachedLoader } from "./cachedLoader";

export const orphansStore = createCachedLoader<OrphanGroup[]>(() => api.findOrphans(), { staleMs: 300_000 });
