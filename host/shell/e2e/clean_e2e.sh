#!/usr/bin/env bash
# The clean screen against the real back end: a temporary home with fixture caches is
# scanned, the clean is simulated, then run for real after the confirmation on all but
# one row; a file that can neither go to the Trash nor be deleted (immutable) makes the
# run partly done and its permanent deletion a failure, never "done", and the report names
# every item it took, also those the rescan no longer lists; the undo notice puts everything back
# and the history screen, open since the start, offers nothing more to undo. Then a
# partial empty of the Trash names the item that stayed and why, and History offers no
# Undo for what the empty deleted. Last, a partly done move on the duplicates screen is
# undone from the notice and the screen lists the copy again. Checks the files on disk at
# each step and leaves screenshots in /tmp.
#   clean_e2e.sh <path to nimbra-pro> <path to nimbra-call>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
app=$(realpath "$1")
call=$(realpath "$2")
shots=${NIMBRA_E2E_SCREENSHOT_DIR:-/tmp}

e2e_need /usr/bin/chattr
e2e_enter 400 "$0" "$@"
e2e_prepare

# An empty system root: no installed applications, no system tools, an empty process table.
export NIMBRA_TEST_SYSTEM_ROOT="$work/root"
mkdir -p "$NIMBRA_TEST_SYSTEM_ROOT/Applications" "$NIMBRA_TEST_SYSTEM_ROOT/proc"

# Fixture caches: one known, safe application cache folder, big enough to be shown.
cache="$HOME/Library/Caches/com.apple.Safari"
mkdir -p "$cache/blobs/00"
head -c 1500000 /dev/urandom >"$cache/blobs/00/a.bin"
head -c 900000 /dev/urandom >"$cache/blobs/b.bin"
sums=$(cd "$cache" && find . -type f -exec sha256sum {} + | sort)
# Two more application caches: one goes with the others, one is left unticked.
vscode="$HOME/Library/Caches/com.microsoft.VSCode"
mkdir -p "$vscode"
head -c 1500000 /dev/urandom >"$vscode/blob.bin"
chrome="$HOME/Library/Caches/com.google.Chrome"
mkdir -p "$chrome"
head -c 1500000 /dev/urandom >"$chrome/data.bin"
# A second safe row whose folder holds an immutable file: root cannot move or delete it
# either, so both the Trash and the permanent deletion fail on it.
derived="$HOME/Library/Developer/Xcode/DerivedData"
mkdir -p "$derived/App-abc/Build"
head -c 1500000 /dev/urandom >"$derived/App-abc/Build/out.o"
locked="$derived/locked.idx"
head -c 4096 /dev/urandom >"$locked"
/usr/bin/chattr +i "$locked" || { echo "clean e2e: skipped (no immutable files on this filesystem)"; exit 0; }
e2e_extra_cleanup='/usr/bin/chattr -i "$locked" "$HOME/.Trash/stuck.bin" 2>/dev/null'

# The back end names the row; the screen must show it.
scan=$("$call" --system-root "$NIMBRA_TEST_SYSTEM_ROOT" scan_caches_with_whitelist \
  '{"wl":{"excluded_target_ids":[],"excluded_rel_paths":[]}}')
row=$(echo "$scan" | /usr/bin/jq -r '.[] | select(.id == "user_caches") | .children[]? | select(.key == "com.apple.Safari") | .id')
[ -n "$row" ] || fail "no breakdown row for the fixture cache: $scan"
kept=$(echo "$scan" | /usr/bin/jq -r '.[] | select(.id == "user_caches") | .children[]? | select(.label == "Google Chrome") | .id')
[ -n "$kept" ] || fail "no breakdown row for the Chrome cache: $scan"

e2e_start_driver
start_app
# History is open before anything happens: it must follow what happens elsewhere.
go_screen history
until_js "document.querySelector('[data-testid=history-empty]')" "history not shown empty" 40
sel="[data-testid=clean-row][data-id='$row']"
go_screen clean
until_js "document.querySelector(\"$sel input\")?.checked" "fixture row not shown preselected" 40
until_js "document.querySelector(\"[data-testid=clean-row][data-id=xcode_derived_data] input\")?.checked" "second fixture row not shown preselected" 40
shot "$shots/nimbra-clean.png"
# A partial clean: the Chrome row stays unticked.
kept_sel="[data-testid=clean-row][data-id='$kept']"
until_js "document.querySelector(\"$kept_sel input\")" "the Chrome row is not shown" 20
if [ "$(js "return document.querySelector(\"$kept_sel input\").checked")" = true ]; then tap "$kept_sel"; fi
until_js "document.querySelector(\"$kept_sel input\").checked === false" "the Chrome row stays ticked" 20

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
[ "$(find "$derived" -type f)" = "$locked" ] || fail "the second row is not as expected: $(find "$derived" -type f)"
until_js "localStorage.getItem('nimbra.lastClean.v1')" "time of the last clean not stored" 40
# Part went, the immutable file did not: partly done, never done.
until_js "document.querySelector('.clean-report [data-testid=removal-report][data-state=partial]')" "the clean does not read as partly done" 20
# Every item keeps the name it had before the clean, the emptied ones too; the row left
# unticked is neither in the report nor touched.
names=$(js "return [...document.querySelectorAll('[data-testid=clean-report-item]')].map(li => li.querySelector('.clean-report-name strong')?.textContent ?? '').join('|')")
for name in Safari "Visual Studio Code" "Xcode DerivedData"; do
  case "$names" in *"$name"*) ;; *) fail "the report does not name $name: $names" ;; esac
