#!/usr/bin/env bash
# End-to-end check of an opener that fails, on the real back end: the Trash screen's
# "Show in Finder" button of an item runs the stand-in opener (through the test build's
# system root), which prints on its outputs and exits with status 3. The screen names the
# opener and its failure in the page's language, with the engine's words on hover; once the
# opener succeeds, nothing is shown.
#   openers_e2e.sh <path to nimbra-pro> <path to nimbra-call>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
app=$(realpath "$1")
shots=${NIMBRA_E2E_SCREENSHOT_DIR:-/tmp}

e2e_need
e2e_enter 400 "$0" "$@"
e2e_prepare

export NIMBRA_TEST_SYSTEM_ROOT="$work/sys"
opener="$NIMBRA_TEST_SYSTEM_ROOT/usr/bin/xdg-open"
mkdir -p "$(dirname "$opener")" "$HOME/.Trash"
echo "kept" >"$HOME/.Trash/report.txt"
answer_with() {  # exit status of the stand-in opener
  cat >"$opener" <<SCRIPT
#!/bin/sh
echo "\$@" >> "$work/opened"
echo "opener noise on stdout"
echo "no method available for opening" >&2
exit $1
SCRIPT
  chmod 755 "$opener"
}
answer_with 3

e2e_start_driver
start_app

in_language() {  # locale: the page again in that language, on the Trash screen
  js "localStorage.setItem('locale', '$1'); location.reload(); return true" >/dev/null
  wait_loaded
  until_js "document.documentElement.lang === '$1'" "the page is not in $1" 30
  go_screen trash
  until_js "document.querySelector('button.icon-btn[aria-label\$=\": report.txt\"]')" "the Trash item is not listed" 30
}

reveal_and_expect() {  # text the error note must hold
  tap 'button.icon-btn[aria-label$=": report.txt"]'
  until_js "[...document.querySelectorAll('.note.error')].some(n => n.textContent.includes('$1'))" \
    "no error note saying \"$1\"" 30
  local title
  title=$(js "return [...document.querySelectorAll('.note.error')].find(n => n.textContent.includes('$1')).title")
  [[ "$title" == *"xdg-open: exit status: 3 (no method available for opening)"* ]] ||
    fail "the note's hover is not the engine's words: $title"
}

in_language pt-BR
reveal_and_expect "xdg-open informou uma falha"
shot "$shots/nimbra-opener-failed-pt.png"
in_language en
reveal_and_expect "xdg-open reported a failure"
shot "$shots/nimbra-opener-failed-en.png"
[ "$(grep -c "$HOME/.Trash" "$work/opened")" = 2 ] || fail "the opener was not asked for the Trash folder twice"

answer_with 0
in_language en
tap 'button.icon-btn[aria-label$=": report.txt"]'
for _ in $(seq 100); do [ "$(grep -c . "$work/opened")" = 3 ] && break; sleep 0.1; done
[ "$(grep -c . "$work/opened")" = 3 ] || fail "the opener was not asked a third time"
sleep 1
[ "$(js "return document.querySelectorAll('.note.error').length")" = 0 ] || fail "an opener that succeeded shows an error"
echo "openers e2e: ok (screenshots $shots/nimbra-opener-failed-pt.png, $shots/nimbra-opener-failed-en.png)"
