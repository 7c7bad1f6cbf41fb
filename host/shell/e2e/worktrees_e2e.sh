#!/usr/bin/env bash
# The developer screen's git worktrees against the real back end and a real git (through the
# test build's system root), in both languages: a repository whose worktree record is no
# plain file is named unreadable with the kind of failure, never git's Portuguese words in
# English; a worktree removed from the screen whose record cannot come back with the undo
# notice's Undo: the notice, History and the Trash each name git's record of that worktree,
# say why the folder is a plain folder and what to run.
# Leaves screenshots in /tmp.
#   worktrees_e2e.sh <path to nimbra-pro> <path to nimbra-call>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
app=$(realpath "$1")
call=$(realpath "$2")
shots=${NIMBRA_E2E_SCREENSHOT_DIR:-/tmp}

e2e_need /usr/bin/git /usr/bin/mkfifo
e2e_enter 400 "$0" "$@"
e2e_prepare

# git where a Mac with Homebrew has it; nothing else of the system.
export NIMBRA_TEST_SYSTEM_ROOT="$work/root"
mkdir -p "$NIMBRA_TEST_SYSTEM_ROOT/opt/homebrew/bin" "$NIMBRA_TEST_SYSTEM_ROOT/Applications"
# It becomes git from git's own programs' folder: the one git a held run may start.
printf '#!/bin/sh\nexec "%s/git" "$@"\n' "$(/usr/bin/git --exec-path)" >"$NIMBRA_TEST_SYSTEM_ROOT/opt/homebrew/bin/git"
chmod 755 "$NIMBRA_TEST_SYSTEM_ROOT/opt/homebrew/bin/git"
g() { /usr/bin/git -c user.email=e2e@example.com -c user.name=e2e -c init.defaultBranch=main "$@"; }

repo="$HOME/Projects/app"
mkdir -p "$repo" "$HOME/wt"
g -C "$repo" init -q
g -C "$repo" commit -q --allow-empty -m start
for name in feat-a feat-c; do
  g -C "$repo" worktree add -q -b "$name" "$HOME/wt/$name"
  echo "$name" >"$HOME/wt/$name/notes.txt"
  g -C "$HOME/wt/$name" add notes.txt
  g -C "$HOME/wt/$name" commit -q -m "$name"
done
# Another repository, whose record of its worktree has a FIFO for HEAD: git would stall on it.
other="$HOME/Projects/other"
mkdir -p "$other"
g -C "$other" init -q
g -C "$other" commit -q --allow-empty -m start
g -C "$other" worktree add -q -b feat-b "$HOME/wt/feat-b"
rm "$other/.git/worktrees/feat-b/HEAD"
/usr/bin/mkfifo "$other/.git/worktrees/feat-b/HEAD"

e2e_start_driver
start_app

# ---- A repository git cannot read: its kind, in each language; its words on hover ----
page_in_language en
go_screen dev
note=".dev-worktrees .dev-repo .note.warn"
until_js "document.querySelector('$note')" "the unreadable repository is not named" 60
for lang in en pt-BR; do
  [ "$lang" = pt-BR ] && switch_language pt-BR
  if [ "$lang" = en ]; then
    kind="something that should be an ordinary file is not one"; hover="worktrees/feat-b/HEAD is not an ordinary file"
  else
    kind="algo que devia ser um arquivo comum não é"; hover="worktrees/feat-b/HEAD não é um arquivo comum"
  fi
  until_js "document.querySelector('$note').textContent.includes('$kind')" "the unreadable repository is not worded ($lang): $(text_of "$note")"
  says_not "$note" "feat-b/HEAD" "the unreadable repository ($lang)"
  [ "$lang" = en ] && says_not "$note" "arquivo" "Portuguese in English"
  # The entry on hover, worded in the page's language.
  [[ "$(title_of "$note")" == *"$hover"* ]] || fail "no details on hover ($lang): $(title_of "$note")"
  js "document.querySelector('$note').scrollIntoView({block: 'center'}); return true" >/dev/null
  sleep 0.3
  shot "$shots/nimbra-e2e-worktrees-unreadable-$lang.png"
done

