// A stand-in for both providers' endpoints, for tests only: listens on the loopback
// interface, answers CORS preflights, logs every request and plays a scripted response
// chosen by the request's API key. Every response ends within `lifetimeMs`.
//
//   const stand = await startStandInProviders();
//   const key = stand.script({ steps: [{ send: sse({ choices: [{ delta: { content: "hi" } }] }) }] });
//   ... request to stand.origin with that key ...; await stand.close();
import { createServer, type IncomingMessage, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";

export type Step =
  | { wait: number }
  | { send: string | Uint8Array }
  /** Sends `send` every `everyMs` until the client leaves or the lifetime runs out. */
  | { trickle: string; everyMs: number }
  /** Sends nothing more and keeps the response open. */
  | { hang: true };

export interface Script {
  status?: number;
  /** Delay before the status line and headers go out. */
  headersAfterMs?: number;
  /** Sent as the Location header (with a 3xx status: a redirect). */
  location?: string;
  steps?: Step[];
}

export interface LoggedRequest {
  method: string;
  path: string;
  headers: IncomingMessage["headers"];
  body: unknown;
  /** "server" once the response was sent whole, "client" when the client left first. */
  endedBy: "server" | "client" | null;
  ended: Promise<"server" | "client">;
}

export interface StandInProviders {
  origin: string;
  requests: LoggedRequest[];
  script(script: Script): string;
  close(): Promise<void>;
}

export const PROVIDER_PATHS = ["/api/v1/chat/completions", "/v1/messages"];
const MAX_BODY_BYTES = 1 << 20;
const CORS = {
  "access-control-allow-origin": "*",
  "access-control-allow-methods": "POST, OPTIONS",
  "access-control-allow-headers":
    "authorization, content-type, http-referer, x-title, x-api-key, anthropic-version, anthropic-dangerous-direct-browser-access",
  "access-control-max-age": "60",
};

/** One server-sent event carrying `value` as JSON, optionally with an event name. */
export function sse(value: unknown, event?: string): string {
  return `${event ? `event: ${event}\n` : ""}data: ${typeof value === "string" ? value : JSON.stringify(value)}\n\n`;
}

const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function readBody(req: IncomingMessage): Promise<string | null> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    let size = 0;
    req.on("data", (chunk: Buffer) => {
      size += chunk.length;
      if (size > MAX_BODY_BYTES) {
        resolve(null);
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on("end", () => resolve(Buffer.concat(chunks).toString("utf8")));
    req.on("error", reject);
  });
}

async function play(res: ServerResponse, script: Script, left: () => boolean, deadline: number): Promise<void> {
  const live = () => !left() && Date.now() < deadline;
  if (script.headersAfterMs) await delay(Math.min(script.headersAfterMs, Math.max(0, deadline - Date.now())));
  if (!live()) return;
  const location = script.location ? { location: script.location } : {};
  res.writeHead(script.status ?? 200, { ...CORS, ...location, "content-type": "text/event-stream", "cache-control": "no-cache" });
  res.flushHeaders();
  for (const step of script.steps ?? []) {
    if (!live()) return;
    if ("wait" in step) await delay(step.wait);
    else if ("send" in step) res.write(step.send);
    else if ("trickle" in step) {
      while (live()) {
        res.write(step.trickle);
        await delay(step.everyMs);
      }
    } else {
      while (live()) await delay(20);
    }
  }
}

export async function startStandInProviders(lifetimeMs = 8000): Promise<StandInProviders> {
  const scripts = new Map<string, Script>();
  const requests: LoggedRequest[] = [];
  let counter = 0;

  const server = createServer(async (req, res) => {
    const path = new URL(req.url ?? "/", "http://127.0.0.1").pathname;
    if (req.method === "OPTIONS") {
      res.writeHead(204, CORS).end();
      return;
    }
    if (req.method !== "POST" || !PROVIDER_PATHS.includes(path)) {
      res.writeHead(404, CORS).end();
      return;
    }
    const text = await readBody(req);
    if (text === null) {
      res.writeHead(413, CORS).end();
      return;
    }
    let body: unknown = null;
    try {
      body = JSON.parse(text);
    } catch {
      // logged as null
    }
    let settle: (by: "server" | "client") => void = () => {};
    const entry: LoggedRequest = {
      method: req.method,
      path,
      headers: req.headers,
      body,
      endedBy: null,
      ended: new Promise((resolve) => (settle = resolve)),
    };
    requests.push(entry);
    res.on("close", () => {
      entry.endedBy = res.writableFinished ? "server" : "client";
      settle(entry.endedBy);
    });
    const bearer = /^Bearer (.+)$/.exec(req.headers.authorization ?? "")?.[1];
    const key = bearer ?? req.headers["x-api-key"];
    const script = typeof key === "string" ? scripts.get(key) : undefined;
    if (!script) {
      res.writeHead(404, { ...CORS, "content-type": "application/json" }).end('{"error":{"message":"no such scenario"}}');
      return;
    }
    await play(res, script, () => res.destroyed || res.writableEnded, Date.now() + lifetimeMs);
    if (!res.destroyed && !res.writableEnded) res.end();
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;

  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    script(script: Script): string {
      const id = `sk-scenario-${++counter}`;
      scripts.set(id, script);
      return id;
    },
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
