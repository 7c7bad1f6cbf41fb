#!/usr/bin/env bash
# End-to-end check of the startup screen on the real back end: two launch agents in the
# temporary home, one switched off through the screen, its file checked, then on again.
#   startup_e2e.sh <path to nimbra-pro> <path to nimbra-call>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
app=$(realpath "$1")
shot=${NIMBRA_E2E_SCREENSHOT_DIR:-/tmp}/nimbra-e2e-startup.png

e2e_need
e2e_enter 400 "$0" "$@"
e2e_prepare

agents="$HOME/Library/LaunchAgents"
mkdir -p "$agents"
for label in com.example.sync com.example.helper; do
  cat >"$agents/$label.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>Label</key>
	<string>$label</string>
	<key>RunAtLoad</key>
	<true/>
</dict>
</plist>
PLIST
done
cp "$agents/com.example.sync.plist" "$work/original.plist"

e2e_start_driver
start_app
go_screen startup
# The row's own switch: its other button is the assistant's "What is this?" link.
row="[data-testid=\"startup-launch_agent_com.example.sync\"]"
switch="$row > button"
until_js "document.querySelector('$switch')" "the agent is not listed" 40
# The button names the action in the page's language: "off" at first, something else once off.
label() { js "return document.querySelector('$switch').textContent.trim()"; }
on_label=$(label)

tap "$switch"
until_js "document.querySelector('$switch').textContent.trim() !== $on_label && !document.querySelector('$switch').disabled" \
  "the switch did not answer" 20
grep -q "<key>Disabled</key>" "$agents/com.example.sync.plist" || fail "no Disabled entry written"
r=$(tr -d '\n\t' <"$agents/com.example.sync.plist")
[[ "$r" == *"<true/><key>Disabled</key><true/></dict>"* ]] || fail "entry not before the closing dict: $r"
[ "$(sed 's/helper/sync/' "$agents/com.example.helper.plist")" = "$(cat "$work/original.plist")" ] || fail "other agent changed"
shot "$shot"

tap "$switch"
until_js "document.querySelector('$switch').textContent.trim() === $on_label" "switching on did not answer" 20
grep -q "Disabled" "$agents/com.example.sync.plist" && fail "Disabled entry left after switching on"
ls -a "$agents" | grep -q nimbra && fail "temporary file left in the folder"

echo "startup e2e: ok (screenshot $shot)"
