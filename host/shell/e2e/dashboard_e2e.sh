#!/usr/bin/env bash
# The home screen against the real back end on a temporary home with a fixture cache and two
# old installers: the menu bar's smart scan opens the home and scans; a safe clean whose
# whitelist became unreadable after the dry run is refused; the safe clean runs after its
# dry run and confirmation, the rescan shows the cleaned figures, and the undo notice puts
# everything back, the cache then offered in the unit that shows its size; a removal of
# installers where one vanished says which one stayed, in the language chosen after it; the Trash emptied from its screen
# leaves no figure on the home that still counts it.
# Checks the files on disk at each step and leaves screenshots in /tmp.
#   dashboard_e2e.sh <path to nimbra-pro> <path to nimbra-call>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
app=$(realpath "$1")
call=$(realpath "$2")
shots=${NIMBRA_E2E_SCREENSHOT_DIR:-/tmp}

e2e_need /usr/bin/gdbus
e2e_enter 480 "$0" "$@"
e2e_prepare

# An empty system root: no installed applications, no system tools, an empty process table.
export NIMBRA_TEST_SYSTEM_ROOT="$work/root"
mkdir -p "$NIMBRA_TEST_SYSTEM_ROOT/Applications" "$NIMBRA_TEST_SYSTEM_ROOT/proc"

# One known, safe application cache; two installers older than a week.
cache="$HOME/Library/Caches/com.apple.Safari"
mkdir -p "$cache/blobs/00" "$HOME/Downloads"
head -c 1500000 /dev/urandom >"$cache/blobs/00/a.bin"
head -c 900000 /dev/urandom >"$cache/blobs/b.bin"
sums=$(cd "$cache" && find . -type f -exec sha256sum {} + | sort)
dmg="$HOME/Downloads/Old Installer.dmg"
pkg="$HOME/Downloads/Tool.pkg"
head -c 1200000 /dev/urandom >"$dmg"
head -c 800000 /dev/urandom >"$pkg"
touch -d '30 days ago' "$dmg" "$pkg"

# The back end finds both installers; the screen must show them.
r=$("$call" --system-root "$NIMBRA_TEST_SYSTEM_ROOT" scan_forgotten '{"minAgeDays":7}')
[ "$(echo "$r" | /usr/bin/jq '.installers | length')" = 2 ] || fail "scan_forgotten: $r"

# Brings a part of the page into view and lets the window paint it before a screenshot.
show() {
  js "document.querySelector('$1').scrollIntoView({block: 'center'}); return true" >/dev/null
  sleep 0.5
}

e2e_start_driver
start_app
until_js "document.querySelector('[data-testid=home-available]')" "the home shows no disk figures" 40
[ "$(js "return Boolean(document.querySelector('[data-testid=home-clean]'))")" = false ] || fail "scanned before being asked"

# ---- The menu bar's smart scan, while another screen is shown ----
menu_layout() {
  /usr/bin/gdbus call --session --dest com.orvelle.nimbrapro --object-path /org/ayatana/NotificationItem/main/Menu \
    --method com.canonical.dbusmenu.GetLayout -- 0 -1 '[]' 2>/dev/null || true
}
layout=
for _ in $(seq 100); do
  layout=$(menu_layout)
  [[ "$layout" == *"(Smart Scan)"* ]] && break
  sleep 0.1
done
scan_item=$(echo "$layout" | grep -oE "\(([0-9]+), \{[^}]*'label': <'[^']*\(Smart Scan\)'>" | head -1 | grep -oE '^\([0-9]+' | tr -d '(')
[ -n "$scan_item" ] || fail "no smart-scan item in the menu: $layout"
go_screen trash
until_js "location.hash === '#trash'" "the Trash screen did not open"
/usr/bin/gdbus call --session --dest com.orvelle.nimbrapro --object-path /org/ayatana/NotificationItem/main/Menu \
  --method com.canonical.dbusmenu.Event -- "$scan_item" clicked '<int32 0>' 0 >/dev/null
until_js "location.hash === '#dashboard'" "the menu's smart scan did not open the home" 20
until_js "document.querySelector('[data-testid=home-clean]') && !document.querySelector('[data-testid=home-clean]').disabled" \
  "the smart scan found nothing to clean" 60
until_js "/2 installer/.test(document.querySelector('[data-row=installers]')?.textContent ?? '') || /2 instalador/.test(document.querySelector('[data-row=installers]')?.textContent ?? '')" \
  "the review list does not count the two installers"
shot "$shots/nimbra-e2e-dashboard.png"

