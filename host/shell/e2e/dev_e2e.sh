#!/usr/bin/env bash
# The developer screen against the real back end: a fixture home with one project whose
# node_modules is moved to the Trash from the screen, after its confirmation; then the
# session is put back through the history commands and the folder returns with its file.
# In advanced mode the tool caches follow the whitelist: a protected cache is not offered,
# an unreadable whitelist stops the clean, and a readable one lets it go to the Trash. Then
# git gc from the screen, held to its repository: a "gc.pid" that leads outside the home
# folder stops it with the reason in the screen's words and the file out there untouched;
# without the link it runs. Leaves screenshots in /tmp.
#   dev_e2e.sh <path to nimbra-pro> <path to nimbra-call>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
app=$(realpath "$1")
shot=${NIMBRA_E2E_SCREENSHOT_DIR:-/tmp}/nimbra-e2e-dev.png

e2e_need
e2e_enter 240 "$0" "$@"
e2e_prepare
project="$HOME/Projects/shop"
mkdir -p "$project/node_modules/left-pad"
echo '{}' >"$project/package.json"
echo 'module.exports = 1' >"$project/node_modules/left-pad/index.js"
# Two tool caches; the whitelist protects the Cargo one.
mkdir -p "$HOME/.npm/_cacache/index-v5" "$HOME/.cargo/registry/cache/index"
head -c 300000 /dev/urandom >"$HOME/.npm/_cacache/index-v5/a.bin"
head -c 200000 /dev/urandom >"$HOME/.cargo/registry/cache/index/b.crate"
support="$HOME/Library/Application Support/Nimbra Pro"
mkdir -p "$support"
echo '{"excluded_target_ids":[],"excluded_rel_paths":[".cargo/registry/cache"]}' >"$support/whitelist.json"
# git where the engine looks for it, and a repository large enough to be offered a gc.
export NIMBRA_TEST_SYSTEM_ROOT="$work/root"
mkdir -p "$NIMBRA_TEST_SYSTEM_ROOT/opt/homebrew/bin"
ln -s /usr/bin/git "$NIMBRA_TEST_SYSTEM_ROOT/opt/homebrew/bin/git"
repo="$HOME/Projects/big"
mkdir -p "$repo"
echo hello >"$repo/README"
env GIT_AUTHOR_NAME=T GIT_AUTHOR_EMAIL=t@example.com GIT_COMMITTER_NAME=T GIT_COMMITTER_EMAIL=t@example.com \
  sh -c 'cd "$1" && /usr/bin/git init -q -b main && /usr/bin/git add README && /usr/bin/git commit -q -m first' sh "$repo"
/usr/bin/fallocate -l 210M "$repo/.git/ballast"
echo "1 elsewhere" >"$work/outside-gc.pid"
ln -s "$work/outside-gc.pid" "$repo/.git/gc.pid"
e2e_start_driver
start_app

go_screen dev
until_js "document.querySelector('.dev-screen .list-row[data-path]')" "no build folder listed" 20
[ "$(js "return document.querySelector('.dev-screen .list-row[data-path]').dataset.path")" = "\"$project/node_modules\"" ] ||
  fail "listed $(js "return document.querySelector('.dev-screen .list-row[data-path]').dataset.path")"
tap ".dev-screen .list-row[data-path] input[type=checkbox]"
tap ".dev-screen .dev-actions .btn.danger"
until_js "document.querySelector('.modal .btn.danger')" "no confirmation"
shot "${shot%.png}-confirm.png"
tap ".modal .btn.danger"
until_js "document.querySelector('.dev-done.ok')" "no done note" 20
[ ! -e "$project/node_modules" ] || fail "node_modules still in place"
ls "$HOME/.Trash" | grep -q node_modules || fail "nothing in the Trash"
shot "$shot"

# Undo: the session the move recorded puts the folder back.
history=$(ipc trash_history '{}')
[[ "$history" == ok:* ]] || fail "trash_history answered $history"
id=$(echo "${history#ok:}" | /usr/bin/jq -r '.sessions[0] | select(.source == "projects") | .id')
[ -n "$id" ] || fail "no projects session: ${history#ok:}"
r=$(ipc restore_trash_session "{id: '$id'}")
[[ "$r" == ok:* ]] || fail "restore answered $r"
[ "$(cat "$project/node_modules/left-pad/index.js")" = 'module.exports = 1' ] || fail "folder not back"