done
case "$names" in *'||'*|'"|'*|*'|"') fail "a report line has no name: $names" ;; esac
case "$names" in *Chrome*) fail "the report lists the row left unticked: $names" ;; esac
[ -f "$chrome/data.bin" ] || fail "the row left unticked was cleaned"
[ -z "$(find "$vscode" -type f)" ] || fail "the VS Code cache is still in place"
shot "$shots/nimbra-clean-done.png"

# Deleting it for good fails too: the report says nothing was done and why.
until_js "document.querySelector('[data-testid=clean-trash-failed] .btn.danger')" "no offer to delete what the Trash refused" 20
tap "[data-testid=clean-trash-failed] .btn.danger"
until_js "document.querySelector('.modal .btn.danger')" "no confirmation of the permanent deletion" 20
tap ".modal .btn.danger"
until_js "document.querySelector('.clean-report [data-testid=removal-report][data-state=none]')" "a failed permanent deletion does not read as not done" 40
report=$(js "return document.querySelector('.clean-report').innerText")
case "$report" in *"$locked"*"(no permission)"*) ;; *) fail "the failure does not name the file and the reason: $report" ;; esac
[ "$(js "return /(conclu[ií]da|finished)/i.test(document.querySelector('.clean-report h3').textContent) || document.querySelector('.clean-report .card-head .badge.ok') !== null")" = false ] ||
  fail "a failed permanent deletion reads as done: $report"
[ -f "$locked" ] || fail "the immutable file is gone"
shot "$shots/nimbra-clean-failed.png"

# Undo from the notice puts every file back.
tap "[data-testid=undo-toast] .btn.primary"
until_js "document.querySelector('[data-testid=undo-toast] .undo-toast-icon.ok')" "undo did not put everything back" 40
[ "$(cd "$cache" && find . -type f -exec sha256sum {} + | sort)" = "$sums" ] || fail "the cache is not as it was after the undo"
[ -f "$derived/App-abc/Build/out.o" ] || fail "the second row did not come back"
[ -f "$vscode/blob.bin" ] || fail "the VS Code cache did not come back"
shot "$shots/nimbra-clean-undone.png"

# The history, open since the start, shows the clean with its entries restored and
# nothing left to undo.
go_screen history
until_js "document.querySelector('[data-testid=history-row] button[disabled]') && /\\d+ (devolvido|restored)/.test(document.querySelector('[data-testid=history-row]').textContent)" \
  "history does not show the restore" 40
r=$("$call" --system-root "$NIMBRA_TEST_SYSTEM_ROOT" trash_history '{}')
echo "$r" | /usr/bin/jq -e '.sessions[0].source == "clean" and all(.sessions[0].entries[]; .restored)' >/dev/null ||
  fail "history file: $r"
shot "$shots/nimbra-history.png"

# A partial empty of the Trash: the other items go, the immutable one stays, and the note
# says so with its reason, never that the Trash could not be read. One item was trashed
# through the history, so History then offers nothing more to undo for it.
mkdir -p "$HOME/Documents"
head -c 300000 /dev/urandom >"$HOME/Documents/report.pdf"
r=$(ipc trash_files '{"paths":["~/Documents/report.pdf"],"dryRun":false}')
[[ "$r" == ok:*report.pdf* ]] || fail "trash_files answered $r"
head -c 200000 /dev/urandom >"$HOME/.Trash/old-a.bin"
head -c 4096 /dev/urandom >"$HOME/.Trash/stuck.bin"
/usr/bin/chattr +i "$HOME/.Trash/stuck.bin"
go_screen trash
until_js "document.querySelectorAll('[data-testid=trash-row]').length >= 3" "the Trash does not list the seeded items" 40
tap ".trash-screen .dry-banner [role=switch]"
until_js "document.querySelector('[data-testid=trash-empty-all].danger')" "no real empty offered" 20
tap "[data-testid=trash-empty-all]"
until_js "document.querySelector('.modal .btn.danger')" "no confirmation of the empty" 20
tap ".modal .btn.danger"
until_js "document.querySelector('[data-testid=trash-empty-report][data-outcome=partial]')" "the empty does not read as partial" 40
note=$(js "return document.querySelector('[data-testid=trash-empty-report]').innerText")
case "$note" in *"$HOME/.Trash/stuck.bin"*"(no permission)"*) ;; *) fail "the partial empty does not name what stayed and why: $note" ;; esac
case "$note" in *"ler a Lixeira"*|*"read the Trash"*) fail "a partial empty reads as an unreadable Trash: $note" ;; esac
[ -f "$HOME/.Trash/stuck.bin" ] && [ ! -e "$HOME/.Trash/old-a.bin" ] && [ ! -e "$HOME/.Trash/report.pdf" ] ||
  fail "the Trash is not as the note says: $(ls -A "$HOME/.Trash")"