# ---- The whitelist is read again right before the real run ----
tap "[data-testid=home-clean]"
until_js "document.querySelector('.modal .btn.danger')" "no confirmation after the dry run" 40
[ "$(cd "$cache" && find . -type f -exec sha256sum {} + | sort)" = "$sums" ] || fail "the dry run changed the cache"
wl="$HOME/Library/Application Support/Nimbra Pro/whitelist.json"
mkdir -p "$(dirname "$wl")"
printf '{"excluded_target_ids": [' >"$wl"
tap ".modal .btn.danger"
until_js "document.querySelector('.home-screen .note.error')" "a clean with an unreadable whitelist was not refused" 40
[ "$(cd "$cache" && find . -type f -exec sha256sum {} + | sort)" = "$sums" ] || fail "cleaned without a readable whitelist"
[ "$(js "return Boolean(document.querySelector('[data-testid=undo-toast]'))")" = false ] || fail "notice without a clean"
shot "$shots/nimbra-e2e-dashboard-refused.png"
rm -f "$wl"

# ---- The safe clean: dry run, confirmation, real run, fresh figures ----
tap "[data-testid=home-clean]"
until_js "document.querySelector('.modal .btn.danger') && document.querySelector('[data-testid=home-confirm-items] li')" \
  "the confirmation lists nothing" 40
tap ".modal .btn.danger"
until_js "document.querySelector('[data-testid=undo-toast]')" "no undo notice after the clean" 40
js "document.querySelector('[data-testid=undo-toast]').dispatchEvent(new MouseEvent('mouseover', {bubbles: true})); return true" >/dev/null
until_js "document.querySelector('[data-testid=home-clean-result]')" "no result of the clean" 60
[ -z "$(find "$cache" -type f 2>/dev/null)" ] || fail "files still in the cache after the clean: $(find "$cache" -type f)"
[ -n "$(find "$HOME/.Trash" -type f 2>/dev/null)" ] || fail "nothing went to the Trash"
# The rescan after the clean measured the emptied cache: nothing safe is left to clean.
until_js "document.querySelector('[data-testid=home-clean]').disabled" "the figures after the clean still offer the cache" 40
until_js "localStorage.getItem('nimbra.lastClean.v1')" "time of the last clean not stored"
show "[data-testid=home-clean-result]"
shot "$shots/nimbra-e2e-dashboard-cleaned.png"

tap "[data-testid=undo-toast] .btn.primary"
until_js "document.querySelector('[data-testid=undo-toast] .undo-toast-icon.ok')" "undo did not put everything back" 40
[ "$(cd "$cache" && find . -type f -exec sha256sum {} + | sort)" = "$sums" ] || fail "the cache is not as it was after the undo"
r=$("$call" --system-root "$NIMBRA_TEST_SYSTEM_ROOT" trash_history '{}')
echo "$r" | /usr/bin/jq -e '.sessions[0].source == "clean" and all(.sessions[0].entries[]; .restored)' >/dev/null ||
  fail "history file: $r"
# The cache is back and offered again: 2.4 MB, never "0.0 GB".
until_js "/[0-9][.,][0-9] MB/.test(document.querySelector('[data-testid=home-clean]').textContent)" \
  "the cache that came back is not offered in MB" 40
# The hero's big figure counts up to its value after the button has it: it must settle on
# the size in MB, never stay at "0.0 GB".
until_js "!/(^|[^0-9])0[.,]0 GB/.test(document.querySelector('[data-testid=home-hero]').textContent) && /[0-9][.,][0-9] MB/.test(document.querySelector('[data-testid=home-hero]').textContent)" \
  "the hero writes a size under 0.1 GB as 0.0 GB: $(js "return document.querySelector('[data-testid=home-hero]').textContent")" 20

