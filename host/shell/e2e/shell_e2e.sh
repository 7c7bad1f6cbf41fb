#!/usr/bin/env bash
# End-to-end check of the real application: starts it under a virtual display and a private
# session bus with a temporary home, drives its window through WebKitWebDriver and real X
# input (xdotool), and checks the page marker, IPC answers and rejections (also from a page
# that is not the application's own), the page's policy, the context menu, the window keys
# (Ctrl+W, Ctrl+Q, Ctrl+,), the menu-bar item's texts and its smart-scan, open and quit
# entries. Leaves a screenshot in /tmp.
#   shell_e2e.sh <path to nimbra-pro>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
app=$(realpath "$1")
shot=${NIMBRA_E2E_SCREENSHOT:-/tmp/nimbra-e2e.png}

e2e_need /usr/bin/gdbus /usr/bin/xdotool
e2e_enter 480 "$0" "$@"
e2e_prepare
e2e_start_driver
start_app

# The window loads the embedded entry page by itself.
url=$(js "return location.href.split('#')[0]" | /usr/bin/jq -r .)
[ "$url" = "nimbra://localhost/index.html" ] || fail "entry page is $url"
[ "$(js 'return window.__NIMBRA_DESKTOP__ === true')" = true ] || fail "desktop marker missing"
[ "$(js 'return document.title')" = '"Nimbra Pro"' ] || fail "title"

# Host events are recorded whoever installs the page's receiver.
record_events() {
  js "let inner = window.__nimbraEvent; window.__events = [];
      Object.defineProperty(window, '__nimbraEvent', {configurable: true,
        get() { return (n, p) => { window.__events.push([n, p]); if (inner) inner(n, p); }; },
        set(f) { inner = f; }});
      return true" >/dev/null
}
record_events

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
# Calls are POSTs only, and a body that is not JSON is a rejected call, not a crash.
status_of() { js "return fetch('ipc://localhost/call/$1', $2).then(async r => r.status + ':' + await r.text())" | /usr/bin/jq -r .; }
r=$(status_of get_whitelist '{}')
[ "$r" = '400:"invalid IPC message"' ] || fail "a GET call gave $r"
r=$(status_of set_keep_in_menu_bar "{method: 'POST', body: '{not json'}")
[[ "$r" == 400:* ]] || fail "a body that is not JSON gave $r"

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
e2e_extra_cleanup='[ -n "$keyring_pid" ] && kill "$keyring_pid" 2>/dev/null' 
# Owning its name is not answering: on a fresh machine under load the daemon still sets up
# its first collection then, and a call in that time can meet a daemon that leaves the bus
# without replying. So a probe secret is stored, read back and cleared until that works,
# and a daemon that went away is started again.
start_keyring() {
  printf e2e | /usr/bin/gnome-keyring-daemon --foreground --unlock --components=secrets >>"$work/keyring.log" 2>&1 &
  keyring_pid=$!
}
keyring_answers() {
  local tool="/usr/bin/timeout 5 /usr/bin/secret-tool"
  printf probe | $tool store --label "e2e probe" service nimbra-e2e-probe account probe 2>>"$work/keyring.log" &&
    [ "$($tool lookup service nimbra-e2e-probe account probe 2>>"$work/keyring.log")" = probe ] &&
    $tool clear service nimbra-e2e-probe account probe 2>>"$work/keyring.log"
}
start_keyring
keyring_ready=
for _ in $(seq 120); do
  kill -0 "$keyring_pid" 2>/dev/null || start_keyring
  if /usr/bin/gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true && keyring_answers; then
    keyring_ready=1
    break
  fi
  sleep 0.25
done
[ -n "$keyring_ready" ] || { cat "$work/keyring.log"; fail "the keyring never answered"; }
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

# A page that is not the application's own gets no command run: the labels it sends never
# reach the menu. Back on the own page the same call works.
labels="{diskFree: 'T-free {free}', memory: 'T-mem {pct}% {pressure}', pressureNormal: 'T-normal',
  pressureWarn: 'T-warn', pressureCritical: 'T-critical', open: 'T-open', smartScan: 'T-scan', quit: 'T-quit'}"
js "location.href = 'about:blank'; return true" >/dev/null
for _ in $(seq 150); do
  [ "$(js 'return location.href' | /usr/bin/jq -r .)" = "about:blank" ] && break
  sleep 0.1
done
[ "$(js 'return location.href' | /usr/bin/jq -r .)" = "about:blank" ] || fail "about:blank did not load"
r=$(ipc set_tray_labels "{labels: $labels}")
[[ "$r" == err:*"not the application's own"* ]] || fail "IPC answered about:blank: $r"
r=$(ipc 'plugin:window|set_theme' '{theme: "dark"}')
[[ "$r" == err:*"not the application's own"* ]] || fail "shell command answered about:blank: $r"
sleep 0.3
[[ "$(menu_layout)" != *T-free* ]] || fail "a refused call changed the menu"
wd POST "$s/url" '{"url":"nimbra://localhost/index.html"}' >/dev/null
wait_loaded
[ "$(js "return location.href.split('#')[0]" | /usr/bin/jq -r .)" = "nimbra://localhost/index.html" ] || fail "no way back"
record_events

# New labels from the page apply at once.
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

