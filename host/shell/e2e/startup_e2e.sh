#!/usr/bin/env bash
# End-to-end check of the startup screen on the real back end: two launch agents in the
# temporary home, one switched off through the screen, its file checked, then on again;
# beside them an agent stored as a binary property list and a link that leads nowhere, both
# listed (the second as not read), in both languages; then a link where "Open at login"
# writes its file, refused by name in both languages with nothing written through it; then
# a file where the LaunchAgents folder should be, on the startup screen and for "Open at
# login", in both languages; then a state of "Open at login" that cannot be read.
#   startup_e2e.sh <path to nimbra-pro> <path to nimbra-call>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
app=$(realpath "$1")
shot=${NIMBRA_E2E_SCREENSHOT_DIR:-/tmp}/nimbra-e2e-startup.png

e2e_need /usr/bin/python3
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
# An agent as macOS often stores one, a binary property list, switched off; and a link to
# an agent on a disk that is not connected.
/usr/bin/python3 -c 'import plistlib, sys
with open(sys.argv[1], "wb") as f:
    plistlib.dump({"Label": "com.example.binary", "RunAtLoad": True, "Disabled": True}, f, fmt=plistlib.FMT_BINARY)' \
  "$agents/com.example.binary.plist"
ln -s /Volumes/Unplugged/com.example.away.plist "$agents/com.example.away.plist"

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

# ---- Every agent there is a row: the binary one, the link that leads nowhere ----
for lang in pt-BR en; do
  if [ "$lang" = en ]; then count="Launch agents (4)"; unread="Not read"; off="Turn on"
  else count="Agentes de inicialização (4)"; unread="Não lido"; off="Ligar"; fi
  page_in_language "$lang"
  go_screen startup
  until_js "document.querySelector('[data-testid=\"startup-launch_agent_com.example.away\"]')" "the link that leads nowhere is not listed ($lang)" 40
  says ".startup-page" "$count" "the count of agents ($lang)"
  says "[data-testid=\"startup-launch_agent_com.example.away\"]" "$unread" "the agent not read ($lang)"
  says "[data-testid=\"startup-launch_agent_com.example.binary\"] > button" "$off" "the binary agent, switched off ($lang)"
  shot "${shot%.png}-binary-dangling-$lang.png"
done

# ---- A link where "Open at login" writes its file ----
# Refused by name, in each language: the file it leads to, outside the home, keeps its
# words, and the switch stays off.
echo "the user's own words" >"$work/outside.txt"
ln -s "$work/outside.txt" "$agents/Nimbra Pro.plist"
for lang in pt-BR en; do
  if [ "$lang" = en ]; then words="is a link to another file: Nimbra does not write through it"; error="Couldn't change it"
  else words="é um link para outro arquivo: o Nimbra não escreve através dele"; error="Não deu para mudar"; fi
  page_in_language "$lang"
  go_screen settings
  login="[data-e2e=login] [role=switch]"
  until_js "(() => { const row = [...document.querySelectorAll('.toggle-row')].find((r) => /Open at login|Abrir ao iniciar/.test(r.textContent)); if (row) row.dataset.e2e = 'login'; return row && !row.querySelector('[role=switch]').disabled; })()" \
    "no usable open-at-login switch beside a link ($lang)" 20
  [ "$(js "return document.querySelector('$login').getAttribute('aria-checked')")" = '"false"' ] || fail "a link reads as our login item ($lang)"
  tap "$login"
  note="[data-screen=settings] .note.error"
  until_js "document.querySelector('$note')" "no refusal of the link ($lang)" 20
  says "$note" "$error" "open at login beside a link ($lang)"
  says "$note" "$words" "open at login beside a link ($lang)"
  [ "$(js "return document.querySelector('$login').getAttribute('aria-checked')")" = '"false"' ] || fail "open at login reads on through a link ($lang)"
  js "document.querySelector('$note').scrollIntoView({block: 'center'}); return true" >/dev/null
  sleep 0.3
  shot "${shot%.png}-login-link-$lang.png"
done
[ "$(cat "$work/outside.txt")" = "the user's own words" ] || fail "the file the link leads to was written: $(cat "$work/outside.txt")"
[ -L "$agents/Nimbra Pro.plist" ] || fail "the link was replaced"
rm -f "$agents/Nimbra Pro.plist" "$agents/com.example.away.plist" "$agents/com.example.binary.plist"

