#!/usr/bin/env bash
# The assistant's stream reader over a 64 MiB body against a plain TextDecoder pass
# (web/bench/stream_bench.mjs prints the lines).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top/web"
exec node bench/stream_bench.mjs
