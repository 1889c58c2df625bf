#!/usr/bin/env bash
# Shows the update dialog through the test program, takes a real screenshot of the display while
# it is up, cuts the dialog out and compares it with what the view printed of itself.
#   screen_shot.sh <test exe> <output folder>
set -euo pipefail
exe=$1 out=$2
top=$(cd "$(dirname "$0")/../../.." && pwd)
# The display wine-run shows the dialog on, for the screenshot.
. "$top/scripts/wine-env.sh"
qor_use_display
rect=$out/skinview_screen.rect
rm -f "$rect" "$out/skinview_screen.png" "$out/skinview_screen_dialog.png" "$out/skinview_screen_print.png"

QOR_SKINVIEW_SHOT=$rect QOR_BINARY_DIR=$out "$top/scripts/wine-run" "$exe" \
  --gtest_filter=ZuDialogOnScreen.* --gtest_color=no &
runner=$!
for _ in $(seq 150); do [ -s "$rect" ] && break; sleep 0.1; done
if [ ! -s "$rect" ]; then
  echo "the dialog did not come up"; kill "$runner" 2>/dev/null || true; exit 1
fi
import -window root "$out/skinview_screen.png"
wait "$runner"

geometry=$(cat "$rect")
convert "$out/skinview_screen.png" -crop "$geometry" +repage "$out/skinview_screen_dialog.png"
size=$(identify -format '%wx%h' "$out/skinview_screen_dialog.png")
echo "dialog on screen at $geometry, cut out $size"
[ "$size" = "490x325" ] || { echo "expected a 490x325 dialog"; exit 1; }
# The screen shows what the view rendered: allow a few pixels for the tooltip or cursor.
differ=$(compare -metric AE -fuzz 3% "$out/skinview_screen_dialog.png" "$out/skinview_screen_print.png" null: 2>&1 || true)
echo "pixels that differ from the printed view: $differ"
[ "${differ%%.*}" -lt 500 ] || { echo "the screen does not show the rendered dialog"; exit 1; }