# ---- A file where ~/Library/LaunchAgents should be ----
# The startup screen stops waiting and says what is wrong (never that the folder is gone),
# and turning "Open at login" on says why it cannot, in each language; the system's own
# words only on hover.
mv "$agents" "$work/agents"
echo "not a folder" >"$agents"
for lang in pt-BR en; do
  if [ "$lang" = en ]; then
    words="part of its path is not a folder"; error="Couldn't change it: $words"; details="Details: Not a directory (os error 20)"
    gone="no longer there"; waiting="Reading startup items"
  else
    words="parte do caminho não é uma pasta"; error="Não deu para mudar: $words"; details="Detalhes: Not a directory (os error 20)"
    gone="não existe mais"; waiting="Lendo os itens de inicialização"
  fi
  page_in_language "$lang"
  go_screen startup
  until_js "document.querySelector('.startup-page .note.error')" "no failure on the startup screen ($lang)" 20
  says ".startup-page .note.error" "$words" "startup screen ($lang)"
  says_not ".startup-page .note.error" "$gone" "startup screen ($lang)"
  says_not ".startup-page .note.error" "os error" "startup screen ($lang)"
  [[ "$(title_of ".startup-page .note.error")" == *"Not a directory (os error 20)"* ]] ||
    fail "the system's words are not on hover ($lang): $(title_of ".startup-page .note.error")"
  sleep 1
  says_not ".startup-page" "$waiting" "the startup screen still waits ($lang)"
  [ "$(js "return Boolean(document.querySelector('.startup-page .spinner'))")" = false ] || fail "a spinner after the failure ($lang)"
  shot "${shot%.png}-not-a-folder-$lang.png"

  go_screen settings
  login="[data-e2e=login] [role=switch]"
  until_js "(() => { const row = [...document.querySelectorAll('.toggle-row')].find((r) => /Open at login|Abrir ao iniciar/.test(r.textContent)); if (row) row.dataset.e2e = 'login'; return row && !row.querySelector('[role=switch]').disabled; })()" \
    "no usable open-at-login switch ($lang)" 20
  tap "$login"
  until_js "document.querySelector('.settings-page .note.error, [data-screen=settings] .note.error')" "no failure of open at login ($lang)" 20
  note="[data-screen=settings] .note.error"
  says "$note" "$error" "open at login ($lang)"
  says_not "$note" "os error" "open at login ($lang)"
  [ "$(title_of "$note")" = "$details" ] || fail "open at login's hover ($lang): $(title_of "$note")"
  [ "$(js "return document.querySelector('$login').getAttribute('aria-checked')")" = '"false"' ] || fail "open at login reads on ($lang)"
  js "document.querySelector('$note').scrollIntoView({block: 'center'}); return true" >/dev/null
  sleep 0.3
  shot "${shot%.png}-login-$lang.png"
done
[ -f "$agents" ] && [ "$(cat "$agents")" = "not a folder" ] || fail "the file in the folder's place changed"

# A state that cannot be read (a link that leads back to itself where the folder should
# be) is no "off": the card says so in each language and keeps the switch still; once the
# folder is back, asking again reads it.
rm -f "$agents"
ln -s "$agents" "$agents"
unread="[data-testid=login-unread]"
for lang in pt-BR en; do
  if [ "$lang" = en ]; then words="Couldn't read whether Nimbra opens at login"; else words="Não deu para ler se o Nimbra abre ao iniciar o Mac"; fi
  page_in_language "$lang"
  go_screen settings
  until_js "document.querySelector('$unread')" "no word that open at login could not be read ($lang)" 20
  says "$unread" "$words" "open at login not read ($lang)"
  [ "$(js "return [...document.querySelectorAll('.toggle-row')].find((r) => /Open at login|Abrir ao iniciar/.test(r.textContent)).querySelector('[role=switch]').disabled")" = true ] ||
    fail "the switch of a state not read is usable ($lang)"
  js "document.querySelector('$unread').scrollIntoView({block: 'center'}); return true" >/dev/null
  sleep 0.3
  shot "${shot%.png}-login-unread-$lang.png"
done
rm -f "$agents"
mkdir -p "$agents"
tap "$unread .link-btn"
until_js "!document.querySelector('$unread') && ![...document.querySelectorAll('.toggle-row')].find((r) => /Open at login/.test(r.textContent)).querySelector('[role=switch]').disabled" \
  "asking again did not read the state" 20

echo "startup e2e: ok (screenshot $shot)"