# ---- A worktree removed, then undone from the notice while its record cannot come back ----
remove_and_undo() {  # worktree name, language
  local name=$1 lang=$2 row=".dev-worktrees .list-row[data-path=\"$HOME/wt/$1\"]" toast="[data-testid=undo-toast]"
  until_js "document.querySelector('$row input') && !document.querySelector('$row input').disabled" "$name is not offered ($lang)" 60
  js "document.querySelector('$row').scrollIntoView({block: 'center'}); return true" >/dev/null
  tap "$row input"
  until_js "document.querySelector('$row input').checked" "$name not ticked ($lang)"
  tap ".dev-worktrees .dev-actions .btn.danger"
  until_js "document.querySelector('.modal .btn.danger') && !document.querySelector('.modal .btn.danger').disabled" "no confirmation ($lang)" 30
  tap ".modal .btn.danger"
  until_js "document.querySelector('$toast .btn.primary')" "no undo notice after the removal ($lang)" 40
  [ ! -e "$HOME/wt/$name" ] || fail "$name is still in place"
  [ ! -e "$repo/.git/worktrees/$name" ] || fail "git's record of $name is still in place"
  # Something now stands where git's record was (a file, which git passes over): the record
  # cannot come back.
  mkdir -p "$repo/.git/worktrees"
  echo "in the way" >"$repo/.git/worktrees/$name"
  tap "$toast .btn.primary"
  until_js "document.querySelector('$toast [data-testid=undo-detached]')" "the notice does not say the record stayed ($lang)" 40
  [ -f "$HOME/wt/$name/notes.txt" ] || fail "$name's folder did not come back"
  local said
  said=$(text_of "$toast [data-testid=undo-detached]")
  if [ "$lang" = en ]; then
    [[ "$said" == *"$name came back as a plain folder, not as a git worktree: git's record of it did not come back — something with that name already exists"* ]] ||
      fail "the notice does not say why: $said"
  else
    [[ "$said" == *"$name voltou como pasta comum, não como worktree do git: o registro do git não voltou — já existe algo com esse nome"* ]] ||
      fail "the notice does not say why: $said"
  fi
  [[ "$said" == *"git -C $repo worktree add $HOME/wt/$name <branch>"* ]] || fail "the notice does not say what to run: $said"
  shot "$shots/nimbra-e2e-worktrees-notice-$lang.png"
  # Closed, so it covers nothing of the screens that follow.
  tap "$toast .icon-btn"
  until_js "!document.querySelector('$toast')" "the notice does not close ($lang)"
}

# Git's record of each worktree in History and the Trash: named for it, with why and what to run.
check_history_and_trash() {  # language, names...
  local lang=$1 name record stayed
  shift
  go_screen history
  until_js "document.querySelectorAll('[data-testid=detached-note]').length === $#" "History does not say of every record ($lang)" 30
  for name in "$@"; do
    if [ "$lang" = en ]; then record="git's record of $name"; stayed="— it stayed in the Trash"; else record="registro do git de $name"; stayed="— ficou na Lixeira"; fi
    [ "$(js "return [...document.querySelectorAll('.history-entries .entry-name')].some((e) => e.textContent === \"$record\")")" = true ] ||
      fail "History does not name $record: $(js "return [...document.querySelectorAll('.history-entries .entry-name')].map((e) => e.textContent).join(' | ')")"
    says ".history-list" "$stayed" "History's reason for $name ($lang)"
    says ".history-list" "git -C $repo worktree add $HOME/wt/$name <branch>" "History's command for $name ($lang)"
  done
  js "document.querySelectorAll('.history-details').forEach((d) => d.open = true); return true" >/dev/null
  sleep 0.3
  shot "$shots/nimbra-e2e-worktrees-history-$lang.png"
  go_screen trash
  until_js "document.querySelectorAll('[data-testid=trash-detached]').length === $#" "the Trash does not say of every record ($lang)" 30
  for name in "$@"; do
    if [ "$lang" = en ]; then record="git's record of $name"; else record="registro do git de $name"; fi
    [ "$(js "return [...document.querySelectorAll('[data-testid=trash-row] .trash-name')].some((e) => e.textContent === \"$record\")")" = true ] ||
      fail "the Trash does not name $record"
    says ".trash-list" "git -C $repo worktree add $HOME/wt/$name <branch>" "the Trash's command for $name ($lang)"
  done
  shot "$shots/nimbra-e2e-worktrees-trash-$lang.png"
}

switch_language en
remove_and_undo feat-a en
check_history_and_trash en feat-a
go_screen dev
switch_language pt-BR
remove_and_undo feat-c pt-BR
check_history_and_trash pt-BR feat-a feat-c
# A switch of language on the settings screen: both screens follow it.
switch_language en
check_history_and_trash en feat-a feat-c

# The records are where History and the Trash say: in the Trash, named by the file manager.
r=$("$call" --system-root "$NIMBRA_TEST_SYSTEM_ROOT" scan_trash_bin '{}')
[ "$(echo "$r" | /usr/bin/jq '[.items[] | select(.part_of_restored)] | length')" = 2 ] || fail "scan_trash_bin: $r"

echo "worktrees e2e: ok (screenshots in $shots)"