# ---- Forgotten installers: one of the two vanished before the removal ----
# The rescan after the undo first: one still running would drop the vanished installer
# from the selection before the removal is asked for.
until_js "!document.querySelector('[data-testid=home-rescan]').disabled" "the rescan after the undo does not end" 40
tap "[data-row=installers] button"
until_js "document.querySelectorAll('[data-testid=forgotten-row]').length === 2" "the installers panel does not list both"
# Each row is brought to the middle of the window first: near the bottom, the undo notice
# of the clean above covers it and takes the click.
tick_row() {
  local row="[data-testid=forgotten-row][data-path='$1']"
  for _ in 1 2 3 4 5; do
    js "document.querySelector(\"$row\").scrollIntoView({block: 'center'}); return true" >/dev/null
    tap "$row"
    for _ in $(seq 20); do
      [ "$(js "return Boolean(document.querySelector(\"$row input\")?.checked)")" = true ] && return 0
      sleep 0.1
    done
  done
  fail "the row of $1 cannot be ticked"
}
tick_row "$dmg"
tick_row "$pkg"
tap "[data-testid=forgotten-trash]"
until_js "document.querySelector('.modal .btn.danger')" "no confirmation for the installers"
# Gone once the removal is asked for: a rescan before would rightly no longer offer it.
rm -f "$pkg"
tap ".modal .btn.danger"
until_js "document.querySelector('[data-testid=forgotten-outcome][data-failed=\"1\"]')" "the partial removal is not reported" 40
outcome=$(js "return document.querySelector('[data-testid=forgotten-outcome]').textContent")
echo "$outcome" | grep -q "Tool.pkg" || fail "the report does not name the installer that stayed: $outcome"
# Why it stayed, in the interface's words, not the system's.
echo "$outcome" | grep -q "no longer there" || fail "the report does not say why the installer stayed: $outcome"
case "$outcome" in *"os error"*|*"No such file"*) fail "the report shows the system's words: $outcome" ;; esac
# The vanished installer is a refusal the call layer once wrote out on arrival: the report
# follows a change of language made after it, as every other text on the page.
switch_language pt-BR
until_js "document.querySelector('[data-testid=forgotten-outcome]').textContent.includes('não existe mais')" \
  "the report does not follow the switch to Portuguese: $(text_of "[data-testid=forgotten-outcome]")"
says_not "[data-testid=forgotten-outcome]" "no longer there" "English left in the Portuguese report"
show "[data-testid=forgotten-outcome]"
shot "$shots/nimbra-e2e-dashboard-forgotten-pt-BR.png"
switch_language en
until_js "document.querySelector('[data-testid=forgotten-outcome]').textContent.includes('no longer there')" \
  "the report does not follow the switch back to English"
says_not "[data-testid=forgotten-outcome]" "não existe" "Portuguese left in the English report"
[ -e "$dmg" ] && fail "the installer is still in Downloads"
ls "$HOME/.Trash" | grep -q "Old Installer.dmg" || fail "the installer is not in the Trash"
until_js "document.querySelectorAll('[data-testid=forgotten-row]').length === 0" "the rescan still lists the installers" 40
r=$("$call" --system-root "$NIMBRA_TEST_SYSTEM_ROOT" trash_history '{}')
echo "$r" | /usr/bin/jq -e '.sessions[0].source == "forgotten"' >/dev/null || fail "history file: $r"
show "[data-testid=forgotten-outcome]"
shot "$shots/nimbra-e2e-dashboard-forgotten.png"

# ---- The Trash emptied from its screen: every figure on the home that counts it follows ----
trash_row="[data-testid=home-review] [data-row=trash] .cell-size"
until_js "document.querySelector('$trash_row').textContent !== '0 B'" "the review does not count the installer in the Trash" 40
until_js "document.querySelector('[data-testid=home-map] [data-path=\"block:user_trash\"]')" "the map has no Trash block" 20
review=$(js "return document.querySelector('.home-review .card-head').textContent")
go_screen trash
until_js "document.querySelectorAll('[data-testid=trash-row]').length >= 1" "the Trash does not list the installer" 40
tap ".trash-screen .dry-banner [role=switch]"
until_js "document.querySelector('[data-testid=trash-empty-all].danger')" "no real empty offered" 20
tap "[data-testid=trash-empty-all]"
until_js "document.querySelector('.modal .btn.danger')" "no confirmation of the empty" 20
tap ".modal .btn.danger"
until_js "document.querySelector('[data-testid=trash-empty-report]')" "no report of the empty" 40
[ -z "$(ls -A "$HOME/.Trash")" ] || fail "the Trash is not empty: $(ls -A "$HOME/.Trash")"
go_screen dashboard
until_js "document.querySelector('[data-testid=quick-trash] .quick-value').textContent === '0 B'" "the Trash tile keeps the emptied Trash" 20
until_js "document.querySelector('$trash_row').textContent === '0 B'" "the review row keeps the emptied Trash" 20
until_js "!document.querySelector('[data-testid=home-map] [data-path=\"block:user_trash\"]')" "the map keeps a block for the emptied Trash" 20
[ "$(js "return document.querySelector('.home-review .card-head').textContent")" != "$review" ] ||
  fail "the review total keeps the emptied Trash: $review"
show "[data-testid=home-review]"
shot "$shots/nimbra-e2e-dashboard-emptied.png"

echo "dashboard e2e: ok (screenshots in $shots)"
