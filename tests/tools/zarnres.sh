#!/bin/sh
# zarnres: the module writer's files land under Properties/Modules of the folder given, read-only,
# and can be written again beside another writer's; a missing folder, an unknown writer or missing
# arguments fail before anything is written.
# usage: zarnres.sh <zarnres>
set -u
tool=$1
root=$(mktemp -d)
trap 'chmod -R u+w "$root"; rm -rf "$root"' EXIT
failed=0
fail() { echo "FAIL $1"; failed=1; }

modules=$root/data/Properties/Modules
module_files="module_null.prop module_scene.prop module_light.prop module_camera.prop module_selectable.prop module_renderable.prop module_rollover.prop module_trigger.prop module_dialog.prop module_cursor.prop module_movieplayer.prop module_dlg_choice_presentation.prop module_lipsync.prop module_after_effect.prop module_text.prop module_walk_animator.prop module_footsteps.prop module_path_to.prop module_style.prop module_nav_cam.prop module_skeleton.prop"
module_count=$(echo $module_files | wc -w)
mkdir -p "$root/data"
"$tool" "$root/data" module-defaults >/dev/null || fail "first write"
for name in $module_files; do
    [ -s "$modules/$name" ] || fail "$name missing or empty"
    [ -w "$modules/$name" ] && [ "$(id -u)" -ne 0 ] && fail "$name left writable"
done
out=$("$tool" "$root/data" module-defaults demo-textures) || fail "writing again over read-only files"
[ "$(ls -A "$modules" | wc -l)" -eq "$module_count" ] || { fail "stray files"; ls -A "$modules"; }
[ -s "$root/data/demo_checker.d3dtx" ] || fail "the second writer of one call did not run"
printf '%s' "$out" | grep -qF "wrote $((module_count + 3)) files" || fail "the count of files written: $out"
"$tool" --list | grep -q '^module-defaults ' || fail "--list does not name module-defaults"

# exit code, arguments: each fails with nothing written.
mkdir "$root/empty"
while read -r code args; do
    "$tool" $args >/dev/null 2>&1
    got=$?
    [ "$got" -eq "$code" ] || fail "zarnres $args: exit $got, expected $code"
    [ -z "$(ls -A "$root/empty")" ] || { fail "zarnres $args wrote files"; ls -A "$root/empty"; }
done <<CASES
2
2 $root/empty
2 $root/empty no-such-writer
2 $root/empty module-defaults no-such-writer
2 $root/absent module-defaults
CASES
[ -e "$root/absent" ] && fail "a missing folder was made"
exit $failed
