#!/usr/bin/env bash
# End-to-end check of the status screen on the real back end: this machine's host name, its
# processes and its disks appear, the charts move from one poll to the next, and a busy
# process the check starts is quit from its row.
#   status_e2e.sh <nimbra-pro> <nimbra-call>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
app=$(realpath "$1")
shots=${NIMBRA_E2E_SCREENSHOT_DIR:-/tmp}

e2e_enter 400 "$0" "$@"
e2e_prepare
e2e_start_driver
start_app

# A process of ours with a name of its own, busy enough to be among the 80 listed ones.
cp /bin/bash "$work/nimbra-e2e-busy"
"$work/nimbra-e2e-busy" -c 'while :; do :; done' &
sleeper=$!
e2e_extra_cleanup='kill "$sleeper" 2>/dev/null'

go_screen status
host=$(cat /proc/sys/kernel/hostname)
until_js "document.querySelector('.status-page .page-head') && document.querySelector('.status-page .page-head').textContent.includes('$host')" \
  "host name $host not in the header" 30
until_js "document.querySelectorAll('.proc-table tbody tr').length > 3" "no process rows" 30
until_js "[...document.querySelectorAll('.volume-entry')].some(e => e.textContent.includes(' · '))" "no disk listed" 10
# From the second poll on the charts have two points.
until_js "document.querySelectorAll('.status-page polyline').length > 0" "the charts never moved" 30
first=$(js "return document.querySelector('.status-page polyline').getAttribute('points')")
until_js "document.querySelector('.status-page polyline').getAttribute('points') !== $first" "the figures do not move" 20

# Our own process can be quit from its row, after confirming.
row="[...document.querySelectorAll('.proc-table tbody tr')].find(r => r.querySelector('.proc-name').textContent === 'nimbra-e2e-busy')"
until_js "$row" "the started process is not listed" 30
js "$row.querySelector('td.num .btn').click(); return true" >/dev/null
until_js "document.querySelector('[role=alertdialog]')" "no confirmation" 5
shot "$shots/nimbra-status-quit.png"
js "document.querySelector('[role=alertdialog] .btn.danger').click(); return true" >/dev/null
until_js "document.querySelector('.quit-note.ok')" "no quit note" 10
for _ in $(seq 50); do kill -0 "$sleeper" 2>/dev/null || break; sleep 0.1; done
kill -0 "$sleeper" 2>/dev/null && fail "the process still runs"
wait "$sleeper" 2>/dev/null || true
shot "$shots/nimbra-status.png"

# Each reading the back end could not make on this machine (a thermal state where the
# processors tell no speed limit, say) shows as unavailable, never as its neutral value.
unread_shown() {  # "Unavailable" and the thermal, battery, source and load labels, in the page's language
  # The load is shown from the counters' own answer, the thermal state and power from the extras.
  local check="const answer = (c) => fetch('ipc://localhost/call/' + c, {method: 'POST', body: '{}'}).then(r => r.json());
    return Promise.all([answer('status_extras'), answer('status_counters')]).then(([x, c]) => {
      const [none, ...labels] = $1;
      const of = {thermal: [labels[0]], power: [labels[1], labels[2]], load: [labels[3]]};
      const facts = [...document.querySelectorAll('.status-tiles .fact')];
      const shown = (label) => facts.find((f) => f.firstElementChild.textContent === label)?.lastElementChild.textContent;
      const all = Object.values(of).flat().every((label) => shown(label) !== undefined);
      const unread = [...x.unread.filter((r) => r !== 'load'), ...c.unread];
      return all && unread.every((reading) => (of[reading] ?? []).every((label) => shown(label) === none));
    })"
  for _ in $(seq 100); do
    [ "$(js "$check")" = true ] && return 0
    sleep 0.2
  done
  fail "a reading not made shows as a figure"
}
in_language() {  # locale: the page again in that language, on the status screen
  js "localStorage.setItem('locale', '$1'); location.reload(); return true" >/dev/null
  wait_loaded
  go_screen status
  until_js "document.documentElement.lang === '$1' && document.querySelector('.status-page .page-head') &&
    document.querySelector('.status-page .page-head').textContent.includes('$host')" "the status screen in $1" 30
  sleep 1  # the screen fades in
}
in_language pt-BR
unread_shown '["Indisponível", "Temperatura", "Bateria", "Fonte", "Carga média (1, 5, 15 min)"]'
shot "$shots/nimbra-status-pt-BR.png"
in_language en
unread_shown '["Unavailable", "Temperature", "Battery", "Source", "Load average (1, 5, 15 min)"]'
shot "$shots/nimbra-status-en.png"
echo "status e2e: ok (screenshots $shots/nimbra-status.png, $shots/nimbra-status-pt-BR.png, $shots/nimbra-status-en.png, $shots/nimbra-status-quit.png)"
