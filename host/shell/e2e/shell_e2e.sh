#!/usr/bin/env bash
# End-to-end check of the real application: starts it under a virtual display and a private
# session bus with a temporary home, drives its window through WebKitWebDriver, and checks
# the page marker, IPC answers and rejections, the page's policy, the menu-bar item's texts
# and its smart-scan and quit entries. Leaves a screenshot in /tmp.
#   shell_e2e.sh <path to nimbra-pro>
set -euo pipefail
app=$(realpath "$1")
shot=${NIMBRA_E2E_SCREENSHOT:-/tmp/nimbra-e2e.png}

for tool in /usr/bin/xvfb-run /usr/bin/dbus-run-session /usr/bin/WebKitWebDriver /usr/bin/curl /usr/bin/jq /usr/bin/gdbus; do
  [ -x "$tool" ] || { echo "missing $tool"; exit 1; }
done

if [ -z "${NIMBRA_E2E_INNER:-}" ]; then
  export NIMBRA_E2E_INNER=1
  exec /usr/bin/timeout -k 5 150 /usr/bin/xvfb-run -a /usr/bin/dbus-run-session -- bash "$0" "$@" 2> >(grep -v dbus-daemon >&2)
fi

work=$(mktemp -d)
export HOME="$work/home"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
driver_pid=
cleanup() {
  [ -n "$driver_pid" ] && kill "$driver_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

port=
for _ in 1 2 3 4 5; do
  port=$((20000 + RANDOM % 20000))
  /usr/bin/WebKitWebDriver --port="$port" --host=local >"$work/driver.log" 2>&1 &
  driver_pid=$!
  for _ in $(seq 50); do
    /usr/bin/curl -s -m 1 "http://127.0.0.1:$port/status" >/dev/null 2>&1 && break 2
    kill -0 "$driver_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$driver_pid" 2>/dev/null || true
  driver_pid=
done
[ -n "$driver_pid" ] || fail "WebKitWebDriver did not start"
base="http://127.0.0.1:$port"

wd() {  # method path [json]
  /usr/bin/curl -s -m 30 -X "$1" "$base$2" -H 'Content-Type: application/json' ${3:+-d "$3"}
}

caps=$(/usr/bin/jq -nc --arg bin "$app" \
  '{capabilities:{alwaysMatch:{"webkitgtk:browserOptions":{binary:$bin,args:["--automation"]}}}}')
sid=$(wd POST /session "$caps" | /usr/bin/jq -r '.value.sessionId // empty')
[ -n "$sid" ] || { cat "$work/driver.log"; fail "no WebDriver session"; }
s="/session/$sid"

js() {  # script body returning a value
  wd POST "$s/execute/sync" "$(/usr/bin/jq -nc --arg s "$1" '{script:$s,args:[]}')" | /usr/bin/jq -c '.value'
}
ipc() {  # cmd args-json -> "ok:<answer text>" or "err:<rejection text>"
  js "return window.webkit.messageHandlers.ipc.postMessage({cmd: '$1', args: $2}).then(v => 'ok:' + v, e => 'err:' + e.message);" |
    /usr/bin/jq -r .
}

# The window loads the embedded entry page by itself.
for _ in $(seq 100); do
  [ "$(js 'return document.readyState' )" = '"complete"' ] && break
  sleep 0.1
done
url=$(js "return location.href.split('#')[0]" | /usr/bin/jq -r .)
[ "$url" = "nimbra://localhost/index.html" ] || fail "entry page is $url"
[ "$(js 'return window.__NIMBRA_DESKTOP__ === true')" = true ] || fail "desktop marker missing"
[ "$(js 'return document.title')" = '"Nimbra Pro"' ] || fail "title"

# Host events are recorded whoever installs the page's receiver.
js "let inner = window.__nimbraEvent; window.__events = [];
    Object.defineProperty(window, '__nimbraEvent', {configurable: true,
      get() { return (n, p) => { window.__events.push([n, p]); if (inner) inner(n, p); }; },
      set(f) { inner = f; }});
    return true" >/dev/null

# IPC: answers and rejections as JSON text.
r=$(ipc set_keep_in_menu_bar '{enabled: false}')
[ "$r" = "ok:null" ] || fail "set_keep_in_menu_bar answered $r"
r=$(ipc get_whitelist '{}')
[[ "$r" == ok:* ]] || fail "get_whitelist answered $r"
echo "${r#ok:}" | /usr/bin/jq -e '.excluded_target_ids | type == "array"' >/dev/null || fail "get_whitelist answer ${r#ok:}"
r=$(ipc no_such_command '{}')
[ "$r" = 'err:"Command no_such_command not found"' ] || fail "unknown command gave $r"
r=$(ipc set_keep_in_menu_bar '{enabled: "yes"}')
[[ "$r" == err:* ]] || fail "bad argument was accepted: $r"
r=$(ipc 'plugin:window|close' '{}')
[[ "$r" == err:* ]] || fail "window close was allowed: $r"

# The page runs under the served policy: no eval, no other origins.
[ "$(js 'try { eval("1"); return "allowed"; } catch (e) { return "blocked"; }')" = '"blocked"' ] || fail "eval allowed"
r=$(js "return fetch('https://127.0.0.1:9/x').then(() => 'allowed', () => 'blocked')")
[ "$r" = '"blocked"' ] || fail "fetch to another origin: $r"

# The view stays on the embedded interface.
js "location.href = 'https://127.0.0.1:9/'; return true" >/dev/null
sleep 0.5
[ "$(js "return location.href.split('#')[0]" | /usr/bin/jq -r .)" = "nimbra://localhost/index.html" ] || fail "navigated away"

# ---- Assistant card of the settings screen, on the real keychain tool and preferences file ----
# A private secret service on this session bus, unlocked, so storing never asks for a password.
[ -x /usr/bin/gnome-keyring-daemon ] && [ -x /usr/bin/secret-tool ] || fail "missing gnome-keyring-daemon or secret-tool"
keyring_pid=
trap '[ -n "$keyring_pid" ] && kill "$keyring_pid" 2>/dev/null; cleanup' EXIT
printf e2e | /usr/bin/gnome-keyring-daemon --foreground --unlock --components=secrets >"$work/keyring.log" 2>&1 &
keyring_pid=$!
for _ in $(seq 50); do
  /usr/bin/gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true && break
  sleep 0.1
done
element() {  # css selector -> WebDriver element id
  wd POST "$s/element" "$(/usr/bin/jq -nc --arg v "$1" '{using: "css selector", value: $v}')" |
    /usr/bin/jq -r '.value | objects | to_entries[0].value // empty'
}
type_into() { wd POST "$s/element/$1/value" "$(/usr/bin/jq -nc --arg t "$2" '{text: $t}')" >/dev/null; }
tap() { wd POST "$s/element/$(element "$1")/click" '{}' >/dev/null; }
until_js() {  # condition what
  for _ in $(seq 50); do
    [ "$(js "return Boolean($1)")" = true ] && return 0
    sleep 0.1
  done
  fail "$2"
}
stored_key() { /usr/bin/secret-tool lookup service "Nimbra Pro" account "$1" 2>/dev/null || true; }
prefs_file="$HOME/Library/Application Support/Nimbra Pro/assistant-prefs.json"
badge=".assistant-card .assistant-key-head .badge"

js "location.hash = '#settings'; return true" >/dev/null
until_js "document.querySelector('$badge.neutral') && document.querySelector('#assistant-provider').value === 'openrouter'" \
  "assistant card not shown with the defaults"
field=$(element "#assistant-key")
[ -n "$field" ] || fail "no key field"
type_into "$field" $'  sk-or-e2e-0123\uE007'
until_js "document.querySelector('$badge.ok')" "stored key not shown as configured"
[ "$(js "return document.querySelector('#assistant-key').value")" = '""' ] || fail "key field not emptied"
[ "$(stored_key openrouter_api_key)" = "sk-or-e2e-0123" ] || fail "key not in the keyring"

type_into "$field" $'sk with space\uE007'
until_js "document.querySelector('.assistant-card [role=alert]')" "no error for a refused key"
r=$(js "return document.querySelector('.assistant-card [role=alert]').textContent")
[ "$r" = '"key has unsupported characters"' ] || fail "refused key shows $r"
js "document.querySelector('.assistant-card').scrollIntoView({block: 'center'}); return true" >/dev/null
sleep 0.3
wd GET "$s/screenshot" | /usr/bin/jq -r '.value' | base64 -d >"${shot%.png}-assistant.png" ||
  fail "assistant card screenshot"

tap "#assistant-provider option[value=anthropic]"
until_js "document.querySelector('$badge.neutral') && document.querySelector('#assistant-model').value === 'claude-haiku-5-5'" \
  "anthropic not chosen"
for _ in $(seq 50); do
  [ "$(/usr/bin/jq -c . "$prefs_file" 2>/dev/null)" = \
    '{"provider":"anthropic","model":"claude-haiku-5-5","effort":"medium","persistTranscripts":false}' ] && break
  sleep 0.1
done
r=$(/usr/bin/jq -c . "$prefs_file" 2>/dev/null || true)
[ "$r" = '{"provider":"anthropic","model":"claude-haiku-5-5","effort":"medium","persistTranscripts":false}' ] ||
  fail "preferences file holds $r"

tap "#assistant-provider option[value=openrouter]"
until_js "document.querySelector('$badge.ok')" "openrouter key not shown again"
tap ".assistant-card .assistant-remove"
until_js "document.querySelector('$badge.neutral') && !document.querySelector('.assistant-card .assistant-remove')" \
  "removed key still shown"
[ -z "$(stored_key openrouter_api_key)" ] || fail "key still in the keyring"
kill "$keyring_pid" 2>/dev/null || true
keyring_pid=
# ---- end of the assistant card ----

# The menu-bar item: its menu is exported on the session bus.
menu_layout() {
  /usr/bin/gdbus call --session --dest com.orvelle.nimbrapro --object-path /org/ayatana/NotificationItem/main/Menu \
    --method com.canonical.dbusmenu.GetLayout -- 0 -1 '[]' 2>/dev/null || true
}
layout=
for _ in $(seq 50); do
  layout=$(menu_layout)
  [[ -n "$layout" && "$layout" != *"{free}"* && "$layout" != *"{pct}"* ]] && break
  sleep 0.1
done
# Portuguese defaults, or whatever language the page pushed meanwhile.
echo "$layout" | grep -qE "'label': <'[^']*: [0-9.]+ [KMGT]?B'>" || fail "free-disk line missing: $layout"
echo "$layout" | grep -qE "'label': <'[^']*: [0-9]+% · [^']+'>" || fail "memory line missing: $layout"

# New labels from the page apply at once.
labels="{diskFree: 'T-free {free}', memory: 'T-mem {pct}% {pressure}', pressureNormal: 'T-normal',
  pressureWarn: 'T-warn', pressureCritical: 'T-critical', open: 'T-open', smartScan: 'T-scan', quit: 'T-quit'}"
