// Stand-in for the undo notice until the history screens land; the shell already
// mounts it in its final place with its final properties.
export interface UndoToastProps {
  onOpenHistory: () => void;
}

export function UndoToast(_props: UndoToastProps) {
  return null;
}
