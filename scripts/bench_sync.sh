#!/usr/bin/env bash
# Sync benchmark: a loopback Radicale with COUNT cards (default 5000); compares the client's
# full synchronisation with curl sending the same addressbook-query REPORT (warm server cache),
# and shows the requests of the unchanged delta synchronisation.
#   scripts/bench_sync.sh [COUNT]        BUILD_DIR=... selects the Release build folder
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-5000}
build=${BUILD_DIR:-$root/build-rel}
runs=${RUNS:-3}

if [ ! -x "$build/quillon-bench" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target quillon-bench -j "$(nproc)" >/dev/null

S=$(mktemp -d)
RAD_PID=
cleanup() { [ -n "$RAD_PID" ] && kill "$RAD_PID" 2>/dev/null && wait "$RAD_PID" 2>/dev/null; rm -rf "$S"; }
trap cleanup EXIT

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
base=http://127.0.0.1:$port
book=$S/collections/collection-root/alice/bench
mkdir -p "$book"
printf 'alice:alice-pw\n' > "$S/users"
printf '{"tag": "VADDRESSBOOK", "D:displayname": "Bench"}' > "$book/.Radicale.props"
cat > "$S/config" <<EOF
[server]
hosts = 127.0.0.1:$port
[auth]
type = htpasswd
htpasswd_filename = $S/users
htpasswd_encryption = plain
delay = 0
[rights]
type = owner_only
[storage]
filesystem_folder = $S/collections
[web]
type = none
[logging]
level = warning
EOF
python3 - "$book" "$count" <<'PY'
import pathlib, sys
out, count = pathlib.Path(sys.argv[1]), int(sys.argv[2])
given, family = ["Anna", "Jörg", "Gül", "Bert", "Ines"], ["Müller", "Weiß", "Öztürk", "Alpha", "Beta"]
for i in range(count):
    uid = f"load-{i:05d}"
    g, f = given[i % 5], family[(i // 5) % 5]
    lines = ["BEGIN:VCARD", "VERSION:3.0", f"UID:{uid}", f"N:{f};{g};;;", f"FN:{g} {f} {i}",
             f"TEL;TYPE=CELL:+49 170 {i:07d}", f"EMAIL;TYPE=INTERNET:{uid}@example.org", "END:VCARD", ""]
    (out / f"{uid}.vcf").write_bytes("\r\n".join(lines).encode("utf-8"))
PY

radicale --config "$S/config" > "$S/log" 2>&1 < /dev/null & RAD_PID=$!
for _ in $(seq 200); do curl -s -o /dev/null "$base/" && break; sleep 0.1; done

query='<?xml version="1.0" encoding="utf-8" ?>
<card:addressbook-query xmlns:d="DAV:" xmlns:card="urn:ietf:params:xml:ns:carddav">
  <d:prop>
    <d:getetag/>
    <card:address-data/>
  </d:prop>
</card:addressbook-query>'
curl_query() {  # curl_query [--compressed]: --compressed asks for gzip as the client does
  curl -s "$@" -o /dev/null -w '%{time_total}\n' -u alice:alice-pw -X REPORT -H 'Depth: 1' \
    -H 'Content-Type: application/xml; charset=utf-8' --data-binary "$query" "$base/alice/bench/"
}
echo "warm-up query: $(curl_query) s"
# The ETag listing has a cold cache of its own on the server: warm it as well.
curl -s -o /dev/null -u alice:alice-pw -X PROPFIND -H 'Depth: 1' -H 'Content-Type: application/xml' \
  --data-binary '<d:propfind xmlns:d="DAV:"><d:prop><d:getetag/><d:resourcetype/></d:prop></d:propfind>' \
  "$base/alice/bench/"

best_curl=
best_gz=
best_full=
for r in $(seq "$runs"); do
  t=$(curl_query)
  tz=$(curl_query --compressed)
  out=$(QUILLON_PASSWORD=alice-pw "$build/quillon-bench" sync "$base/" alice)
  echo "run $r: curl query ${t} s, with gzip ${tz} s"
  echo "$out" | sed 's/^/       /'
  full=$(echo "$out" | sed -n 's/^full:.*seconds=\([0-9.]*\).*/\1/p')
  best_curl=$(python3 -c "print(min($t, ${best_curl:-1e9}))")
  best_gz=$(python3 -c "print(min($tz, ${best_gz:-1e9}))")
  best_full=$(python3 -c "print(min($full, ${best_full:-1e9}))")
done
echo "best of $runs: curl query ${best_curl} s (gzip ${best_gz} s), full sync ${best_full} s," \
  "ratio $(python3 -c "print(f'{$best_full / $best_curl:.2f}')") (gzip $(python3 -c "print(f'{$best_full / $best_gz:.2f}')"); target <= 1.20)"
