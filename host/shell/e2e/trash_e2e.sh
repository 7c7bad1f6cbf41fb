#!/usr/bin/env bash
# The Trash and History screens against the real back end. Two files go to the Trash, then
# the folder one of them came from is swapped for a link to a folder outside: the Trash
# screen still says where that item came from but offers no Put Back for it (a restore
# would refuse it), History offers no Undo for it, and nothing reaches the outside folder;
# the other item is put back from its row. Last, a damaged history file is said to be
# unreadable on History in both languages, and is left as it is. Leaves screenshots in /tmp.
#   trash_e2e.sh <path to nimbra-pro> <path to nimbra-call>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
app=$(realpath "$1")
call=$(realpath "$2")
shots=${NIMBRA_E2E_SCREENSHOT_DIR:-/tmp}

e2e_need
e2e_enter 400 "$0" "$@"
e2e_prepare

export NIMBRA_TEST_SYSTEM_ROOT="$work/root"
mkdir -p "$NIMBRA_TEST_SYSTEM_ROOT/Applications" "$HOME/.Trash" "$HOME/Documents" "$HOME/Projects" "$work/outside"
head -c 300000 /dev/urandom >"$HOME/Documents/report.pdf"
head -c 200000 /dev/urandom >"$HOME/Projects/notes.txt"
history_file="$HOME/Library/Application Support/Nimbra Pro/trash-history.json"
nimbra_call() { "$call" --system-root "$NIMBRA_TEST_SYSTEM_ROOT" "$@"; }

e2e_start_driver
start_app
in_language() {  # locale: the page again in that language
  js "localStorage.setItem('locale', '$1'); location.reload(); return true" >/dev/null
  wait_loaded
  until_js "document.documentElement.lang === '$1'" "the page in $1" 30
}
in_language pt-BR

r=$(ipc trash_files '{"paths":["~/Documents/report.pdf","~/Projects/notes.txt"],"dryRun":false}')
[[ "$r" == ok:*report.pdf*notes.txt* ]] || fail "trash_files answered $r"
# The way back to the report's folder now leads outside the home folder.
mv "$HOME/Documents" "$HOME/Documents.old"
ln -s "$work/outside" "$HOME/Documents"

go_screen trash
row() {  # name -> the JS expression of its row
  echo "[...document.querySelectorAll('[data-testid=trash-row]')].find(r => r.querySelector('.trash-name').textContent === '$1')"
}
until_js "$(row report.pdf) && $(row notes.txt)" "the Trash does not list the two items" 40
until_js "$(row report.pdf).querySelector('[data-testid=trash-not-restorable]')" "the report is not marked as not restorable" 20
report_row=$(js "const r = $(row report.pdf); return [r.innerText, r.querySelectorAll('.trash-actions .btn').length]")
[[ "$report_row" == *"veio de "*"/Documents"*"não dá para devolver por aqui"*",0]" ]] ||
  fail "the report's row still offers Put Back or lost its origin: $report_row"
[ "$(js "return $(row notes.txt).querySelectorAll('.trash-actions .btn').length === 1 && !$(row notes.txt).querySelector('[data-testid=trash-not-restorable]')")" = true ] ||
  fail "the notes lost their Put Back"
echo "$(nimbra_call scan_trash_bin '{}')" | /usr/bin/jq -e '[.items[] | {(.name): .restorable}] | add == {"report.pdf": false, "notes.txt": true}' >/dev/null ||
  fail "the listing's restorable: $(nimbra_call scan_trash_bin '{}')"
shot "$shots/nimbra-trash-not-restorable.png"

# Put Back on the row that offers it; a restore asked for the other one directly refuses it.
js "$(row notes.txt).querySelector('.trash-actions .btn').click(); return true" >/dev/null
until_js "document.querySelector('[data-testid=trash-restore-report].ok')" "the notes did not come back" 40
[ -f "$HOME/Projects/notes.txt" ] || fail "notes.txt is not back in place"
r=$(ipc restore_trash_items "{\"paths\":[\"$HOME/.Trash/report.pdf\"]}")
[[ "$r" == ok:*'"restored":[]'* ]] || fail "a restore through the link was not refused: $r"
[ -z "$(ls -A "$work/outside")" ] || fail "something reached the outside folder: $(ls -A "$work/outside")"
[ -f "$HOME/.Trash/report.pdf" ] || fail "the report left the Trash"

go_screen history
until_js "document.querySelector('[data-testid=history-row]')" "History lists nothing" 40
until_js "document.querySelector('[data-testid=history-row] .btn').disabled" "History still offers an Undo that a restore would refuse" 20
# The report is in the Trash, and cannot go back: History says why, not "nothing to undo".
echo "$(nimbra_call trash_history '{}')" |
  /usr/bin/jq -e '.unreadable == false and ([.sessions[0].entries[] | [.in_trash, .restorable]] == [[true, false], [false, false]])' >/dev/null ||
  fail "the history answer: $(nimbra_call trash_history '{}')"
until_js "document.querySelector('[data-testid=history-cannot-go-back]')" "History does not say why the report cannot go back" 20
shot "$shots/nimbra-history-link-on-the-way.png"

# A damaged history: said so in both languages, never an empty history, and kept as it is.
printf '{"sessions": [{"id": "1", "ts": 1, "sou' >"$history_file"
echo "$(nimbra_call trash_history '{}')" | /usr/bin/jq -e '.unreadable == true and .sessions == []' >/dev/null ||
  fail "the damaged history's answer: $(nimbra_call trash_history '{}')"
for lang in pt-BR en; do
  in_language "$lang"
  go_screen history
  case $lang in
    pt-BR) said="O histórico salvo não pôde ser lido" empty="Nada por aqui ainda" ;;
    en) said="The saved history couldn't be read" empty="Nothing here yet" ;;
  esac
  until_js "document.documentElement.lang === '$lang' && document.querySelector('[data-testid=history-unreadable]') &&
    document.querySelector('[data-testid=history-unreadable]').textContent.includes(\"$said\")" "History in $lang does not say it could not be read" 40
  [ "$(js "return !document.querySelector('[data-testid=history-empty]') && !document.body.innerText.includes('$empty')")" = true ] ||
    fail "History in $lang reads as an empty history"
  sleep 1  # the screen fades in
  shot "$shots/nimbra-history-unreadable-$lang.png"
done
[ "$(cat "$history_file")" = '{"sessions": [{"id": "1", "ts": 1, "sou' ] || fail "the damaged history was changed"

echo "trash e2e: ok (screenshots in $shots)"
