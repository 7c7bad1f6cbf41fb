#!/usr/bin/env bash
# The screens that show a tool's reading, against the real back end, with tools that are
# there but cannot be asked: a brew without execute permission, an xcode-select that fails
# (so neither the simulator tool nor the system git can be told apart from missing ones), a
# tmutil that fails (one that runs and lists no snapshot name has answered: none) and a
# docker without execute permission. Each screen names the tool and why, never "not
# installed". Leaves screenshots in /tmp.
#   tools_e2e.sh <path to nimbra-pro> <path to nimbra-call>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
app=$(realpath "$1")
shot=${NIMBRA_E2E_SCREENSHOT_DIR:-/tmp}/nimbra-e2e-tools.png

e2e_need
e2e_enter 300 "$0" "$@"
e2e_prepare

export NIMBRA_TEST_SYSTEM_ROOT="$work/root"
root=$NIMBRA_TEST_SYSTEM_ROOT
mkdir -p "$root/Applications" "$root/opt/homebrew/bin" "$root/usr/bin" "$root/usr/local/bin"
printf '#!/bin/sh\necho "{\\"formulae\\":[],\\"casks\\":[]}"\n' >"$root/opt/homebrew/bin/brew"
chmod 644 "$root/opt/homebrew/bin/brew"
printf '#!/bin/sh\necho "it broke" >&2\nexit 3\n' >"$root/usr/bin/xcode-select"
printf '#!/bin/sh\necho "Error: nothing like a snapshot" >&2\nexit 1\n' >"$root/usr/bin/tmutil"
chmod 755 "$root/usr/bin/xcode-select" "$root/usr/bin/tmutil"
printf '#!/bin/sh\necho 27.3.1\n' >"$root/usr/local/bin/docker"
chmod 644 "$root/usr/local/bin/docker"
# A repository with a linked worktree: git would list it, if git could be found.
mkdir -p "$HOME/Projects/app/.git/worktrees/a"
e2e_start_driver
start_app

# Clean: Docker's rows could not be read, and the screen says why.
go_screen clean
until_js "document.querySelector('[data-testid=clean-tool-failed]')" "no note about Docker's rows" 60
note=$(js "return document.querySelector('[data-testid=clean-tool-failed]').textContent")
[[ "$note" == *docker* && "$note" != *"não está disponível"* ]] || fail "Docker's note: $note"
shot "${shot%.png}-clean.png"

# Developer screen: git could not be looked for; in advanced mode the simulator item names xcode-select.
go_screen dev
until_js "document.querySelector('[data-testid=wt-git-unknown]')" "no note that git could not be looked for" 40
note=$(js "return document.querySelector('[data-testid=wt-git-unknown]').textContent")
[[ "$note" == *xcode-select* ]] || fail "worktree note: $note"
[ "$(js "return document.body.innerText.includes('git não encontrado')")" = false ] || fail "git reads as not installed"
tap ".dev-screen .dev-advanced [role=switch]"
until_js "document.querySelector('.modal .btn.primary')" "no advanced-mode warning"
tap ".modal .btn.primary"
sim=".dev-tools .list-row[data-id=simctl_unavailable] [data-testid=tool-scan-failed]"
until_js "document.querySelector(\"$sim\")" "the simulator item does not say why" 40
note=$(js "return document.querySelector(\"$sim\").textContent")
[[ "$note" == *xcode-select* ]] || fail "simulator item: $note"
brew=".dev-tools .list-row[data-id=brew_cleanup] [data-testid=tool-scan-failed]"
until_js "document.querySelector(\"$brew\")" "the Homebrew item does not say why" 20
shot "${shot%.png}-dev.png"
js "document.querySelector('.dev-tools').scrollIntoView(); return true" >/dev/null
shot "${shot%.png}-dev-tools.png"

# Updates: Homebrew is there and could not run; the check says so.
go_screen uninstall
until_js "document.querySelectorAll('.uninstall-tabs [role=tab]').length === 3" "no tabs"
tap ".uninstall-tabs [role=tab]:nth-child(3)"
until_js "document.querySelector('.uninstall-page .card-actions .btn.primary')" "no check button"
tap ".uninstall-page .card-actions .btn.primary"
until_js "document.querySelector('[data-testid=homebrew-failure]')" "no line about Homebrew" 60
note=$(js "return document.querySelector('[data-testid=homebrew-failure]').textContent")
[[ "$note" == *brew* ]] || fail "Homebrew line: $note"
shot "${shot%.png}-updates.png"

# Disk: the snapshots could not be listed, and why.
go_screen disk
until_js "document.querySelector('.snapshots-card .card-actions .btn')" "no snapshots card" 40
tap ".snapshots-card .card-actions .btn"
until_js "document.querySelector('[data-testid=snapshots-failed]')" "no note about the snapshots" 40
note=$(js "return document.querySelector('[data-testid=snapshots-failed]').textContent")
[[ "$note" == *tmutil* ]] || fail "snapshots note: $note"
shot "${shot%.png}-snapshots.png"
echo "tools e2e: ok (screenshots ${shot%.png}*.png)"
