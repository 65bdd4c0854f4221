#!/usr/bin/env bash
# Runs one test binary with its own HOME/APPDATA, so no test touches a real user's files.
set -u
tmp=$(mktemp -d "${TMPDIR:-/tmp}/quillon-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/appdata" "$tmp/runtime"
chmod 700 "$tmp/runtime"
export HOME="$tmp/home" APPDATA="$tmp/appdata" XDG_RUNTIME_DIR="$tmp/runtime"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" LC_ALL=C.UTF-8 LANG=C.UTF-8
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
"$@"
