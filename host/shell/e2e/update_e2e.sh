#!/usr/bin/env bash
# End-to-end check of the self-update through the real application: an HTTPS server on
# 127.0.0.1 with the test authority offers 0.3.0; the window's automatic check opens the
# update dialog; a first install of an archive signed with another key fails and the dialog
# shows why; the interface checks again, and the retry replaces a stand-in installed bundle
# and restarts into its new program (a script that leaves a mark). Test build only: the
# endpoint, authority, key and bundle come from NIMBRA_TEST_UPDATE_* variables.
#   update_e2e.sh <nimbra-pro> <update-test-server> <fixture folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
app=$(realpath "$1")
server_bin=$(realpath "$2")
fixtures=$(realpath "$3")
shots=${NIMBRA_E2E_SCREENSHOT_DIR:-/tmp}

e2e_need /usr/bin/minisign /usr/bin/tar /usr/bin/base64
e2e_enter 150 "$0" "$@"
e2e_prepare
mkdir -p "$work/www/updates" "$work/www/downloads"
server_pid=
e2e_extra_cleanup='[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null'

# The installed stand-in and the new version's bundle, whose program marks the restart.
bundle="$work/Applications/Nimbra Pro.app"
mkdir -p "$bundle/Contents/MacOS" "$work/new/Nimbra Pro.app/Contents/MacOS"
echo "old program" >"$bundle/Contents/MacOS/nimbra-pro"
echo "only in 0.2.2" >"$bundle/Contents/old-only.txt"
cat >"$work/new/Nimbra Pro.app/Contents/MacOS/nimbra-pro" <<'SCRIPT'
#!/bin/sh
echo "restarted as $0" >"$HOME/restarted"
SCRIPT
chmod 755 "$work/new/Nimbra Pro.app/Contents/MacOS/nimbra-pro"
/usr/bin/tar -C "$work/new" -czf "$work/www/downloads/good.tar.gz" "Nimbra Pro.app"
cp "$work/www/downloads/good.tar.gz" "$work/www/downloads/other-key.tar.gz"
sign() {  # archive key
  /usr/bin/minisign -S -s "$fixtures/$2.key" -m "$1" -x "$1.minisig" -t "Nimbra Pro 0.3.0" </dev/null >/dev/null
  /usr/bin/base64 -w0 "$1.minisig"
}
good_sig=$(sign "$work/www/downloads/good.tar.gz" test)
other_sig=$(sign "$work/www/downloads/other-key.tar.gz" other)

"$server_bin" "$fixtures/server.pem" "$fixtures/server.key" "$work/www" "$work/port" 140 &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
[ -s "$work/port" ] || fail "the test server did not start"
origin="https://127.0.0.1:$(cat "$work/port")"

publish() {  # archive-name signature
  /usr/bin/jq -n --arg url "$origin/downloads/$1" --arg sig "$2" \
    '{version: "0.3.0", notes: "Correções e melhorias.\nLimpeza mais rápida.", pub_date: "2026-12-01T10:00:00Z",
      platforms: {"linux-x86_64": {url: $url, signature: $sig}, "darwin-aarch64": {url: $url, signature: $sig}}}' \
    >"$work/www/updates/latest.json.tmp"
  mv "$work/www/updates/latest.json.tmp" "$work/www/updates/latest.json"
}
publish other-key.tar.gz "$other_sig"

export NIMBRA_TEST_UPDATE_ENDPOINT="$origin/updates/latest.json"
export NIMBRA_TEST_UPDATE_CA="$fixtures/ca.pem"
export NIMBRA_TEST_UPDATE_KEY=$(/usr/bin/base64 -w0 "$fixtures/test.pub")
export NIMBRA_TEST_UPDATE_BUNDLE="$bundle"

e2e_start_driver
start_app
wait_for() {  # script returning true, seconds, what
  for _ in $(seq $(($2 * 10))); do
    [ "$(js "$1")" = true ] && return 0
    sleep 0.1
  done
  fail "$3"
}
dialog_text='return (document.querySelector("[role=alertdialog]") || {}).textContent || ""'

# The automatic check, 4 s after start, opens the dialog with both versions and the notes.
wait_for 'return !!document.querySelector("[role=alertdialog]")' 30 "no update dialog"
text=$(js "$dialog_text")
[[ "$text" == *0.3.0*0.2.2* ]] || fail "dialog text: $text"
[[ "$text" == *"Limpeza mais rápida."* ]] || fail "no notes in the dialog: $text"
shot "$shots/nimbra-update-dialog.png"

# The offered archive is signed with another key: the install fails and says so; meanwhile
# the server offers the rightly signed one, which the interface's new check finds.
publish good.tar.gz "$good_sig"
js 'document.querySelector(".update-modal .btn.primary").click(); return true' >/dev/null
wait_for 'return !!document.querySelector("[role=alertdialog] [role=alert]")' 30 "no install error shown"
error=$(js 'return document.querySelector("[role=alertdialog] [role=alert]").textContent')
[[ "$error" == *"the update was signed with key"* ]] || fail "install error: $error"
[ "$(cat "$bundle/Contents/MacOS/nimbra-pro")" = "old program" ] || fail "the bundle changed after a refused update"
[ ! -e "$HOME/restarted" ] || fail "restarted after a refused update"
wait_for 'return !document.querySelector(".update-modal .btn.primary").disabled' 30 "no retry offered"
shot "$shots/nimbra-update-error.png"

# The retry installs and restarts: the process becomes the new bundle's program.
js 'document.querySelector(".update-modal .btn.primary").click(); return true' >/dev/null
for _ in $(seq 300); do [ -s "$HOME/restarted" ] && break; sleep 0.1; done
[ -s "$HOME/restarted" ] || fail "no restart into the new version"
grep -q "restarted as $bundle/Contents/MacOS/nimbra-pro" "$HOME/restarted" || fail "restart mark: $(cat "$HOME/restarted")"
[ ! -e "$bundle/Contents/old-only.txt" ] || fail "the old bundle's files are still there"
[ "$(ls -A "$work/Applications")" = "Nimbra Pro.app" ] || fail "left beside the bundle: $(ls -A "$work/Applications")"

echo "update e2e: ok (screenshots $shots/nimbra-update-dialog.png, $shots/nimbra-update-error.png)"
