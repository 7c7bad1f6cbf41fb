#!/usr/bin/env bash
# The disk map's treemap in the page: 25,000 nodes drawn from render to painted frame
# against the 100 ms budget (web/bench/treemap_bench.mjs prints the lines).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top/web"
exec node bench/treemap_bench.mjs
