// Which tasks can be ticked now, and what a run sends: ids and items in the status order.
import type { OptimizeStatus, OptimizeTaskState } from "../../api";

const FILE_TASKS = new Set(["broken_agents", "saved_state"]);

export function isFileTask(id: string): boolean {
  return FILE_TASKS.has(id);
}

export function isSelectable(task: OptimizeTaskState): boolean {
  if (task.blocked !== null) return false;
  return !isFileTask(task.id) || task.items.length > 0;
}

export function keepSelectable(ticked: Set<string>, status: OptimizeStatus): Set<string> {
  const allowed = new Set(status.tasks.filter(isSelectable).map((t) => t.id));
  return new Set([...ticked].filter((id) => allowed.has(id)));
}

export function runRequest(status: OptimizeStatus, ticked: Set<string>): { tasks: string[]; items: string[] } {
  const chosen = status.tasks.filter((t) => ticked.has(t.id));
  return { tasks: chosen.map((t) => t.id), items: chosen.flatMap((t) => t.items) };
}
