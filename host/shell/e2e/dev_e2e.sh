#!/usr/bin/env bash
# The developer screen against the real back end: a fixture home with one project whose
# node_modules is moved to the Trash from the screen, after its confirmation; then the
# session is put back through the history commands and the folder returns with its file.
# Leaves a screenshot in /tmp.
#   dev_e2e.sh <path to nimbra-pro> <path to nimbra-call>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
app=$(realpath "$1")
shot=${NIMBRA_E2E_SCREENSHOT_DIR:-/tmp}/nimbra-e2e-dev.png

e2e_need
e2e_enter 240 "$0" "$@"
e2e_prepare
project="$HOME/Projects/shop"
mkdir -p "$project/node_modules/left-pad"
echo '{}' >"$project/package.json"
echo 'module.exports = 1' >"$project/node_modules/left-pad/index.js"
e2e_start_driver
start_app

go_screen dev
until_js "document.querySelector('.dev-screen .list-row[data-path]')" "no build folder listed" 20
[ "$(js "return document.querySelector('.dev-screen .list-row[data-path]').dataset.path")" = "\"$project/node_modules\"" ] ||
  fail "listed $(js "return document.querySelector('.dev-screen .list-row[data-path]').dataset.path")"
tap ".dev-screen .list-row[data-path] input[type=checkbox]"
tap ".dev-screen .dev-actions .btn.danger"
until_js "document.querySelector('.modal .btn.danger')" "no confirmation"
shot "${shot%.png}-confirm.png"
tap ".modal .btn.danger"
until_js "document.querySelector('.dev-done.ok')" "no done note" 20
[ ! -e "$project/node_modules" ] || fail "node_modules still in place"
ls "$HOME/.Trash" | grep -q node_modules || fail "nothing in the Trash"
shot "$shot"

# Undo: the session the move recorded puts the folder back.
history=$(ipc trash_history '{}')
[[ "$history" == ok:* ]] || fail "trash_history answered $history"
id=$(echo "${history#ok:}" | /usr/bin/jq -r '.sessions[0] | select(.source == "projects") | .id')
[ -n "$id" ] || fail "no projects session: ${history#ok:}"
r=$(ipc restore_trash_session "{id: '$id'}")
[[ "$r" == ok:* ]] || fail "restore answered $r"
[ "$(cat "$project/node_modules/left-pad/index.js")" = 'module.exports = 1' ] || fail "folder not back"
echo "dev e2e: ok (screenshot $shot)"
