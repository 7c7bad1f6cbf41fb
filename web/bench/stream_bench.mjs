// The assistant's stream reader fed a 64 MiB body in 64 KiB chunks, against a plain
// TextDecoder pass over the same chunks (the least any reader of the body must do).
// Four bodies: ordinary short server-sent events; long lines (4 KiB up to the reply cap)
// that each span chunks; and two that carry nothing at all, keep-alive comments and bare
// newlines, which a hostile or broken provider can send by the megabyte.
// Prints "name ours reference ratio" (milliseconds, median of the runs).
//   node web/bench/stream_bench.mjs
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { build } from "esbuild";

const BODY_BYTES = 64 * 1024 * 1024;
const CHUNK_BYTES = 64 * 1024;
const RUNS = 7;

const here = import.meta.dirname;
const out = await mkdtemp(join(tmpdir(), "nimbra-stream-bench-"));
const entry = join(out, "reader.mjs");
await build({
  stdin: { contents: 'export { DataLineReader, MAX_REPLY_CHARS } from "./stream";', resolveDir: resolve(here, "../src/assistant"), loader: "ts" },
  bundle: true,
  format: "esm",
  platform: "neutral",
  outfile: entry,
  logLevel: "warning",
});
const { DataLineReader, MAX_REPLY_CHARS } = await import(entry);

/** A body of `BODY_BYTES` made of the lines `next()` gives, cut into chunks. */
function body(next) {
  const encoder = new TextEncoder();
  const bytes = new Uint8Array(BODY_BYTES);
  let at = 0;
  while (at < BODY_BYTES) {
    const line = encoder.encode(next());
    const n = Math.min(line.length, BODY_BYTES - at);
    bytes.set(line.subarray(0, n), at);
    at += n;
  }
  const chunks = [];
  for (let i = 0; i < BODY_BYTES; i += CHUNK_BYTES) chunks.push(bytes.subarray(i, i + CHUNK_BYTES));
  return chunks;
}

let seed = 7;
const random = () => ((seed = (seed * 1103515245 + 12345) >>> 0) / 2 ** 32);
const words = "the cache folder rebuilds itself when the app needs it again ".repeat(40);
const shortEvents = body(() => {
  const text = words.slice(0, 8 + Math.floor(random() * 400));
  return `data: ${JSON.stringify({ choices: [{ delta: { content: text } }] })}\n\n`;
});
// Lines of 4 KiB up to the reply cap, each spanning chunks, with a few two-byte characters.
const longLines = body(() => {
  const length = 4096 + Math.floor(random() * (MAX_REPLY_CHARS - 8192));
  return `data: ${JSON.stringify({ choices: [{ delta: { content: "ã".repeat(16) + "a".repeat(length) } }] })}\n\n`;
});

const comments = body(() => ": keep-alive\n\n");
const newlines = body(() => "\n");

function reference(chunks) {
  const decoder = new TextDecoder("utf-8");
  let chars = 0;
  for (const chunk of chunks) chars += decoder.decode(chunk, { stream: true }).length;
  return chars;
}

function ours(chunks) {
  const reader = new DataLineReader();
  let payloads = 0;
  for (const chunk of chunks) payloads += reader.push(chunk).length;
  if (reader.overflow) throw new Error("the bench body overflowed the reader");
  return payloads;
}

/** Median milliseconds of `fn` over the chunks; `check` sees what each run gave. */
function time(fn, chunks, check) {
  const runs = [];
  for (let i = 0; i < RUNS; i++) {
    const start = performance.now();
    const read = fn(chunks);
    runs.push(performance.now() - start);
    check(read);
  }
  return runs.sort((a, b) => a - b)[Math.floor(RUNS / 2)];
}

const decoded = (chars) => {
  if (chars <= 0) throw new Error("nothing decoded");
};

try {
  for (const [name, chunks, hasPayloads] of [
    ["stream_reader_64mib_short_events_ms", shortEvents, true],
    ["stream_reader_64mib_long_lines_ms", longLines, true],
    ["stream_reader_64mib_comments_ms", comments, false],
    ["stream_reader_64mib_newlines_ms", newlines, false],
  ]) {
    // A body of nothing must still be read through, and give nothing.
    const payloads = (n) => {
      if (hasPayloads ? n <= 0 : n !== 0) throw new Error(`${name}: ${n} payloads read`);
    };
    time(ours, chunks.slice(0, 64), hasPayloads ? () => {} : payloads); // warm-up
    time(reference, chunks.slice(0, 64), decoded);
    const mine = time(ours, chunks, payloads);
    const plain = time(reference, chunks, decoded);
    console.log(`${name} ${mine.toFixed(2)} ${plain.toFixed(2)} ${(mine / plain).toFixed(3)}`);
  }
} finally {
  await rm(out, { recursive: true, force: true });
}
