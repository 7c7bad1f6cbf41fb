#!/usr/bin/env bash
# The home screen when the cache scan fails (the back end answers it with a read error): it
# says which reading failed and offers to read it again, in each language, and no figure of
# that scan shows as a number: no "0.0 GB" to free, no "Clean 0.0 GB", no "0 B" of junk or
# of developer items, no projection that puts the same figure before and after. Leaves
# screenshots in /tmp.
#   homereads_e2e.sh <path to nimbra-pro> <path to nimbra-call>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
app=$(realpath "$1")
shots=${NIMBRA_E2E_SCREENSHOT_DIR:-/tmp}

e2e_need
e2e_enter 300 "$0" "$@"
e2e_prepare

export NIMBRA_TEST_SYSTEM_ROOT="$work/root"
mkdir -p "$NIMBRA_TEST_SYSTEM_ROOT/Applications" "$NIMBRA_TEST_SYSTEM_ROOT/proc"
# One known, safe application cache: what the scan finds once it works.
cache="$HOME/Library/Caches/com.apple.Safari"
mkdir -p "$cache"
head -c 2500000 /dev/urandom >"$cache/a.bin"

export NIMBRA_TEST_FAILING_COMMANDS="scan_caches_with_whitelist"
e2e_start_driver
start_app

notes="[data-screen=dashboard] [data-testid=home-read-failures]"
# A size of nothing. Other readings work and may rightly find nothing (no installers in
# Downloads): only the places that show what the cache scan measured are looked at.
zero="/(^|[^0-9.,])0([.,]0)? ?(B|KB|MB|GB)/"
scanned="[data-testid=home-hero], [data-testid=quick-clean], [data-testid=home-review] [data-row=dev]"
scan_failed() {  # locale, what failed, the reason, try again
  until_js "document.querySelector('$notes')" "$1: the failed cache scan is not said" 40
  says "$notes" "$2: $3" "$1: the note"
  says "$notes" "$4" "$1: no way to try again"
  # The smart scan: its other readings work, the safe figure is not known.
  tap "[data-testid=home-scan]"
  until_js "document.querySelector('[data-testid=home-safe-unread]') && !document.querySelector('[data-testid=home-rescan]').disabled" \
    "$1: the scan's figure is shown as known" 40
  [ "$(js "return document.querySelector('[data-testid=home-clean]').disabled")" = true ] || fail "$1: a clean is offered"
  [ "$(js "return Boolean(document.querySelector('[data-testid=home-projection]'))")" = false ] ||
    fail "$1: a projection of a figure not read: $(text_of "[data-testid=home-projection]")"
  says "$notes" "$2: $3" "$1: the note after the smart scan"
  [ "$(js "return [...document.querySelectorAll('$scanned')].length")" = 3 ] || fail "$1: the home lacks a figure's place"
  [ "$(js "return [...document.querySelectorAll('$scanned')].some((e) => $zero.test(e.textContent))")" = false ] ||
    fail "$1: a figure of the failed scan shows as zero: $(js "return [...document.querySelectorAll('$scanned')].map((e) => e.textContent).join(' | ')")"
}

page_in_language en
scan_failed en "Could not look for what can be cleaned" "Read/write error: the system refused" "Try again"
js "document.querySelector('$notes').scrollIntoView({block: 'center'}); return true" >/dev/null
sleep 0.5
shot "$shots/nimbra-e2e-home-scan-failed-en.png"

page_in_language pt-BR
scan_failed pt-BR "Não foi possível procurar o que dá para limpar" "Erro de leitura/gravação: o sistema recusou" "Tentar de novo"
js "document.querySelector('[data-testid=home-hero]').scrollIntoView({block: 'start'}); return true" >/dev/null
sleep 0.5
shot "$shots/nimbra-e2e-home-scan-failed-pt-BR.png"

echo "home reads e2e: ok (screenshots in $shots)"
