#!/usr/bin/env bash
# A rolling restart behind a real load balancer: two wallet API instances
# behind nginx, configured by the README's proxy recipe itself (taken from
# README.md, ports and paths replaced), one development node, a bounded wrk
# load of queries through nginx plus a stream of native transfers, and each
# instance stopped with SIGTERM and started again in turn while the load
# runs. nginx never resends a transfer: one that meets an instance being
# stopped gets nginx's 502 and is sent again with the same nonce, as a
# caller does (the nonce keeps it from being applied twice). Then the figures: wrk's
# non-2xx replies and socket errors, each instance's exit status, and the
# transfers checked against the node (every one answered with its hash is
# on the chain, and the sender's nonce on the node equals the number of
# hashes: no transfer without a hash was applied).
#
#   scripts/rolling-restart.sh [BUILD_DIR]     DURATION (30s), CONNECTIONS (32)
#
# Needs nginx and wrk besides the build: scripts/install-deps.sh nginx wrk
# (run here when either is missing). Exit status 0 when every figure is clean.
# Whatever the outcome (a failure, Ctrl-C), everything it started is stopped
# and its temporary folder removed.
set -euo pipefail

build="${1:-build}"
root="$(cd "$(dirname "$0")/.." && pwd)"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
node_bin="$build/src/apps/qel-devnode"
api_bin="$build/src/apps/qel-wallet-api"
duration="${DURATION:-30s}"
connections="${CONNECTIONS:-32}"
for bin in "$node_bin" "$api_bin"; do
  [ -x "$bin" ] || { echo "$bin is not built: make build first" >&2; exit 1; }
done
command -v nginx >/dev/null && command -v wrk >/dev/null || "$root/scripts/install-deps.sh" nginx wrk
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"

work="$(mktemp -d /tmp/qel-rolling.XXXXXX)"
pids=()
# Stops a process and its children (curl under the transfer loop).
stop_tree() {  # pid
  local child
  for child in $(pgrep -P "$1" 2>/dev/null); do stop_tree "$child"; done
  kill "$1" 2>/dev/null || true
}
cleanup() {
  local pid
  for pid in "${pids[@]}" "${instance_pid[@]}"; do stop_tree "$pid"; done
  for pid in "${pids[@]}" "${instance_pid[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
declare -A instance_pid=()
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
node_port="$(free_port)"; port_a="$(free_port)"; port_b="$(free_port)"; lb_port="$(free_port)"

# The node: default seed, so the first secp256k1 account is the README's.
"$node_bin" --port "$node_port" --state "$work/chain.state" >"$work/devnode.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q '^listening on ' "$work/devnode.log" && break; sleep 0.1; done
read -r _ from _ _ pri _ < <(grep -m1 '^  secp256k1 ' "$work/devnode.log")
read -r _ to _ < <(grep -m1 '^  ed25519 ' "$work/devnode.log")

start_instance() {  # name port
  local dir="$work/$1"
  mkdir -p "$dir"
  cat >"$dir/app.conf" <<CONF
HTTPAddr = 127.0.0.1
HTTPPort = $2
RunMode = prod
hostHttp_mit_qel = 127.0.0.1:$node_port
ShutdownTimeoutMs = 15000
CONF
  (cd "$dir" && exec "$api_bin" --config app.conf >>"$dir/output.log" 2>&1) &
  instance_pid[$1]=$!
  for _ in $(seq 200); do
    curl -fsS "http://127.0.0.1:$2/api/GetMaxBlock" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  echo "instance $1 did not start" >&2
  cat "$dir/output.log" >&2
  return 1
}
# SIGTERM, then the exit status into stopped_status (the drain: 0).
stop_instance() {  # name
  local pid="${instance_pid[$1]}"
  stopped_status=0
  kill -TERM "$pid"
  wait "$pid" || stopped_status=$?
  unset "instance_pid[$1]"
}

start_instance a "$port_a"
start_instance b "$port_b"

# nginx with the README's recipe: its ports, and its logs in the folder.
mkdir -p "$work/nginx"
recipe="$(awk '/^  ```nginx$/ { on = 1; next } on && /^  ```$/ { exit } on { sub(/^  /, ""); print }' "$root/README.md")"
[ -n "$recipe" ] || { echo "README.md has no nginx recipe" >&2; exit 1; }
sed -e "s/server 127\.0\.0\.1:8080 /server 127.0.0.1:$port_a /" \
    -e "s/server 127\.0\.0\.1:8081 /server 127.0.0.1:$port_b /" \
    -e "s/listen 443 ssl;/listen 127.0.0.1:$lb_port;/" \
    -e "s|/var/log/nginx/|$work/nginx/|g" <<<"$recipe" >"$work/nginx/qel-wallet-api.conf"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 2;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log crit;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  include $work/nginx/qel-wallet-api.conf;
}
CONF
nginx_ctl() { "$nginx_bin" -p "$work/nginx" -c "$work/nginx/nginx.conf" "$@"; }
nginx_ctl -t -q
nginx_ctl -g 'daemon off;' &
pids+=($!)
lb="http://127.0.0.1:$lb_port/api"
for _ in $(seq 100); do curl -fsS "$lb/GetMaxBlock" >/dev/null 2>&1 && break; sleep 0.05; done

