#!/usr/bin/env bash
# End-to-end check of the uninstall screen on the real back end: a fixture applications
# folder (through the test build's system root) and a temporary home. Previews an
# application, unticks one item, uninstalls after the confirmation and checks what went to
# the Trash; then moves a removed application's leftovers from the leftovers tab, their
# kinds named in each language.
#   uninstall_e2e.sh <path to nimbra-pro> <path to nimbra-call>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
app=$(realpath "$1")
shots=${NIMBRA_E2E_SCREENSHOT_DIR:-/tmp}

e2e_need
e2e_enter 400 "$0" "$@"
e2e_prepare

export NIMBRA_TEST_SYSTEM_ROOT="$work/sys"
bundle="$NIMBRA_TEST_SYSTEM_ROOT/Applications/Acme Notes.app"
# An empty process table: nothing runs.
mkdir -p "$bundle/Contents/MacOS" "$NIMBRA_TEST_SYSTEM_ROOT/proc"
cat >"$bundle/Contents/Info.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>CFBundleIdentifier</key>
	<string>com.acme.Notes</string>
	<key>CFBundleName</key>
	<string>Acme Notes</string>
	<key>CFBundleShortVersionString</key>
	<string>3.0</string>
</dict>
</plist>
PLIST
head -c 20000 /dev/zero >"$bundle/Contents/MacOS/Acme Notes"
lib="$HOME/Library"
mkdir -p "$lib/Caches/com.acme.Notes" "$lib/Logs/com.acme.Notes" "$lib/Preferences" "$lib/Caches/com.gone.Tasks"
head -c 5000 /dev/zero >"$lib/Caches/com.acme.Notes/blob"
head -c 5000 /dev/zero >"$lib/Logs/com.acme.Notes/log"
echo '<plist/>' >"$lib/Preferences/com.acme.Notes.plist"
head -c 5000 /dev/zero >"$lib/Caches/com.gone.Tasks/blob"
# An old saved state of the same removed application: a kind the engine names in Portuguese.
state="$lib/Saved Application State/com.gone.Tasks.savedState"
mkdir -p "$state"
head -c 3000 /dev/zero >"$state/windows.plist"
touch -d '90 days ago' "$lib/Caches/com.gone.Tasks/blob" "$lib/Caches/com.gone.Tasks" "$state/windows.plist" "$state"

e2e_start_driver
start_app
go_screen uninstall
until_js "document.querySelector('.apps-list .app-row')" "the application is not listed" 20
tap ".apps-list .app-row"
cache_box="input[aria-label=\"$lib/Caches/com.acme.Notes\"]"
logs_box="input[aria-label=\"$lib/Logs/com.acme.Notes\"]"
prefs_box="input[aria-label=\"$lib/Preferences/com.acme.Notes.plist\"]"
until_js "document.querySelector('$cache_box')" "no plan shown" 15
[ "$(js "return document.querySelector('$cache_box').checked")" = true ] || fail "cache not ticked"
[ "$(js "return document.querySelector('$prefs_box').checked")" = false ] || fail "preferences ticked"
shot "$shots/nimbra-e2e-uninstall-plan.png"

tap "$logs_box"
until_js "!document.querySelector('$logs_box').checked" "the logs stayed ticked"
tap ".plan-actions .btn.danger"
until_js "document.querySelector('.modal .btn.danger')" "no confirmation"
tap ".modal .btn.danger"
until_js "document.querySelector('.plan-col .note.ok')" "no result note" 20
[ -e "$bundle" ] && fail "the bundle is still in place"
[ -e "$lib/Caches/com.acme.Notes" ] && fail "the cache is still in place"
[ -e "$lib/Logs/com.acme.Notes/log" ] || fail "the unticked logs were moved"
[ -e "$lib/Preferences/com.acme.Notes.plist" ] || fail "the unticked preferences were moved"
ls "$HOME/.Trash" | grep -q "Acme Notes" || fail "the bundle is not in the Trash"
shot "$shots/nimbra-e2e-uninstall-result.png"

# The leftovers tab: the removed application's cache, old enough to be checked for the user.
tap "[role=tab]:nth-child(2)"
until_js "document.querySelector('.orphans-list')" "no leftovers listed" 20
until_js "document.querySelector('input[aria-label=\"com.gone.Tasks\"]')" "com.gone.Tasks not listed"
# The group's kinds in the language shown, never the engine's Portuguese on the English tab.
group=".orphans-list .orphan-row"
for lang in en pt-BR; do
  switch_language "$lang"
  if [ "$lang" = en ]; then
    until_js "document.querySelector('$group').textContent.includes('Saved state')" "the saved state is not named in English: $(text_of "$group")"
    says_not "$group" "Estado salvo" "Portuguese on the English tab"
  else
    until_js "document.querySelector('$group').textContent.includes('Estado salvo')" "the saved state is not named in Portuguese: $(text_of "$group")"
  fi
  shot "$shots/nimbra-e2e-uninstall-leftover-kinds-$lang.png"
