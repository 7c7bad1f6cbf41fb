// Where a tool that prepared a destructive step asks a mounted screen to confirm it in
// its own dialog. Listeners come and go with their screens.
//
//   const off = onConfirmationRequest((request) => { if (request.kind === "trash_paths") ... });

export type ConfirmationKind = "clean_selected" | "trash_paths" | "uninstall_app" | "set_launch_agent_enabled";

export interface ConfirmationRequest {
  kind: ConfirmationKind;
  /** Always true: a tool never runs the real action. */
  dryRunForced: true;
  ids?: string[];
  paths?: string[];
  summary: string;
}

export type ConfirmationListener = (request: ConfirmationRequest) => void;

const listeners = new Set<ConfirmationListener>();

export function onConfirmationRequest(listener: ConfirmationListener): () => void {
  // A wrapper per subscription, so the same function subscribed twice is called twice.
  const entry: ConfirmationListener = (request) => listener(request);
  listeners.add(entry);
  return () => {
    listeners.delete(entry);
  };
}

export function publishConfirmationRequest(request: ConfirmationRequest): void {
  for (const listener of [...listeners]) {
    try {
      listener(request);
    } catch {
      // One screen's failure must not keep the others from hearing the request.
    }
  }
}
