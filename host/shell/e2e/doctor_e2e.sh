#!/usr/bin/env bash
# End-to-end check of the diagnostics screen on the real back end: the six checks of this
# machine are listed, the disk check shows the startup volume's used share, and the home
# probes see the temporary home (a Trash that can be listed, no Mail folder). Then, in
# both languages, every screen whose first reading fails says so instead of waiting.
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

# ---- A first reading that fails, on each screen that waits for one ----
# The test build answers these commands with the engine's record of a read error of no
# known kind (EIO, as a failing disk gives): each screen ends its wait, says what failed
# in the language shown and keeps the system's own words for the hover.
wd DELETE "$s" >/dev/null 2>&1 || true
s=
kill "$driver_pid" 2>/dev/null || true
driver_pid=
export NIMBRA_TEST_FAILING_COMMANDS="volume_space,run_doctor,optimize_status,system_status,list_apps,scan_projects,scan_trash_bin,trash_history"
e2e_start_driver
start_app
failed_screen() {  # screen id, what failed, the reason, hover, locale
  local at="[data-screen=$1] [data-testid=load-failed]"
  go_screen "$1"
  until_js "document.querySelector('$at')" "$1 in $5: the failed reading is not said" 30
  says "$at" "$2: $3" "$1 in $5"
  [ "$(title_of "$at")" = "$4" ] || fail "$1 in $5: the hover is \"$(title_of "$at")\""
  # Nothing around the failure still waits: no spinner, no placeholder.
  [ "$(js "const place = document.querySelector('$at').closest('.card') ?? document.querySelector('[data-screen=$1]');
    return place.querySelectorAll('.spinner, .skeleton').length")" = 0 ] || fail "$1 in $5: still waiting beside the failure"
}
# Screens that say a failure in their note: it names the reading too, once.
noted_screen() {  # screen id, what failed, the reason, hover, locale
  local at="[data-screen=$1] .note.error[role=alert]"
  go_screen "$1"
  until_js "document.querySelector('$at')" "$1 in $5: the failed reading is not said" 30
  says "$at" "$2: $3" "$1 in $5"
  [ "$(title_of "$at")" = "$4" ] || fail "$1 in $5: the hover is \"$(title_of "$at")\""
  [ "$(js "return [...document.querySelectorAll('[data-screen=$1] [role=alert]')].length")" = 1 ] ||
    fail "$1 in $5: the failure is said more than once"
}
page_in_language pt-BR
reason="Erro de leitura/gravação: o sistema recusou"
hover="Detalhes: Input/output error (os error 5)"
failed_screen dashboard "Não foi possível ler os números do disco" "$reason" "$hover" pt-BR
[ "$(js "return Boolean(document.querySelector('[data-screen=dashboard] .live-dot.failed'))")" = true ] ||
  fail "the disk is still shown as live"
shot "$shots/nimbra-failed-home-pt-BR.png"
failed_screen dev "Não foi possível procurar pastas de build" "$reason" "$hover" pt-BR
[ "$(js "return document.querySelector('[data-screen=dev]').textContent.includes('Procurando pastas de build')")" = false ] ||
  fail "the projects screen still says it is searching"
failed_screen uninstall "Não foi possível ler os apps instalados" "$reason" "$hover" pt-BR
failed_screen optimize "Não foi possível ler as tarefas de manutenção" "$reason" "$hover" pt-BR
failed_screen doctor "Não foi possível fazer as verificações" "$reason" "$hover" pt-BR
failed_screen status "Não foi possível ler o estado do Mac" "$reason" "$hover" pt-BR
shot "$shots/nimbra-failed-status-pt-BR.png"
noted_screen trash "Não foi possível ler a Lixeira" "$reason" "$hover" pt-BR
shot "$shots/nimbra-failed-trash-pt-BR.png"
noted_screen history "Não foi possível ler o histórico" "$reason" "$hover" pt-BR
page_in_language en
reason="Read/write error: the system refused"
hover="Details: Input/output error (os error 5)"
failed_screen dashboard "Could not read the disk's figures" "$reason" "$hover" en
shot "$shots/nimbra-failed-home-en.png"
failed_screen dev "Could not search for build folders" "$reason" "$hover" en
failed_screen uninstall "Could not read the installed apps" "$reason" "$hover" en
failed_screen optimize "Could not read the maintenance tasks" "$reason" "$hover" en
failed_screen doctor "The health checks could not run" "$reason" "$hover" en
failed_screen status "Could not read the Mac's status" "$reason" "$hover" en
shot "$shots/nimbra-failed-status-en.png"
noted_screen trash "Could not read the Trash" "$reason" "$hover" en
noted_screen history "Could not read the history" "$reason" "$hover" en
shot "$shots/nimbra-failed-history-en.png"
echo "doctor e2e: ok (screenshots $shots/nimbra-doctor.png, $shots/nimbra-failed-*.png)"
