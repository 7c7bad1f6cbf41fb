# Shared steps of the end-to-end checks that drive the real application through
# WebKitWebDriver under a virtual display and a private session bus. Sourced by each
# <name>_e2e.sh, which calls, in this order:
#   e2e_enter <seconds> "$0" "$@"   re-runs the script inside a private session bus
#   e2e_prepare                     temporary HOME, runtime folder and virtual display, removed on exit
#   e2e_start_driver; start_app     WebKitWebDriver and a new application under it
# then drives the page with js / ipc / tap / until_js / shot.
# Variables: $app (the program), $work (temporary folder), $s (WebDriver session path).
# A script seeds $HOME (and a system root, exported as NIMBRA_TEST_SYSTEM_ROOT) before start_app.

e2e_need() {  # tools that must exist at their system paths
  local tool
  for tool in /usr/bin/Xvfb /usr/bin/dbus-run-session /usr/bin/WebKitWebDriver /usr/bin/curl /usr/bin/jq /usr/bin/gdbus "$@"; do
    [ -x "$tool" ] || { echo "missing $tool"; exit 1; }
  done
}

# The throwaway home and runtime folder of a check. Set before the session bus starts: the
# services the bus starts (dconf, at-spi, the keyring) write under the home they inherit,
# and that is never the caller's.
e2e_home() {  # folder
  export HOME="$1/home"
  export XDG_RUNTIME_DIR="$1/run"
  export XDG_CACHE_HOME="$HOME/.cache" XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

# What the bus daemon was started with is what every service it starts inherits.
e2e_bus_home_is_ours() {
  local pid bus_home
  pid=$(/usr/bin/gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.DBus 2>/dev/null | sed -n 's/.*uint32 \([0-9]*\).*/\1/p')
  [ -n "$pid" ] || fail "the session bus did not say which process it is"
  bus_home=$(tr '\0' '\n' <"/proc/$pid/environ" | sed -n 's/^HOME=//p')
  [ "$bus_home" = "$HOME" ] || fail "the session bus runs with HOME=$bus_home, not the check's own $HOME"
}

e2e_enter() {  # seconds script args...
  local seconds=$1
  shift
  if [ -z "${NIMBRA_E2E_INNER:-}" ]; then
    export NIMBRA_E2E_INNER=1
    NIMBRA_E2E_WORK=$(mktemp -d)
    export NIMBRA_E2E_WORK
    e2e_home "$NIMBRA_E2E_WORK"
    exec /usr/bin/timeout -k 5 "$seconds" /usr/bin/dbus-run-session -- bash "$@" 2> >(grep -v dbus-daemon >&2)
  fi
}

fail() {  # what the page showed goes with the failure, so a run elsewhere can be read
  echo "FAIL: $*"
  if [ -n "${s:-}" ]; then
    echo "--- page: $(js 'return location.hash + " " + document.body.innerText.slice(0, 1500)' 2>/dev/null)"
    wd GET "$s/screenshot" 2>/dev/null | /usr/bin/jq -r '.value | strings' 2>/dev/null |
      base64 -d >"${NIMBRA_E2E_SCREENSHOT_DIR:-/tmp}/nimbra-e2e-failed-$(basename "$0" .sh).png" 2>/dev/null || true
  fi
  exit 1
}

driver_pid=
display_pid=
e2e_extra_cleanup=:  # a script may set this to a command run before the folder goes
e2e_cleanup() {
  eval "$e2e_extra_cleanup" || true
  [ -n "$s" ] && wd DELETE "$s" >/dev/null 2>&1 || true
  [ -n "$driver_pid" ] && kill "$driver_pid" 2>/dev/null || true
  [ -n "$display_pid" ] && kill "$display_pid" 2>/dev/null || true
  # A web process of the closed application may still be writing its shader cache under the
  # throwaway home for a moment: the folder goes once it has let go.
  for _ in $(seq 50); do
    rm -rf "$work" 2>/dev/null && return 0
    sleep 0.1
  done
  rm -rf "$work" || true
}

e2e_prepare() {
  work=${NIMBRA_E2E_WORK:-$(mktemp -d)}
  e2e_home "$work"
  trap e2e_cleanup EXIT
  e2e_bus_home_is_ours
  # The server picks a free display number itself, so checks can run side by side.
  /usr/bin/Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  display_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.05
  done
  [ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "no virtual display"; }
  export DISPLAY=":$(head -n1 "$work/display")"
}

base=
e2e_start_driver() {
  local port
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
}

wd() {  # method path [json]
  /usr/bin/curl -s -m 30 -X "$1" "$base$2" -H 'Content-Type: application/json' ${3:+-d "$3"}
}

s=
start_app() {  # a new WebDriver session starts a new application; waits for its page
  [ -n "$s" ] && wd DELETE "$s" >/dev/null 2>&1 || true
  local caps sid
  caps=$(/usr/bin/jq -nc --arg bin "$app" \
    '{capabilities:{alwaysMatch:{"webkitgtk:browserOptions":{binary:$bin,args:["--automation"]}}}}')
  sid=$(wd POST /session "$caps" | /usr/bin/jq -r '.value.sessionId // empty')
  [ -n "$sid" ] || { cat "$work/driver.log"; fail "no WebDriver session"; }
  s="/session/$sid"
  wait_loaded
}

js() {  # script body returning a value -> that value as JSON text
  wd POST "$s/execute/sync" "$(/usr/bin/jq -nc --arg s "$1" '{script:$s,args:[]}')" | /usr/bin/jq -c '.value'
}

ipc() {  # cmd args-json -> "ok:<answer text>" or "err:<rejection text>"
  js "return fetch('ipc://localhost/call/' + encodeURIComponent('$1'), {method: 'POST', body: JSON.stringify($2)})
        .then(async r => (r.ok ? 'ok:' : 'err:') + await r.text());" |
    /usr/bin/jq -r .
}

wait_loaded() {  # the page has loaded and the interface has drawn its frame
  for _ in $(seq 300); do
    [ "$(js "return document.readyState === 'complete' && Boolean(document.querySelector('.shell .screen'))")" = true ] && return 0
    sleep 0.1
  done
  fail "the page did not load"
}

element() {  # css selector -> WebDriver element id
  wd POST "$s/element" "$(/usr/bin/jq -nc --arg v "$1" '{using: "css selector", value: $v}')" |
    /usr/bin/jq -r '.value | objects | to_entries[0].value // empty'
}
type_into() { wd POST "$s/element/$1/value" "$(/usr/bin/jq -nc --arg t "$2" '{text: $t}')" >/dev/null; }
tap() {  # css selector: a real click on the element; a click the page did not take fails
  local id answer
  id=$(element "$1")
  [ -n "$id" ] || fail "nothing matches $1"
  answer=$(wd POST "$s/element/$id/click" '{}')
  if echo "$answer" | /usr/bin/jq -e '.value.error? // empty' >/dev/null 2>&1; then
    fail "the click on $1 was not taken: $(echo "$answer" | /usr/bin/jq -c '.value | {error, message}')"
  fi
}

until_js() {  # condition what [seconds, default 30: a busy machine renders slowly]
  local tenths=$(( ${3:-30} * 10 ))
  for _ in $(seq "$tenths"); do
    [ "$(js "return Boolean($1)")" = true ] && return 0
    sleep 0.1
  done
  fail "$2"
}

go_screen() {  # screen id: shows it through the address hash
  js "location.hash = '#$1'; return true" >/dev/null
}

shot() {  # file: a busy machine can make one screenshot time out; three tries
  for _ in 1 2 3; do
    wd GET "$s/screenshot" | /usr/bin/jq -r '.value | strings' | base64 -d >"$1" 2>/dev/null && [ -s "$1" ] && return 0
    sleep 1
  done
  fail "screenshot $1"
}

page_in_language() {  # locale: the page loaded again in that language (what it showed is gone)
  js "localStorage.setItem('locale', '$1'); location.reload(); return true" >/dev/null
  sleep 0.5
  wait_loaded
  until_js "document.documentElement.lang === '$1'" "the page is not in $1"
}

switch_language() {  # locale: chosen on the settings screen, as a user does; every screen keeps what it shows
  local from
  from=$(js "return location.hash.slice(1)" | /usr/bin/jq -r .)
  go_screen settings
  until_js "document.querySelector('#settings-language')" "no language choice on the settings screen"
  js "const s = document.querySelector('#settings-language');
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, '$1');
      s.dispatchEvent(new Event('change', {bubbles: true})); return true" >/dev/null
  until_js "document.documentElement.lang === '$1'" "the language did not change to $1"
  go_screen "$from"
  until_js "location.hash === '#$from'" "the $from screen did not come back"
}

text_of() {  # css selector -> its text, as plain text
  js "return document.querySelector('$1')?.textContent ?? ''" | /usr/bin/jq -r .
}

title_of() {  # css selector -> its title (the hover), as plain text
  js "return document.querySelector('$1')?.getAttribute('title') ?? ''" | /usr/bin/jq -r .
}

says() {  # css selector, text, what: the element's text holds the text
  local t
  t=$(text_of "$1")
  [[ "$t" == *"$2"* ]] || fail "$3: \"$2\" not in: $t"
}

says_not() {  # css selector, text, what: the element's text does not hold the text
  local t
  t=$(text_of "$1")
  [[ "$t" != *"$2"* ]] || fail "$3: \"$2\" shown in: $t"
}