shot "$shots/nimbra-trash-partial.png"

go_screen history
until_js "[...document.querySelectorAll('[data-testid=history-row]')].length === 2 && [...document.querySelectorAll('[data-testid=history-row] .btn')].every(b => b.disabled)" \
  "history still offers an undo after the Trash was emptied" 40
shot "$shots/nimbra-history-emptied.png"

# Duplicates: two extra copies, one of them immutable, so the move is partly done; the
# notice gives the size that moved, and its undo brings the copy back into the group on
# the screen, with the report of the move gone.
mkdir -p "$HOME/Documents" "$HOME/Downloads" "$HOME/Pictures" "$HOME/Movies"
head -c 1500000 /dev/urandom >"$HOME/Documents/photo.jpg"
cp "$HOME/Documents/photo.jpg" "$HOME/Downloads/photo.jpg"
cp "$HOME/Documents/photo.jpg" "$HOME/Pictures/photo-locked.jpg"
/usr/bin/chattr +i "$HOME/Pictures/photo-locked.jpg"
e2e_extra_cleanup='/usr/bin/chattr -i "$locked" "$HOME/.Trash/stuck.bin" "$HOME/Pictures/photo-locked.jpg" 2>/dev/null'
go_screen duplicates
tap "#dup-scan"
until_js "document.querySelectorAll('.dup-group .list-row').length === 3" "the duplicates are not listed" 60
# Clicked from the page: scrolled into view, a row can sit under the sticky action bar.
for copy in Downloads/photo.jpg Pictures/photo-locked.jpg; do
  js "document.querySelector(\".dup-group .list-row[data-path\$='$copy']\").click(); return true" >/dev/null
done
until_js "document.querySelectorAll('.dup-group .list-row.selected').length === 2" "the two extra copies are not marked" 20
tap "#dup-trash"
until_js "document.querySelector('.modal .btn.danger')" "no confirmation of the duplicates move" 20
tap ".modal .btn.danger"
until_js "document.querySelector('.dup-report [data-testid=removal-report][data-state=partial]')" "the duplicates move does not read as partly done" 40
until_js "document.querySelector('[data-testid=undo-toast]')" "no undo notice after the duplicates move" 40
js "document.querySelector('[data-testid=undo-toast]').dispatchEvent(new MouseEvent('mouseover', {bubbles: true})); return true" >/dev/null
[ ! -e "$HOME/Downloads/photo.jpg" ] && [ -f "$HOME/Pictures/photo-locked.jpg" ] || fail "the copies are not as the report says"
notice=$(js "return document.querySelector('[data-testid=undo-toast]').innerText")
[[ "$notice" =~ [0-9]([.,][0-9])?\ ?MB ]] || fail "the notice gives no size: $notice"
r=$("$call" --system-root "$NIMBRA_TEST_SYSTEM_ROOT" trash_history '{}')
echo "$r" | /usr/bin/jq -e '.sessions[0].source == "files" and .sessions[0].bytes >= 1500000' >/dev/null ||
  fail "the files session does not record its bytes: $r"
shot "$shots/nimbra-duplicates-partial.png"
tap "[data-testid=undo-toast] .btn.primary"
until_js "document.querySelector('[data-testid=undo-toast] .undo-toast-icon.ok')" "the undo of the duplicates move failed" 40
[ -f "$HOME/Downloads/photo.jpg" ] || fail "the copy did not come back"
until_js "!document.querySelector('.dup-report') && document.querySelector(\".dup-group .list-row[data-path\$='Downloads/photo.jpg']\")" \
  "the duplicates screen still shows the undone move" 40
shot "$shots/nimbra-duplicates-undone.png"

echo "clean e2e: ok (screenshots in $shots)"