# Tool caches (advanced mode): only what the whitelist leaves is offered.
# The page is long (git's worktree list is shown too): the switch must not sit under the title bar.
js "document.querySelector('.dev-screen .dev-advanced [role=switch]').scrollIntoView({block: 'center'}); return true" >/dev/null
tap ".dev-screen .dev-advanced [role=switch]"
until_js "document.querySelector('.modal .btn.primary')" "no advanced-mode warning"
tap ".modal .btn.primary"
npm_row=".dev-caches [data-testid=clean-row][data-id=npm_cache]"
until_js "document.querySelector(\"$npm_row\")" "the npm cache is not offered" 40
[ "$(js "return Boolean(document.querySelector('.dev-caches [data-id=cargo_registry_cache]'))")" = false ] ||
  fail "a cache the whitelist protects is offered"
tap "$npm_row input[type=checkbox]"
shot "${shot%.png}-caches.png"

# An unreadable whitelist refuses the clean before anything is asked or moved.
echo '{"excluded_target_ids": [' >"$support/whitelist.json"
tap ".dev-caches .dev-actions .btn.danger"
until_js "document.querySelector('.dev-caches .note.error')" "no refusal with an unreadable whitelist" 20
[ "$(js "return Boolean(document.querySelector('.modal'))")" = false ] || fail "a confirmation with an unreadable whitelist"
[ -f "$HOME/.npm/_cacache/index-v5/a.bin" ] || fail "the npm cache moved with an unreadable whitelist"
shot "${shot%.png}-caches-refused.png"

# Readable again: dry run, confirmation, then the cache goes to the Trash; Cargo stays.
echo '{"excluded_target_ids":[],"excluded_rel_paths":[".cargo/registry/cache"]}' >"$support/whitelist.json"
tap ".dev-caches .dev-actions .btn.danger"
until_js "document.querySelector('.modal .btn.danger')" "no cache confirmation" 20
[ -f "$HOME/.npm/_cacache/index-v5/a.bin" ] || fail "the dry run moved the npm cache"
tap ".modal .btn.danger"
until_js "document.querySelector('.dev-caches .dev-done.ok')" "no cache done note" 20
[ ! -e "$HOME/.npm/_cacache/index-v5/a.bin" ] || fail "the npm cache is still in place"
[ -f "$HOME/.cargo/registry/cache/index/b.crate" ] || fail "the protected Cargo cache moved"
find "$HOME/.Trash" -name a.bin | grep -q . || fail "the npm cache is not in the Trash"
shot "${shot%.png}-caches-done.png"

# git gc: the link stops it, and the note says why in the screen's words.
gc_row=".dev-tools .list-row[data-id=\"git_gc:$repo\"]"
run_gc() {
  until_js "document.querySelector('$gc_row .btn:not([disabled])')" "no git gc offered" 40
  tap "$gc_row .btn"
  until_js "document.querySelector('[role=alertdialog] .btn.danger')" "no gc confirmation" 20
  tap "[role=alertdialog] .btn.danger"
}
run_gc
until_js "document.querySelector('.dev-tools .note.warn')" "no failure note for the gc" 60
note=$(js "return document.querySelector('.dev-tools .note.warn').innerText")
[[ "$note" == *"git gc failed: a folder git writes to leads elsewhere"* ]] || fail "gc note: $note"
[ "$(cat "$work/outside-gc.pid")" = "1 elsewhere" ] || fail "gc wrote outside the home folder"
js "document.querySelector('.dev-tools').scrollIntoView(); return true" >/dev/null
shot "${shot%.png}-gc-refused.png"
rm "$repo/.git/gc.pid"
run_gc
until_js "document.querySelector('.dev-tools .note.ok')" "no done note for the gc" 60
ls "$repo/.git/objects/pack/"*.pack >/dev/null 2>&1 || fail "gc packed nothing"
shot "${shot%.png}-gc-done.png"
echo "dev e2e: ok (screenshots ${shot%.png}*.png)"
