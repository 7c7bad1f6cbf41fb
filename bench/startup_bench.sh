#!/usr/bin/env bash
# Start-up of the application: time from launch to the first painted frame, and resident
# memory of the whole process tree two seconds after that, against two references opening
# the same built page: a bare GTK window with one WebKitGTK web view (bench/bare_view.c, the
# honest floor: same engine, same display, same renderer setting), and headless Chromium.
# Prints "name ours reference ratio" (median of 15 runs for the bare view, 3 for Chromium).
# The bare view's own first paint varies by a few hundred ms between runs here (software
# rendering), so fewer runs cannot tell a 10 % difference.
#   NIMBRA_BUILD=<build folder> bash bench/startup_bench.sh
set -euo pipefail
build=$(realpath "${NIMBRA_BUILD:-build/bench}")
app="$build/host/nimbra-pro"
probe="$build/bench/startup_probe"
bare="$build/bench/bare_view"
dist="$build/host/web-dist"
for f in "$app" "$probe" "$bare" "$dist/index.html" /usr/bin/chromium /usr/bin/xvfb-run /usr/bin/dbus-run-session /usr/bin/python3; do
  [ -e "$f" ] || { echo "startup_bench: missing $f" >&2; exit 1; }
done

if [ -z "${NIMBRA_BENCH_INNER:-}" ]; then
  export NIMBRA_BENCH_INNER=1
  exec /usr/bin/timeout -k 5 600 /usr/bin/xvfb-run -a -s "-screen 0 1280x800x24" \
    /usr/bin/dbus-run-session -- bash "$0" "$@" 2> >(grep -v -E "dbus-daemon|a11y|SpiRegistry" >&2)
fi

work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# The renderer the application picks for itself here (no GPU render node: no DMA-BUF),
# given to both web views alike.
if ! compgen -G "/dev/dri/renderD*" >/dev/null; then export WEBKIT_DISABLE_DMABUF_RENDERER=1; fi

# Chromium reads the same files over a loopback server (the page uses absolute paths).
port=$((30000 + RANDOM % 20000))
/usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory "$dist" >/dev/null 2>&1 &
server=$!
for _ in $(seq 50); do /usr/bin/curl -s -m 1 "http://127.0.0.1:$port/index.html" >/dev/null && break; sleep 0.1; done
url="http://127.0.0.1:$port/index.html"
# A basic password store: with a session bus Chromium otherwise waits on the keyring for good.
chrome=(/usr/bin/chromium --headless --no-sandbox --disable-gpu --no-first-run --password-store=basic
  --user-data-dir="$work/chrome" --window-size=1100,720)

median() {  # of any odd count
  local v
  mapfile -t v < <(sort -n)
  echo "${v[$((${#v[@]} / 2))]}"
}
ms_now() { date +%s%3N; }

field() { awk -v k="$1" '$1 == k {print $2}'; }

# Side by side with the bare view, taking turns so that both see the same machine.
ours_paint=() ours_rss=() bare_paint=() bare_rss=()
for _ in $(seq 15); do
  out=$("$probe" --settle 2000 -- "$app")
  ours_paint+=("$(field first_paint_ms <<<"$out")")
  ours_rss+=("$(field rss_kb <<<"$out")")
  rm -rf "$HOME/.local" "$HOME/.cache"
  out=$("$probe" --settle 2000 -- "$bare" "$url")
  bare_paint+=("$(field first_paint_ms <<<"$out")")
  bare_rss+=("$(field rss_kb <<<"$out")")
  rm -rf "$HOME/.local" "$HOME/.cache"
done
p_ours=$(printf '%s\n' "${ours_paint[@]}" | median)
p_bare=$(printf '%s\n' "${bare_paint[@]}" | median)
m_ours=$(printf '%s\n' "${ours_rss[@]}" | median)
m_bare=$(printf '%s\n' "${bare_rss[@]}" | median)
[ "$p_ours" -gt 0 ] || { echo "startup_bench: the window never painted" >&2; exit 1; }
[ "$p_bare" -gt 0 ] || { echo "startup_bench: the bare view never painted" >&2; exit 1; }
awk -v a="$p_ours" -v b="$p_bare" 'BEGIN { printf "startup_vs_bare_view_paint %d %d %.2f\n", a, b, a / b }'
awk -v a="$m_ours" -v b="$m_bare" 'BEGIN { printf "startup_vs_bare_view_rss_mb %.1f %.1f %.2f\n", a / 1024, b / 1024, a / b }'

ours_paint=() ours_rss=() ref_paint=() ref_rss=()
for _ in 1 2 3; do
  out=$("$probe" --settle 2000 -- "$app")
  ours_paint+=("$(awk '/first_paint_ms/ {print $2}' <<<"$out")")
  ours_rss+=("$(awk '/rss_kb/ {print $2}' <<<"$out")")
  rm -rf "$work/chrome"
  t0=$(ms_now)
  "${chrome[@]}" --screenshot="$work/shot.png" "$url" >/dev/null 2>&1
  ref_paint+=("$(($(ms_now) - t0))")
  rm -rf "$work/chrome"
  out=$("$probe" --no-paint --settle 3000 -- "${chrome[@]}" --remote-debugging-port=0 "$url" 2>/dev/null)
  ref_rss+=("$(awk '/rss_kb/ {print $2}' <<<"$out")")
done

p_ours=$(printf '%s\n' "${ours_paint[@]}" | median)
p_ref=$(printf '%s\n' "${ref_paint[@]}" | median)
m_ours=$(printf '%s\n' "${ours_rss[@]}" | median)
m_ref=$(printf '%s\n' "${ref_rss[@]}" | median)
[ "$p_ours" -gt 0 ] || { echo "startup_bench: the window never painted" >&2; exit 1; }
awk -v a="$p_ours" -v b="$p_ref" 'BEGIN { printf "startup_first_paint_ms %d %d %.2f\n", a, b, a / b }'
awk -v a="$m_ours" -v b="$m_ref" 'BEGIN { printf "startup_rss_mb %.1f %.1f %.2f\n", a / 1024, b / 1024, a / b }'
