// The status snapshot, kept across visits: figures younger than 15 s are shown at once.
import { api } from "../../api";
import { createCachedLoader } from "../../lib";

export const systemStatusStore = createCachedLoader(() => api.systemStatus(), { staleMs: 15_000 });
