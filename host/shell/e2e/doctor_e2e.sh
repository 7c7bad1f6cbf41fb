#!/usr/bin/env bash
# End-to-end check of the diagnostics screen on the real back end: the six checks of this
# machine are listed, the disk check shows the startup volume's used share, and the home
# probes see the temporary home (a Trash that can be listed, no Mail folder).
#   doctor_e2e.sh <nimbra-pro> <nimbra-call>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
app=$(realpath "$1")
shots=${NIMBRA_E2E_SCREENSHOT_DIR:-/tmp}

e2e_enter 400 "$0" "$@"
e2e_prepare
mkdir -p "$HOME/.Trash"
e2e_start_driver
start_app

go_screen doctor
until_js "document.querySelectorAll('.doctor-list li').length === 6" "the six checks are not listed" 30
# The startup volume's used share as the check computes it: 1 - available / total.
read -r blocks avail < <(stat -f -c '%b %a' /)
used=$(( (100 * (blocks - avail) + blocks / 2) / blocks ))
disk=$(js "return document.querySelector('[data-check=disk]').textContent")
[[ "$disk" =~ ([0-9]+)% ]] || fail "no used share in the disk check: $disk"
shown=${BASH_REMATCH[1]}
[ $((shown - used)) -le 1 ] && [ $((used - shown)) -le 1 ] || fail "disk check $shown% against statfs $used%"
[ "$(js "return document.querySelector('[data-check=trash_access] .badge').className.includes('ok')")" = true ] ||
  fail "the Trash probe"
[ "$(js "return document.querySelector('[data-check=full_disk_access] .badge').className.includes('neutral')")" = true ] ||
  fail "the Full Disk Access probe"
shot "$shots/nimbra-doctor.png"
echo "doctor e2e: ok (screenshot $shots/nimbra-doctor.png)"
