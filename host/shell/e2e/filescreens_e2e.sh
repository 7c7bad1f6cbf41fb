#!/usr/bin/env bash
# The large-files and duplicates screens against the real back end, in one application
# session: a large file of the temporary home is listed, selected and moved to the Trash;
# three copies of one file are found, the extra copies marked and moved, one copy stays.
# Leaves screenshots in $NIMBRA_E2E_SCREENSHOT_DIR (default /tmp).
#   filescreens_e2e.sh <nimbra-pro> <nimbra-call>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
app=$(realpath "$1")
shots=${NIMBRA_E2E_SCREENSHOT_DIR:-/tmp}

e2e_need /usr/bin/dd
e2e_enter 400 "$0" "$@"
e2e_prepare

mkdir -p "$HOME/Downloads" "$HOME/Documents" "$HOME/Pictures" "$HOME/Desktop"
/usr/bin/dd if=/dev/zero of="$HOME/Downloads/disk-image.iso" bs=1M count=60 status=none
/usr/bin/dd if=/dev/zero of="$HOME/Documents/small.bin" bs=1M count=2 status=none
/usr/bin/dd if=/dev/urandom of="$HOME/Documents/photo.jpg" bs=1K count=300 status=none
cp "$HOME/Documents/photo.jpg" "$HOME/Downloads/photo.jpg"
cp "$HOME/Documents/photo.jpg" "$HOME/Pictures/photo copy.jpg"
home=$(realpath "$HOME")

e2e_start_driver
start_app

# ---- Large files: the screen searches by itself when opened ----
go_screen large
until_js "document.querySelectorAll('.large-list .list-row').length === 1" "large file not listed" 60
r=$(js "return document.querySelector('.large-list .list-row').textContent")
[[ "$r" == *disk-image.iso* ]] || fail "large list shows $r"
tap ".large-list .list-row"
until_js "!document.querySelector('#large-trash').disabled" "nothing selected" 20
shot "$shots/nimbra-large-e2e.png"
tap "#large-trash"
until_js "document.querySelector('.modal .btn.danger')" "no confirmation" 20
tap ".modal .btn.danger"
until_js "document.querySelector('.large-report .note.ok') && !document.querySelector('.large-list .list-row')" \
  "large file still listed" 60
[ ! -e "$HOME/Downloads/disk-image.iso" ] || fail "the large file is still in Downloads"
[ -e "$HOME/.Trash/disk-image.iso" ] || fail "the large file is not in the Trash"

# ---- Duplicates: three copies, the two extra ones go ----
go_screen duplicates
until_js "document.querySelector('#dup-scan')" "duplicates screen not shown" 30
tap "#dup-scan"
until_js "document.querySelectorAll('.dup-group .list-row').length === 3" "copies not found" 60
tap "#dup-mark-extras"
until_js "document.querySelectorAll('.dup-group input:checked').length === 2" "extra copies not marked" 20
r=$(js "return document.querySelector('.dup-group .badge.ok') !== null")
[ "$r" = true ] || fail "no copy shown as kept"
shot "$shots/nimbra-duplicates-e2e.png"
# The undo notice of the first trash sits over the action bar: closed first, as a user would.
js "document.querySelectorAll('[data-testid=undo-toast] button').forEach(b => { if (b.getAttribute('aria-label')) b.click(); }); return true" >/dev/null
until_js "!document.querySelector('[data-testid=undo-toast]')" "undo notice still open" 20
tap "#dup-trash"
until_js "document.querySelector('.modal .btn.danger')" "no confirmation" 20
tap ".modal .btn.danger"
until_js "document.querySelector('.dup-report .note.ok') && document.querySelectorAll('.dup-group').length === 0 && !document.querySelector('#dup-scan').disabled" \
  "copies still listed" 60
left=0
for f in "$HOME/Documents/photo.jpg" "$HOME/Downloads/photo.jpg" "$HOME/Pictures/photo copy.jpg"; do
  [ -e "$f" ] && left=$((left + 1))
done
[ "$left" = 1 ] || fail "$left copies left on disk"
r=$(ipc trash_history '{}')
[[ "$r" == ok:* ]] || fail "trash_history answered $r"
echo "${r#ok:}" | /usr/bin/jq -e '[.sessions[]? | select(.source == "files")] | length == 2' >/dev/null ||
  fail "history: ${r#ok:}"
shot "$shots/nimbra-duplicates-e2e-after.png"
echo "filescreens_e2e: ok"