r=$(ipc set_tray_labels "{labels: $labels}")
[ "$r" = "ok:null" ] || fail "set_tray_labels answered $r"
layout=$(menu_layout)
echo "$layout" | grep -qE "'T-free [0-9.]+ [KMGT]?B'" || fail "labels not applied: $layout"
echo "$layout" | grep -qE "'T-mem [0-9]+% T-(normal|warn|critical)'" || fail "labels not applied: $layout"

item_id() {  # label -> dbusmenu id
  echo "$layout" | grep -oE "\(([0-9]+), \{[^}]*'label': <'$1'>" | head -1 | grep -oE '^\([0-9]+' | tr -d '('
}
click() {
  /usr/bin/gdbus call --session --dest com.orvelle.nimbrapro --object-path /org/ayatana/NotificationItem/main/Menu \
    --method com.canonical.dbusmenu.Event -- "$1" clicked '<int32 0>' 0 >/dev/null
}

scan=$(item_id 'T-scan')
[ -n "$scan" ] || fail "no smart-scan item"
click "$scan"
for _ in $(seq 50); do
  [ "$(js 'return JSON.stringify(window.__events)')" = '"[[\"tray-smart-scan\",null]]"' ] && break
  sleep 0.1
done
[ "$(js 'return JSON.stringify(window.__events)')" = '"[[\"tray-smart-scan\",null]]"' ] || fail "no tray-smart-scan event"

wd GET "$s/screenshot" | /usr/bin/jq -r '.value' | base64 -d >"$shot" || fail "screenshot"
[ -s "$shot" ] || fail "empty screenshot"

# Quit from the menu ends the process.
pid=$(/usr/bin/gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.GetConnectionUnixProcessID com.orvelle.nimbrapro | grep -oE '[0-9]+' | tail -1)
quit=$(item_id 'T-quit')
[ -n "$pid" ] && [ -n "$quit" ] || fail "no quit item or process"
click "$quit"
for _ in $(seq 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the application did not quit"

echo "shell e2e: ok (screenshot $shot)"