cat >"$work/queries.lua" <<LUA
local paths = {
  "/api/GetBalance?address=$from",
  "/api/GetNonce?address=$from",
  "/api/GetMaxBlock",
}
local i = 0
request = function()
  i = i + 1
  return wrk.format("GET", paths[i % #paths + 1])
end
LUA
wrk -t2 -c"$connections" -d"$duration" -s "$work/queries.lua" "http://127.0.0.1:$lb_port" \
  >"$work/wrk.txt" 2>&1 &
wrk_pid=$!
pids+=("$wrk_pid")

# Transfers through nginx for as long as the load runs, one at a time.
transfers() {
  local nonce=0 sent=0 hashes=0 failures=0 resent=0
  : >"$work/hashes.txt"
  while kill -0 "$wrk_pid" 2>/dev/null; do
    local reply
    reply="$(curl -sS --max-time 30 -w ' %{http_code}' "$lb/SendTransactionQel?fromAddr=$from&toAddr=$to&pri=$pri&amount=0.001&nonce=$nonce" || true)"
    sent=$((sent + 1))
    if [[ "$reply" =~ \"errCode\":0,.*\"data\":\"([0-9a-f]{64})\".*\ 200$ ]]; then
      echo "${BASH_REMATCH[1]}" >>"$work/hashes.txt"
      hashes=$((hashes + 1)); nonce=$((nonce + 1))
    elif [[ "$reply" =~ \ 502$ ]]; then
      resent=$((resent + 1))  # nginx did not pass it on: the same nonce again
    else
      failures=$((failures + 1))
      echo "transfer $sent: $reply" >>"$work/transfer-failures.txt"
    fi
  done
  echo "$sent $hashes $failures $resent" >"$work/transfers.txt"
}
transfers &
transfers_pid=$!
pids+=("$transfers_pid")

# The rolling restart: a, then b, each while the load runs.
seconds="${duration%s}"
sleep $((seconds / 4))
stop_instance a
status_a="$stopped_status"
start_instance a "$port_a"
sleep $((seconds / 4))
stop_instance b
status_b="$stopped_status"
start_instance b "$port_b"

wait "$wrk_pid" || true
wait "$transfers_pid" || true
read -r sent hashes failures resent <"$work/transfers.txt"

# The chain's view: the nonce, and every hash on it.
data() { sed -n 's/.*"data":\([0-9]*\).*/\1/p'; }
node_nonce="$(curl -fsS "http://127.0.0.1:$port_a/api/GetNonce?address=$from" | data)"
missing=0
while read -r hash; do
  curl -fsS "http://127.0.0.1:$port_a/api/GetTxByHash?hash=$hash" | grep -q '"errCode":0' ||
    missing=$((missing + 1))
done <"$work/hashes.txt"

non2xx="$(sed -n 's/.*Non-2xx or 3xx responses: *\([0-9]*\).*/\1/p' "$work/wrk.txt")"
socket_errors="$(sed -n 's/.*Socket errors: *\(.*\)/\1/p' "$work/wrk.txt")"
requests="$(sed -n 's/^ *\([0-9]*\) requests in .*/\1/p' "$work/wrk.txt")"
cat "$work/wrk.txt"
cat <<FIGURES

rolling restart: $duration of wrk, $connections connections, through nginx to two instances
  queries answered:              ${requests:-?}
  non-2xx replies:               ${non2xx:-0}
  socket errors:                 ${socket_errors:-none}
  exit status on SIGTERM:        a $status_a, b $status_b
  transfers sent:                $sent (answered with a hash: $hashes, failure replies: $failures,
                                 nginx's 502 and sent again with the same nonce: $resent)
  sender's nonce on the node:    $node_nonce (must equal the hashes: $hashes)
  hashes not on the chain:       $missing
FIGURES

[ "${non2xx:-0}" = 0 ] && [ -z "$socket_errors" ] && [ "$status_a" = 0 ] && [ "$status_b" = 0 ] &&
  [ "$node_nonce" = "$hashes" ] && [ "$missing" = 0 ] && [ "$failures" = 0 ]
