#!/usr/bin/env bash
# End-to-end check of the optimize screen on the real back end: a broken launch agent and a
# stale saved state in the temporary home are offered, a run after confirming moves both to
# the Trash and records one "optimize" session, and they are no longer offered.
#   optimize_e2e.sh <nimbra-pro> <nimbra-call>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
app=$(realpath "$1")
shots=${NIMBRA_E2E_SCREENSHOT_DIR:-/tmp}

e2e_enter 400 "$0" "$@"
e2e_prepare
mkdir -p "$HOME/.Trash" "$HOME/Library/LaunchAgents" "$HOME/Library/Saved Application State/com.old.app.savedState"
cat >"$HOME/Library/LaunchAgents/com.gone.updater.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>Label</key><string>com.gone.updater</string>
<key>ProgramArguments</key><array><string>/Applications/Gone.app/Contents/MacOS/updater</string></array></dict></plist>
PLIST
touch -d '2020-01-01' "$HOME/Library/Saved Application State/com.old.app.savedState"
e2e_start_driver
start_app

go_screen optimize
until_js "document.querySelector('[data-task=broken_agents] details') && document.querySelector('[data-task=saved_state] details')" \
  "the agent and the saved state are not offered" 90
# The explanation opens from the item explanations without ticking the task.
tap '[data-task="broken_agents"] .link-btn'
until_js "document.querySelector('[data-task=broken_agents] .explain-panel')" "no explanation of the task" 10
[ "$(js "return document.querySelector('[data-task=broken_agents]').classList.contains('selected')")" = false ] ||
  fail "opening the explanation ticked the task"
tap '[data-task="broken_agents"] .link-btn'
tap '[data-task="broken_agents"] strong'
tap '[data-task="saved_state"] strong'
tap '.optimize-page .card .btn.primary'
until_js "document.querySelector('[role=alertdialog]')" "no confirmation" 5
js "document.querySelector('[role=alertdialog] .btn.primary').click(); return true" >/dev/null
until_js "document.querySelector('.optimize-done')" "no run note" 30
[ -e "$HOME/.Trash/com.gone.updater.plist" ] || fail "the agent is not in the Trash"
[ -e "$HOME/.Trash/com.old.app.savedState" ] || fail "the saved state is not in the Trash"
[ ! -e "$HOME/Library/LaunchAgents/com.gone.updater.plist" ] || fail "the agent is still there"
history="$HOME/Library/Application Support/Nimbra Pro/trash-history.json"
[ -f "$history" ] && /usr/bin/jq -e '[.. | objects | select(.source? == "optimize")] | length == 1' "$history" >/dev/null ||
  fail "no optimize session in the history: $(cat "$history" 2>/dev/null)"
until_js "!document.querySelector('[data-task=broken_agents] details')" "the moved agent is still offered" 30
shot "$shots/nimbra-optimize.png"
echo "optimize e2e: ok (screenshot $shots/nimbra-optimize.png)"
