#!/usr/bin/env bash
# The clean screen against the real back end: a temporary home with fixture caches is
# scanned, the clean is simulated, then run for real after the confirmation; the undo
# notice puts everything back and the history screen shows the restore. Checks the files
# on disk at each step and leaves screenshots in /tmp.
#   clean_e2e.sh <path to nimbra-pro> <path to nimbra-call>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
app=$(realpath "$1")
call=$(realpath "$2")
shots=${NIMBRA_E2E_SCREENSHOT_DIR:-/tmp}

e2e_need
e2e_enter 400 "$0" "$@"
e2e_prepare

# An empty system root: no installed applications, no system tools.
export NIMBRA_TEST_SYSTEM_ROOT="$work/root"
mkdir -p "$NIMBRA_TEST_SYSTEM_ROOT/Applications"

# Fixture caches: one known, safe application cache folder, big enough to be shown.
cache="$HOME/Library/Caches/com.apple.Safari"
mkdir -p "$cache/blobs/00"
head -c 1500000 /dev/urandom >"$cache/blobs/00/a.bin"
head -c 900000 /dev/urandom >"$cache/blobs/b.bin"
sums=$(cd "$cache" && find . -type f -exec sha256sum {} + | sort)

# The back end names the row; the screen must show it.
scan=$("$call" --system-root "$NIMBRA_TEST_SYSTEM_ROOT" scan_caches_with_whitelist \
  '{"wl":{"excluded_target_ids":[],"excluded_rel_paths":[]}}')
row=$(echo "$scan" | /usr/bin/jq -r '.[] | select(.id == "user_caches") | .children[]? | select(.key == "com.apple.Safari") | .id')
[ -n "$row" ] || fail "no breakdown row for the fixture cache: $scan"

e2e_start_driver
start_app
sel="[data-testid=clean-row][data-id='$row']"
go_screen clean
until_js "document.querySelector(\"$sel input\")?.checked" "fixture row not shown preselected" 40
shot "$shots/nimbra-clean.png"

# A simulation: a report, nothing moved, no notice.
tap "[data-testid=clean-main]"
until_js "document.querySelector('[data-testid=clean-report][data-dry=true]')" "no simulation report" 40
[ "$(cd "$cache" && find . -type f -exec sha256sum {} + | sort)" = "$sums" ] || fail "a simulation changed the cache"
[ "$(js "return Boolean(document.querySelector('[data-testid=undo-toast]'))")" = false ] || fail "notice after a simulation"

# The real run, after the confirmation.
tap ".clean-screen .dry-banner [role=switch]"
tap "[data-testid=clean-main]"
until_js "document.querySelector('.modal .btn.danger')" "no confirmation" 20
tap ".modal .btn.danger"
until_js "document.querySelector('[data-testid=undo-toast]')" "no undo notice after the clean" 40
# Keeps the notice up however slow the machine is: the pointer rests on it.
js "document.querySelector('[data-testid=undo-toast]').dispatchEvent(new MouseEvent('mouseover', {bubbles: true})); return true" >/dev/null
until_js "document.querySelector('[data-testid=clean-report][data-dry=false]')" "no report of the real clean" 40
[ -z "$(find "$cache" -type f)" ] || fail "files still in the cache after the clean: $(find "$cache" -type f)"
[ -n "$(find "$HOME/.Trash" -type f 2>/dev/null)" ] || fail "nothing went to the Trash"
until_js "localStorage.getItem('nimbra.lastClean.v1')" "time of the last clean not stored" 40
shot "$shots/nimbra-clean-done.png"

# Undo from the notice puts every file back.
tap "[data-testid=undo-toast] .btn.primary"
until_js "document.querySelector('[data-testid=undo-toast] .undo-toast-icon.ok')" "undo did not put everything back" 40
[ "$(cd "$cache" && find . -type f -exec sha256sum {} + | sort)" = "$sums" ] || fail "the cache is not as it was after the undo"
shot "$shots/nimbra-clean-undone.png"

# The history shows the clean with its entries restored and nothing left to undo.
go_screen history
until_js "document.querySelector('[data-testid=history-row] button[disabled]') && /\\d+ (devolvido|restored)/.test(document.querySelector('[data-testid=history-row]').textContent)" \
  "history does not show the restore" 40
r=$("$call" --system-root "$NIMBRA_TEST_SYSTEM_ROOT" trash_history '{}')
echo "$r" | /usr/bin/jq -e '.sessions[0].source == "clean" and all(.sessions[0].entries[]; .restored)' >/dev/null ||
  fail "history file: $r"
shot "$shots/nimbra-history.png"

echo "clean e2e: ok (screenshots in $shots)"
