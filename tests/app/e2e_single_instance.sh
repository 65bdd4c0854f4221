#!/usr/bin/env bash
# Runs the real program: one instance per user, hand-over to the running window,
# recovery from a crashed instance, and a start-up error that must not be silent.
# Usage: e2e_single_instance.sh <path to quillon>   (APPDATA must point at a fresh folder)
set -u
bin=$1

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.err; do [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }; done
  exit 1
}

if [ "${2:-}" != --inner ]; then
  command -v xvfb-run >/dev/null || { echo "FAIL: xvfb-run missing (package xvfb)" >&2; exit 1; }
  command -v xwininfo >/dev/null || { echo "FAIL: xwininfo missing (package x11-utils)" >&2; exit 1; }
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$bin" --inner
fi

export QT_QPA_PLATFORM=xcb
work=$(mktemp -d)
trap 'kill -9 ${pids:-} 2>/dev/null; rm -rf "$work"' EXIT
# The local socket lives in the temp folder; keep the ones a killed instance leaves in ours.
export TMPDIR="$work"
notice='Die Kontakte-App läuft bereits.'

# Mapped windows of ours. Named but unmapped windows (Qt's helper window, and the main window
# once its native handle is taken in the constructor) exist before the activation server
# listens; only a viewable one shows that start-up got as far as show().
window_count() {
  local n=0 id
  for id in $(xwininfo -root -tree 2>/dev/null | awk '/"Quillon/ {print $1}'); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && n=$((n + 1))
  done
  echo "$n"
}

# Polls (up to 30 s) until the condition holds.
wait_until() {
  for _ in $(seq 300); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
has_window() { [ "$(window_count)" -gt 0 ]; }
no_window() { [ "$(window_count)" -eq 0 ]; }

# 1. First start shows its window and holds the lock in the data folder.
"$bin" 2>"$work/first.err" &
first=$!
pids="$first"
wait_until has_window || fail "first start showed no window"
[ -f "$APPDATA/Quillon/app.lock" ] || fail "no lock file in the data folder"

# 2. A second start hands over to the first and ends with status 0, without the notice.
timeout 30 "$bin" 2>"$work/second.err"
rc=$?
[ $rc -eq 0 ] || fail "second start exited with $rc"
grep -qF "$notice" "$work/second.err" && fail "second start could not reach the first"
kill -0 "$first" 2>/dev/null || fail "first instance ended"
[ "$(window_count)" -ge 1 ] || fail "the window went away"

# 3. A crashed instance leaves its lock and socket behind; the next start is not blocked.
kill -9 "$first"
wait "$first" 2>/dev/null
[ -f "$APPDATA/Quillon/app.lock" ] || fail "the crash should leave the lock file"
wait_until no_window || fail "window of the killed instance stayed"
"$bin" 2>"$work/third.err" &
third=$!
pids="$third"
wait_until has_window || fail "start after a crash showed no window"
kill -0 "$third" 2>/dev/null || fail "start after a crash ended"
# ... and it listens again in place of the stale socket.
timeout 30 "$bin" 2>"$work/fourth.err"
rc=$?
[ $rc -eq 0 ] || fail "start next to the recovered instance exited with $rc"
grep -qF "$notice" "$work/fourth.err" && fail "recovered instance is not reachable"
kill -TERM "$third"
wait "$third" 2>/dev/null

# 4. A data folder that cannot be created ends the program with a message and status != 0.
touch "$work/not_a_folder"
APPDATA="$work/not_a_folder" timeout 30 "$bin" 2>"$work/broken.err"
rc=$?
[ $rc -ne 0 ] || fail "an unusable data folder gave status 0"
[ $rc -ne 124 ] || fail "an unusable data folder hung"
grep -q "konnte nicht starten" "$work/broken.err" || fail "no message for the start-up error"

# 5. When the running window is already visible and active (offscreen: true after show),
#    the running instance shows the notice itself and the second start still ends with 0.
QT_QPA_PLATFORM=offscreen "$bin" 2>"$work/active.err" &
active=$!
pids="$active"
# Only once it holds the lock may the next start run, or that one would become the instance.
for _ in $(seq 300); do
  [ "$(head -n 1 "$APPDATA/Quillon/app.lock" 2>/dev/null)" = "$active" ] && break
  sleep 0.1
done
[ "$(head -n 1 "$APPDATA/Quillon/app.lock" 2>/dev/null)" = "$active" ] || fail "offscreen instance took no lock"
# Holding the lock comes before listening; a start in between cannot connect and shows
# the notice itself, so try again until one gets through (30 s in all).
reached=
deadline=$((SECONDS + 30))
while [ $SECONDS -lt $deadline ]; do
  timeout 30 "$bin" 2>"$work/next.err"
  rc=$?
  [ $rc -eq 0 ] || fail "start next to the active window exited with $rc"
  if ! grep -qF "$notice" "$work/next.err"; then reached=1; break; fi
  sleep 0.1
done
[ -n "$reached" ] || fail "the offscreen instance never listened"
for _ in $(seq 300); do
  grep -qF "$notice" "$work/active.err" && break
  sleep 0.1
done
grep -qF "$notice" "$work/active.err" || fail "active window did not show the notice"
kill -TERM "$active"
wait "$active" 2>/dev/null

echo "e2e single instance: ok"
