#!/usr/bin/env bash
# The assistant's chat store answering one reply of 10,000 tool calls, through both
# providers' clients: the longest stretch the page's thread is held, against one second
# (web/bench/chat_bench.mjs prints the lines).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top/web"
exec node bench/chat_bench.mjs
