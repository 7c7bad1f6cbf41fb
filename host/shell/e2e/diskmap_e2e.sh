#!/usr/bin/env bash
# The disk map screen against the real back end: maps a fixture folder of the temporary
# home with live progress in the page, walks into it, moves a folder to the Trash from the
# map's menu and sees it leave the map, the disk and the map kept by the back end.
# Leaves screenshots in $NIMBRA_E2E_SCREENSHOT_DIR (default /tmp).
#   diskmap_e2e.sh <nimbra-pro> <nimbra-call>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
app=$(realpath "$1")
shots=${NIMBRA_E2E_SCREENSHOT_DIR:-/tmp}

e2e_need /usr/bin/xargs /usr/bin/seq /usr/bin/dd
e2e_enter 400 "$0" "$@"
e2e_prepare

# The fixture: a few folders of real bytes and one of many small files, so the walk
# takes long enough for progress to reach the page.
map="$HOME/Map"
mkdir -p "$map/Big" "$map/Old/inner" "$map/Docs"
/usr/bin/dd if=/dev/zero of="$map/Big/blob" bs=1M count=12 status=none
/usr/bin/dd if=/dev/zero of="$map/Old/inner/blob" bs=1M count=6 status=none
/usr/bin/dd if=/dev/zero of="$map/Docs/report.pdf" bs=1M count=3 status=none
for i in $(/usr/bin/seq 1 40); do
  mkdir -p "$map/Many/d$i"
  (cd "$map/Many/d$i" && /usr/bin/seq -f "f%g" 1 400 | /usr/bin/xargs touch)
done
canon=$(realpath "$map")

e2e_start_driver
start_app

# Every progress event the page receives, and whether the status line ever showed one.
js "let inner = window.__nimbraEvent; window.__progress = [];
    Object.defineProperty(window, '__nimbraEvent', {configurable: true,
      get() { return (n, p) => { if (n === 'disk-map-progress') window.__progress.push(p); if (inner) inner(n, p); }; },
      set(f) { inner = f; }});
    return true" >/dev/null
go_screen disk
until_js "document.querySelector('#disk-root')" "disk screen not shown" 30
js "window.__sawProgress = false;
    new MutationObserver(() => {
      const s = document.querySelector('.disk-status');
      if (s && /\\d/.test(s.textContent)) window.__sawProgress = true;
    }).observe(document.body, {subtree: true, childList: true, characterData: true});
    return true" >/dev/null

root_field=$(element "#disk-root")
wd POST "$s/element/$root_field/clear" '{}' >/dev/null
type_into "$root_field" "~/Map"
until_js "document.querySelector('#disk-root').value === '~/Map'" "root not typed"
tap "#disk-scan"
until_js "document.querySelector('.treemap-tile[data-path=\"$canon/Old\"]')" "no map of $canon" 60
[ "$(js 'return window.__sawProgress')" = true ] || fail "the status line never showed progress"
r=$(js "return window.__progress.length > 0 && window.__progress.every(p => p.root === '$canon')")
[ "$r" = true ] || fail "progress events: $(js 'return window.__progress')"
shot "$shots/nimbra-diskmap-e2e.png"

# Into a folder and back through the breadcrumb.
tap ".treemap-tile[data-path=\"$canon/Big\"]"
until_js "document.querySelector('.disk-path').textContent === '$canon/Big'" "did not open Big" 20
tap ".disk-crumbs .crumb"
until_js "document.querySelector('.disk-path').textContent === '$canon'" "did not come back" 20

# Move Old to the Trash from its menu.
js "const t = document.querySelector('.treemap-tile[data-path=\"$canon/Old\"]');
    const r = t.getBoundingClientRect();
    t.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true,
      clientX: r.left + 10, clientY: r.top + 10}));
    return true" >/dev/null
until_js "document.querySelector('.ctx-menu')" "no menu" 20
r=$(js "return document.querySelector('.ctx-menu').textContent")
[[ "$r" == *"$canon/Old"* ]] || fail "menu shows $r"
shot "$shots/nimbra-diskmap-e2e-menu.png"
tap ".ctx-menu .ctx-item.danger"
until_js "document.querySelector('.modal .btn.danger')" "no confirmation" 20
tap ".modal .btn.danger"
until_js "!document.querySelector('.treemap-tile[data-path=\"$canon/Old\"]') && !document.querySelector('.modal')" \
  "Old still on the map" 60
[ ! -e "$map/Old" ] || fail "Old is still on disk"
[ -e "$HOME/.Trash/Old/inner/blob" ] || fail "Old is not in the Trash: $(ls -a "$HOME/.Trash" 2>&1)"
[ "$(js "return document.querySelectorAll('.note.error').length")" = 0 ] ||
  fail "error shown: $(js "return document.querySelector('.note.error').textContent")"

# The back end forgot it too: a map asked without force no longer holds it.
r=$(ipc build_disk_map "{root: '~/Map', maxDepth: 2, wl: {excluded_target_ids: [], excluded_rel_paths: []}, force: false}")
[[ "$r" == ok:* ]] || fail "build_disk_map answered $r"
echo "${r#ok:}" | /usr/bin/jq -e --arg p "$canon/Old" '[.. | objects | select(.path? == $p)] | length == 0' >/dev/null ||
  fail "the kept map still holds Old"
shot "$shots/nimbra-diskmap-e2e-after.png"

# The local-snapshots card closes the screen and lists only on request, in words the
# back end's answer calls for (no tmutil here: it says it could not list them).
until_js "[...document.querySelectorAll('.disk-page > .card')].pop()?.classList.contains('snapshots-card')" \
  "the snapshots card is not at the foot of the screen" 20
[ "$(js "return Boolean(document.querySelector('.snapshots-card .snapshot-list'))")" = false ] || fail "snapshots listed unasked"
r=$(ipc list_local_snapshots '{}')
[[ "$r" == ok:* ]] || fail "list_local_snapshots answered $r"
tap ".snapshots-card .btn"
if echo "${r#ok:}" | /usr/bin/jq -e '.available == false' >/dev/null; then
  until_js "/Couldn't list the snapshots|Não deu para listar os snapshots/.test(document.querySelector('.snapshots-card').textContent)" \
    "the card does not say the snapshots could not be listed" 20
else
  until_js "document.querySelector('.snapshots-card .snapshot-list') || /No local snapshots|Nenhum snapshot local/.test(document.querySelector('.snapshots-card').textContent)" \
    "the card shows no answer" 20
fi
[ "$(js "return Boolean(document.querySelector('.snapshots-card .note.error'))")" = false ] || fail "the snapshots card shows an error"
js "document.querySelector('.snapshots-card').scrollIntoView(); return true" >/dev/null
shot "$shots/nimbra-diskmap-e2e-snapshots.png"
echo "diskmap_e2e: ok"