app_pid() {
  /usr/bin/gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID com.orvelle.nimbrapro 2>/dev/null |
    grep -oE '[0-9]+' | tail -1
}
wait_gone() {  # pid what
  for _ in $(seq 150); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  fail "$2 did not end the application"
}
# Real X input goes to the window: no window manager here, so it is focused by hand.
main_window() { /usr/bin/xdotool search --onlyvisible --name '^Nimbra Pro$' 2>/dev/null | head -1; }
press() {  # keys
  local win
  win=$(main_window)
  [ -n "$win" ] || fail "no visible window for $1"
  /usr/bin/xdotool windowfocus --sync "$win" key --clearmodifiers "$1"
}
visible_windows() { /usr/bin/xdotool search --onlyvisible --name '' 2>/dev/null | wc -l; }
right_click() {  # x y inside the window
  /usr/bin/xdotool mousemove --window "$(main_window)" "$1" "$2" click 3
}

# The context menu: none on the page (no Back, Reload, ...), the editing one in a text field.
win=$(main_window)
[ -n "$win" ] || fail "the window is not visible"
before=$(visible_windows)
right_click 600 400
sleep 1
[ "$(visible_windows)" = "$before" ] || fail "the page showed a context menu"
js "const f = document.createElement('input'); f.id = 'e2e-field'; f.value = 'text';
    f.style.cssText = 'position:fixed;left:500px;top:300px;width:200px;height:30px;z-index:99999';
    document.body.appendChild(f); return true" >/dev/null
right_click 600 315
for _ in $(seq 150); do
  [ "$(visible_windows)" -gt "$before" ] && break
  sleep 0.1
done
[ "$(visible_windows)" -gt "$before" ] || fail "no editing menu in a text field"
/usr/bin/xdotool key Escape
for _ in $(seq 150); do
  [ "$(visible_windows)" = "$before" ] && break
  sleep 0.1
done
js "document.getElementById('e2e-field').remove(); return true" >/dev/null

# Ctrl+, opens the settings.
js "location.hash = 'dashboard'; return true" >/dev/null
press ctrl+comma
for _ in $(seq 150); do
  [ "$(js 'return location.hash' | /usr/bin/jq -r .)" = "#settings" ] && break
  sleep 0.1
done
[ "$(js 'return location.hash' | /usr/bin/jq -r .)" = "#settings" ] || fail "Ctrl+, did not open the settings"

hide_with_ctrl_w() {
  press ctrl+w
  for _ in $(seq 150); do
    [ -z "$(main_window)" ] && break
    sleep 0.1
  done
  [ -z "$(main_window)" ] || fail "Ctrl+W did not hide the window"
}
wait_shown() {  # what showed it
  for _ in $(seq 150); do
    [ -n "$(main_window)" ] && return 0
    sleep 0.1
  done
  fail "$1 did not show the window"
}

# Ctrl+W while kept in the menu bar hides the window, as its close button does; the menu's
# "open" brings it back with the page as it was.
pid=$(app_pid)
[ -n "$pid" ] || fail "no application process"
r=$(ipc set_keep_in_menu_bar '{enabled: true}')
[ "$r" = "ok:null" ] || fail "set_keep_in_menu_bar answered $r"
hide_with_ctrl_w
kill -0 "$pid" 2>/dev/null || fail "Ctrl+W ended the application while kept in the menu bar"
layout=$(menu_layout)
click "$(item_id 'T-open')"
wait_shown "the menu's open"
[ "$(js 'return location.hash' | /usr/bin/jq -r .)" = "#settings" ] || fail "the page was reloaded"

# Starting the application again while it runs shows the hidden window of the running copy;
# the second start ends at once.
hide_with_ctrl_w
/usr/bin/timeout 30 "$app" >"$work/second.log" 2>&1 || fail "the second start ended with $?: $(cat "$work/second.log")"
wait_shown "a second start"
kill -0 "$pid" 2>/dev/null || fail "a second start ended the running copy"
[ "$(js 'return location.hash' | /usr/bin/jq -r .)" = "#settings" ] || fail "the page was reloaded"

# Not kept in the menu bar: Ctrl+W closes the window and the application ends.
r=$(ipc set_keep_in_menu_bar '{enabled: false}')
[ "$r" = "ok:null" ] || fail "set_keep_in_menu_bar answered $r"
press ctrl+w
wait_gone "$pid" "Ctrl+W"

# Ctrl+Q quits, also while kept in the menu bar.
start_app
wait_loaded
pid=$(app_pid)
[ -n "$pid" ] || fail "no application process"
r=$(ipc set_keep_in_menu_bar '{enabled: true}')
[ "$r" = "ok:null" ] || fail "set_keep_in_menu_bar answered $r"
press ctrl+q
wait_gone "$pid" "Ctrl+Q"

# Quit from the menu ends the process.
start_app
wait_loaded
pid=$(app_pid)
for _ in $(seq 150); do
  layout=$(menu_layout)
  [ -n "$(item_id '(Sair|Quit)')" ] && break
  sleep 0.1
done
quit=$(item_id '(Sair|Quit)')
[ -n "$pid" ] && [ -n "$quit" ] || fail "no quit item or process"
# The application may end before its answer to the click reaches the bus ("disconnected
# without replying"): that it ended is what is checked.
click "$quit" 2>/dev/null || true
wait_gone "$pid" "the menu's quit"

echo "shell e2e: ok (screenshot $shot)"