done
switch_language en
tap ".orphans-card .row .btn.small"
until_js "document.querySelector('input[aria-label=\"com.gone.Tasks\"]').checked" "old group not checked"
tap ".action-bar .btn.danger"
until_js "document.querySelector('.modal .btn.danger')" "no leftovers confirmation"
tap ".modal .btn.danger"
until_js "document.querySelector('.orphans-card [data-testid=orphans-result][data-state=done]')" "no leftovers result reading as done" 20
[ -e "$lib/Caches/com.gone.Tasks" ] && fail "the leftover is still in place"
[ -e "$state" ] && fail "the saved state is still in place"
shot "$shots/nimbra-e2e-uninstall-leftovers.png"

# An application whose Info.plist is read and is no property list has no identifier and is
# handled all the same: it is planned, and it keeps no leftover from being offered.
odd="$NIMBRA_TEST_SYSTEM_ROOT/Applications/Odd Tool.app"
mkdir -p "$odd/Contents/MacOS" "$lib/Caches/com.gone.Other"
printf '<plist><dict><key>CFBundleIdentifier</key>' >"$odd/Contents/Info.plist"
head -c 5000 /dev/zero >"$lib/Caches/com.gone.Other/blob"
touch -d '90 days ago' "$lib/Caches/com.gone.Other/blob" "$lib/Caches/com.gone.Other"
start_app  # a new application reads everything afresh
go_screen uninstall
until_js "document.querySelector('.apps-list .app-row')" "no application listed" 20
[ "$(js "return document.querySelectorAll('[data-testid=bundle-unread]').length")" = 0 ] || fail "an Info.plist that is no list was taken for one not read"
tap ".apps-list .app-row"
until_js "document.querySelector('.plan-list')" "the application without an identifier was not planned" 20
tap "[role=tab]:nth-child(2)"
until_js "document.querySelector('input[aria-label=\"com.gone.Other\"]')" "its leftovers were not offered" 20
shot "$shots/nimbra-e2e-uninstall-odd-plist.png"

# Two applications whose Info.plist is there but cannot be read (past its length limit):
# the list says so, a preview is refused with the reason, and while they are installed no
# leftover is offered (they may own any of them); the leftovers tab names each of them once,
# with what to do, in each language.
quiet="$NIMBRA_TEST_SYSTEM_ROOT/Applications/Quiet Tool.app"
hushed="$NIMBRA_TEST_SYSTEM_ROOT/Applications/Hushed Tool.app"
for unread in "$quiet" "$hushed"; do
  mkdir -p "$unread/Contents/MacOS"
  head -c $((1024 * 1024 + 1)) /dev/zero | tr '\0' ' ' >"$unread/Contents/Info.plist"
done
start_app
go_screen uninstall
until_js "document.querySelectorAll('.apps-list .app-row [data-testid=bundle-unread]').length === 2" "the unread applications are not marked" 20
tap ".apps-list .app-row:has([data-testid=bundle-unread])"
refused="[...document.querySelectorAll('.note.error')].some(n => n.textContent.includes('Tool.app'))"
until_js "$refused" "the preview of an unread application was not refused with its reason" 20
[ "$(js "return document.querySelectorAll('.plan-list').length")" = 0 ] || fail "an unread application was planned"
[ -e "$quiet/Contents/Info.plist" ] || fail "an unread application was moved"
shot "$shots/nimbra-e2e-uninstall-unread.png"
tap "[role=tab]:nth-child(2)"
note="[data-testid=orphans-apps-not-read]"
until_js "document.querySelector('$note')" "the leftovers tab does not say which applications could not be read" 20
for lang in en pt-BR; do
  switch_language "$lang"
  if [ "$lang" = en ]; then
    until_js "document.querySelector('$note').textContent.includes('of these 2 app(s) can')" "not said in English: $(text_of "$note")"
    says "$note" "Scan again" "what to do is not said"
  else
    until_js "document.querySelector('$note').textContent.includes('destes 2 app(s)')" "not said in Portuguese: $(text_of "$note")"
    says "$note" "Analisar de novo" "what to do is not said"
  fi
  for name in "Quiet Tool.app" "Hushed Tool.app"; do
    count=$(js "return [...document.querySelectorAll('.page *')].filter(e => e.children.length === 0 && e.offsetParent !== null && e.textContent.includes('$name')).length")
    [ "$count" = 1 ] || fail "$name is named $count times on the screen ($lang)"
  done
  shot "$shots/nimbra-e2e-uninstall-leftovers-unread-$lang.png"
done
[ "$(js "return document.querySelectorAll('.orphans-list').length")" = 0 ] || fail "leftovers offered"
[ -e "$lib/Caches/com.gone.Other/blob" ] || fail "a leftover moved"

echo "uninstall e2e: ok"
