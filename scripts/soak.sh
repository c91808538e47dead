#!/usr/bin/env bash
# The load run of docs/reliability.md: a development node with 32 accounts,
# the wallet API service on it, and wrk with scripts/soak.lua (every
# request one that must succeed, checked reply by reply) on 256
# connections for 10 minutes. Samples the service's resident memory, open
# descriptors and threads every 10 seconds, and at the end compares each
# account's nonce on the node with the transfers wrk saw succeed.
#
#   scripts/soak.sh [BUILD_DIR]      default: build
#   QEL_SOAK_SECONDS (600), QEL_SOAK_CONNECTIONS (256), QEL_SOAK_KEEP=1 keeps the work directory
#
# Exits non-zero on any failed request, lost transfer or missing process.
# Not part of CI: it takes ten minutes and a machine of its own.
set -euo pipefail

. "$(dirname "$0")/common.sh"
use_build build "${1:-}"
secs="${QEL_SOAK_SECONDS:-600}"
conns="${QEL_SOAK_CONNECTIONS:-256}"
need_built "soak: " "" "$node_bin" "$api_bin"
need_wrk soak

make_work qel-soak
stop_all() {
  stop_started
  if [ "${QEL_SOAK_KEEP:-0}" = 1 ]; then echo "soak: kept $work"; else rm -rf "$work"; fi
}
trap stop_all EXIT INT TERM

# The first line of FILE that holds TEXT, waiting up to 60 s.
wait_for() {
  for _ in $(seq 600); do
    if grep -q "$2" "$1" 2>/dev/null; then grep -m1 "$2" "$1"; return 0; fi
    sleep 0.1
  done
  echo "soak: no \"$2\" in $1:" >&2; cat "$1" >&2; return 1
}

cd "$work"
"$node_bin" --port 0 --seed soak --secp256k1-accounts 16 --ed25519-accounts 16 --quiet \
  >node.out 2>&1 &
pids+=($!)
node="$(wait_for node.out "listening on " | sed 's/.*listening on //')"
awk '$1 == "secp256k1" || $1 == "ed25519" { print $1, $2, $5, $6 }' node.out >accounts.txt
contract="$(awk '$1 == "token" { print $3; exit }' node.out)"

printf 'HTTPAddr = 127.0.0.1\nHTTPPort = 0\nhostHttp_mit_qel = %s\n' "$node" >app.conf
"$api_bin" --config app.conf >api.out 2>&1 &
api=$!
pids+=("$api")
url="$(wait_for api.out "HTTP server running on " | sed 's/.*running on //')"

sample() {  # seconds RSS-KiB descriptors threads
  local rss threads
  rss="$(awk '/^VmRSS:/ { print $2 }' "/proc/$api/status")"
  threads="$(awk '/^Threads:/ { print $2 }' "/proc/$api/status")"
  echo "$(date +%s) $rss $(ls "/proc/$api/fd" | wc -l) $threads"
}
sample >samples.txt
(while sleep 10; do sample >>samples.txt 2>/dev/null || exit 0; done) &
pids+=($!)

echo "soak: $conns connections for $secs s against $url (node $node), work in $work"
wrk -t"$conns" -c"$conns" -d"${secs}s" --timeout 30s -s "$root/scripts/soak.lua" "$url" \
  -- "$work/accounts.txt" "$contract" >wrk.out 2>wrk.err || { cat wrk.out wrk.err >&2; exit 1; }
sleep 5
sample >>samples.txt
kill -0 "$api" || { echo "soak: the service is gone" >&2; cat api.out >&2; exit 1; }

# What the descriptors are at the end, by kind.
ls -l "/proc/$api/fd" | awk 'NR > 1 { sub(/:\[.*/, "", $NF); print $NF }' | sort | uniq -c >fds.txt

# Every transfer wrk saw succeed is on the chain, and no other, except one
# per account that was under way when wrk stopped (sent, reply not read).
lost=0 inflight=0
while read -r _ address expected; do
  got="$(curl -s "$url/api/GetNonce?address=$address" | sed 's/.*"data":\([0-9]*\)}/\1/')"
  if [ "$got" = "$((expected + 1))" ]; then
    inflight=$((inflight + 1))
  elif [ "$got" != "$expected" ]; then
    echo "soak: $address nonce $got, wrk counted $expected" >&2
    lost=1
  fi
done < <(grep '^NONCE ' wrk.out)
echo "soak: nonces match for every account ($inflight with one transfer under way at the stop)"

cat wrk.err
grep -v '^NONCE ' wrk.out
awk 'NR == 1 { r0 = $2; f0 = $3; t0 = $1 }
     { if ($2 > rmax) rmax = $2; if ($3 > fmax) fmax = $3; r = $2; f = $3; th = $4; t = $1
       if (NR == 7) { r1 = $2; f1 = $3 } }
     END { printf "RSS_KiB start=%d after_1min=%d end=%d max=%d  FDS start=%d after_1min=%d end=%d max=%d  threads=%d  samples=%d over %d s\n",
                  r0, r1, r, rmax, f0, f1, f, fmax, th, NR, t - t0 }' samples.txt
echo "descriptors at the end:"; cat fds.txt
failed="$(sed -n 's/.*failed=\([0-9]*\).*/\1/p' wrk.out)"
errors="$(sed -n 's/.*non2xx=\([0-9]*\) socket_errors=\([0-9]*\).*/\1 \2/p' wrk.out)"
[ "$failed" = 0 ] && [ "$errors" = "0 0" ] && [ "$lost" = 0 ] || { echo "soak: FAILED"; exit 1; }
echo "soak: passed"
