#!/usr/bin/env bash
# The home screen when the disk's figures are read and a later reading fails (the back end
# answers it with a read error): the figures read before are no longer shown as the disk's
# ("—" for the available space, no "of … · …% used", no bar and legend, no Now → After), the
# note says which reading failed and offers to read it again, in each language; reading again
# brings the figures back. Leaves screenshots in /tmp.
#   homefigures_e2e.sh <path to nimbra-pro> <path to nimbra-call>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
app=$(realpath "$1")
shots=${NIMBRA_E2E_SCREENSHOT_DIR:-/tmp}

e2e_need
e2e_enter 300 "$0" "$@"
e2e_prepare

export NIMBRA_TEST_SYSTEM_ROOT="$work/root"
mkdir -p "$NIMBRA_TEST_SYSTEM_ROOT/Applications" "$NIMBRA_TEST_SYSTEM_ROOT/proc"
# One known, safe application cache: what the smart scan finds.
cache="$HOME/Library/Caches/com.apple.Safari"
mkdir -p "$cache"
head -c 2500000 /dev/urandom >"$cache/a.bin"

# The commands named in this file fail from the next call on: empty, every reading works.
failing="$work/failing-commands"
: >"$failing"
export NIMBRA_TEST_FAILING_COMMANDS_FILE="$failing"
e2e_start_driver
start_app

hero="[data-screen=dashboard] [data-testid=home-hero]"
note="$hero [data-testid=load-failed]"
# The places that show the disk's figures; none may stay once their reading failed.
drawn="$hero [data-testid=home-available], $hero .home-sub, $hero [data-testid=capacity-bar], $hero .capacity-legend, $hero [data-testid=home-projection]"

shown() {  # css selector -> whether something matches
  js "return Boolean(document.querySelector('$1'))"
}

later_failure() {  # locale, what failed, the reason, try again
  # The window comes back into view: the figures are read again, and that reading fails.
  echo volume_space >"$failing"
  js "window.dispatchEvent(new Event('focus')); return true" >/dev/null
  until_js "document.querySelector('$note')" "$1: the failed reading of the disk's figures is not said" 30
  says "$note" "$2: $3" "$1: the note"
  says "$note" "$4" "$1: no way to try again"
  [ "$(shown "$drawn")" = false ] ||
    fail "$1: figures of the reading before are shown as the disk's: $(js "return [...document.querySelectorAll('$drawn')].map((e) => e.textContent).join(' | ')")"
  # Polling goes on failing: the figures stay away.
  sleep 5
  [ "$(shown "$drawn")" = false ] || fail "$1: the figures came back while their reading fails"
  says "$note" "$2: $3" "$1: the note after the next reading"
}

read_again() {  # locale: the reading works again, and Try again (or the next poll, if first) brings the figures back
  : >"$failing"
  js "document.querySelector('$note button')?.click(); return true" >/dev/null
  until_js "!document.querySelector('$note') && document.querySelector('$hero [data-testid=capacity-bar]')" \
    "$1: the figures did not come back once their reading worked" 30
}

page_in_language en
until_js "document.querySelector('$hero [data-testid=home-available]') && document.querySelector('$hero [data-testid=capacity-bar]')" \
  "en: the disk's figures are not shown" 40
says "$hero .home-sub" "used" "en: the disk's figures"
later_failure en "Could not read the disk's figures" "Read/write error: the system refused" "Try again"
says "$hero [data-testid=home-available-unread]" "—" "en: the available space"
js "document.querySelector('$hero').scrollIntoView({block: 'center'}); return true" >/dev/null
sleep 0.5
shot "$shots/nimbra-e2e-home-figures-failed-en.png"
read_again en
says "$hero .home-sub" "used" "en: the disk's figures, read again"

# After a smart scan: Now → After stands on the disk's figures.
page_in_language pt-BR
until_js "document.querySelector('$hero [data-testid=capacity-bar]')" "pt-BR: the disk's figures are not shown" 40
tap "[data-testid=home-scan]"
until_js "document.querySelector('$hero [data-testid=home-projection]')" "pt-BR: no Now → After after the smart scan" 60
says "$hero [data-testid=home-projection]" "Agora" "pt-BR: Now → After"
later_failure pt-BR "Não foi possível ler os números do disco" "Erro de leitura/gravação: o sistema recusou" "Tentar de novo"
js "document.querySelector('$hero').scrollIntoView({block: 'center'}); return true" >/dev/null
sleep 0.5
shot "$shots/nimbra-e2e-home-figures-failed-pt-BR.png"
read_again pt-BR
until_js "document.querySelector('$hero [data-testid=home-projection]')" "pt-BR: Now → After did not come back" 30

echo "home figures e2e: ok (screenshots in $shots)"
