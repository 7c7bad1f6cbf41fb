// System notifications through the host.
import { invokeCommand } from "../bridge";

export type Permission = "granted" | "denied" | "default";

export async function isPermissionGranted(): Promise<boolean> {
  return (await invokeCommand("plugin:notification|is_permission_granted", {})) === true;
}

export async function requestPermission(): Promise<Permission> {
  const answer = await invokeCommand("plugin:notification|request_permission", {});
  return answer === "granted" || answer === "denied" ? answer : "default";
}

export async function sendNotification(options: { title: string; body?: string }): Promise<void> {
  await invokeCommand("plugin:notification|notify", { title: options.title, body: options.body ?? "" });
}
