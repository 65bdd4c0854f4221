#!/usr/bin/env bash
# Takes a screenshot of the main window as a user would see it: builds if needed, starts the
# program under Xvfb with a temporary data folder that holds a small cache, waits, grabs the
# screen and stops the program.
#
#   scripts/screenshot.sh OUT.png [normal|glass] [de|en] [settings]
#
# "settings" clicks the gear button first and shots the open settings dialog; the button is
# found by reading its label off the screen (tesseract) and clicked with xdotool.
#
# QUILLON_BUILD_DIR picks the build folder (default: build-screenshot).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: $0 OUT.png [normal|glass] [de|en] [settings]" >&2; exit 2; }
out=$(realpath -m "$1")
mode=${2:-normal}
lang=${3:-de}
open_dialog=${4:-}
build=${QUILLON_BUILD_DIR:-$root/build-screenshot}

tools=(xvfb-run import cmake ninja)
if [ "$open_dialog" = settings ]; then tools+=(xdotool tesseract convert); fi
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool (see scripts/deps.sh)" >&2; exit 1; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/quillon-shot.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# Build quietly, but show the compiler's output when the build fails.
quiet() { "$@" >"$tmp/build.log" 2>&1 || { tail -n 60 "$tmp/build.log" >&2; exit 1; }; }
quiet cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug
quiet cmake --build "$build" --target quillon
program="$build/quillon"
mkdir -p "$tmp/appdata/Quillon" "$tmp/home" "$tmp/runtime"
chmod 700 "$tmp/runtime"
cp "$root/tests/data/ui_cache_three_contacts.json" "$tmp/appdata/Quillon/cache.json"
{
  printf '[General]\nlanguage=%s\n\n[gui]\nlanguage=%s\n' "$lang" "$lang"
  if [ "$mode" = glass ]; then printf 'background_blur=true\n'; fi
} >"$tmp/appdata/Quillon/settings.ini"

mkdir -p "$(dirname "$out")"
export APPDATA="$tmp/appdata" HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime"
export QUILLON_PREVIEW_LANG="$lang" PROGRAM="$program" OUT="$out" OPEN_DIALOG="$open_dialog" TMP="$tmp"
unset QT_QPA_PLATFORM
export LOG="$tmp/program.log"
xvfb-run -a -s '-screen 0 1600x1000x24' bash -c '
  "$PROGRAM" >"$LOG" 2>&1 &
  pid=$!
  sleep 3
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "the program ended before the screenshot:" >&2
    cat "$LOG" >&2
    exit 1
  fi
  if [ "$OPEN_DIALOG" = settings ]; then
    # The gear button carries the settings label under its icon in the tool bar (top 140 px).
    import -window root "$TMP/before.png"
    convert "$TMP/before.png" -crop 1600x140+0+0 +repage -resize 200% -colorspace Gray -negate "$TMP/bar.png"
    word=Einstellungen; [ "$QUILLON_PREVIEW_LANG" = de ] || word=Settings
    xy=$(tesseract "$TMP/bar.png" - --psm 11 tsv 2>/dev/null |
      awk -F"	" -v w="$word" "\$12 == w { print int((\$7 + \$9 / 2) / 2), int((\$8 + \$10 / 2) / 2) - 20; exit }")
    if [ -z "$xy" ]; then
      echo "the settings button was not found on the screen" >&2
      exit 1
    fi
    xdotool mousemove --sync $xy click 1
    sleep 1.5
  fi
  import -window root "$OUT"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
'
echo "screenshot: $out"
