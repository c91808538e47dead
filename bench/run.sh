#!/usr/bin/env bash
# make bench: the load harness. Starts a development chain node that answers
# at once (--fixed-answers), a node that holds blocks of 1,000 and 10,000
# transactions (bench_block_node), the wallet API service on each, and the
# static-reply server; then measures every case side by side with its limit
# in this one run and prints one table. Every process is stopped at the end.
#
#   bench/run.sh [BUILD_DIR]
#   QEL_BENCH_SECONDS: seconds per run (2), QEL_BENCH_ROUNDS: rounds per case (3)
#
# Ports are ephemeral; nothing is pinned. Figures of one run are only
# comparable with each other: read the ratios, not the absolute numbers.
set -euo pipefail

. "$(dirname "$0")/../scripts/common.sh"
use_build build-release "${1:-}"
secs="${QEL_BENCH_SECONDS:-2}"
rounds="${QEL_BENCH_ROUNDS:-3}"
[[ "$secs" =~ ^[1-9][0-9]*$ && "$rounds" =~ ^[1-9][0-9]*$ ]] ||
  { echo "bench: QEL_BENCH_SECONDS and QEL_BENCH_ROUNDS take whole numbers from 1" >&2; exit 1; }
lua="$root/bench/load/query.lua"
keygen_bin="$build/src/apps/qel-keygen"
tools="$build/bench/load"
direct_bin="$build/bench/node/bench_node_direct"
need_built "bench: " " (make bench builds it)" "$node_bin" "$api_bin" "$keygen_bin" "$direct_bin" \
  "$tools/bench_block_node" "$tools/bench_static_server" "$tools/bench_sign_verify" \
  "$tools/bench_block_render" "$tools/bench_startup_time"
need_wrk bench

make_work qel-bench
stop_all() {
  stop_started
  rm -rf "$work"
}
trap stop_all EXIT INT TERM

fail() {
  echo "bench: $1" >&2
  [ -n "${2:-}" ] && [ -f "$2" ] && tail -20 "$2" >&2
  exit 1
}

# start NAME DIR PROGRAM ARGS...: runs the program in DIR with its output in
# DIR/NAME.log; the pid is the last of `pids`.
start() {
  local name="$1" dir="$2"
  shift 2
  mkdir -p "$dir"
  (cd "$dir" && exec "$@" >"$dir/$name.log" 2>&1) &
  pids+=($!)
}

# wait_for LOG REGEX: prints the first match of the sed regex (its group 1).
wait_for() {
  local log="$1" regex="$2" pid="${pids[-1]}" found=""
  for _ in $(seq 300); do
    found="$(sed -n "s/$regex/\1/p" "$log" 2>/dev/null | head -1)"
    [ -n "$found" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  [ -n "$found" ] || fail "no line matching '$regex' in $log" "$log"
  echo "$found"
}

# service NAME NODE_TARGET [LINE...]: a wallet API service on the node,
# with more lines in its app.conf; sets service_url and service_pid. (Not in
# a subshell: its pid must stay in `pids` for the end.)
service() {
  local dir="$work/$1"
  mkdir -p "$dir"
  printf 'HTTPAddr = 127.0.0.1\nHTTPPort = 0\nRunMode = prod\nhostHttp_mit_qel = %s\n' "$2" \
    >"$dir/app.conf"
  [ $# -le 2 ] || printf '%s\n' "${@:3}" >>"$dir/app.conf"
  start service "$dir" "$api_bin" --config "$dir/app.conf"
  service_pid="${pids[-1]}"
  service_url="http://$(wait_for "$dir/service.log" '.*HTTP server running on http:\/\/\([0-9.:]*\).*')"
}

# cpu_ticks PID: user plus system time of a process so far, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
clock_ticks="$(getconf CLK_TCK)"

# load URL PATH CONNECTIONS [PID]: wrk's figures line (see query.lua); with
# PID also cpu_us=, that process's CPU time per request in microseconds.
load() {
  local threads=$(($3 < 4 ? $3 : 4)) line before after
  [ -z "${4:-}" ] || before="$(cpu_ticks "$4")"
  line="$(wrk -t"$threads" -c"$3" -d"${secs}s" --latency -s "$lua" "$1" -- "$2" | grep '^WRK ')" ||
    fail "wrk gave no figures for $2"
  if [ -n "${4:-}" ]; then
    after="$(cpu_ticks "$4")"
    line="$line $(awk -v t="$((after - before))" -v hz="$clock_ticks" -v r="$(field "$line" requests)" \
      'BEGIN { printf "cpu_us=%.1f", (r > 0 ? t / hz * 1e6 / r : 0) }')"
  fi
  echo "$line"
}

# direct_run RPC CONNECTIONS [CHANNELS]: bench_node_direct's line for one
# rpc, over that many connections (1).
direct_run() {
  local line
  line="$("$direct_bin" "$node_target" --rpc "$1" --concurrency "$2" --seconds "$secs" \
    --warmup 0.3 --channels "${3:-1}" --address "$secp_from" | sed 's/  */ /g')"
  [ "$(field "$line" errors)" = "0" ] || fail "direct $1 had errors: $line"
  echo "$line ch=${3:-1}"
}

# direct_best RPC CONNECTIONS: the better of a direct run over one
# connection and one over the service's NodeChannels connections.
direct_best() {
  local one many
  one="$(direct_run "$1" "$2" 1)"
  [ "$node_channels" = 1 ] && { echo "$one"; return; }
  many="$(direct_run "$1" "$2" "$node_channels")"
  awk -v a="$(field "$one" rps)" -v b="$(field "$many" rps)" 'BEGIN { exit !(a >= b) }' &&
    echo "$one" || echo "$many"
}

# field LINE NAME: the value of NAME=value in a figures line.
field() { sed -n "s/.* $2=\([^ ]*\).*/\1/p" <<<" $1"; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# check VALUE OP LIMIT: "ok" or "MISS" for a target.
check() { awk -v v="$1" -v l="$3" -v op="$2" \
  'BEGIN { ok = (op == ">=") ? v >= l : v <= l; print ok ? "ok" : "MISS" }'; }

total_non2xx=0
total_socket_errors=0
count_errors() {
  total_non2xx=$((total_non2xx + $(field "$1" non2xx)))
  total_socket_errors=$((total_socket_errors + $(field "$1" socket_errors)))
}

# --- the processes -----------------------------------------------------------
# The grpc client's default NodeChannels: a quarter of the cores, 1 to 8
# (h2, the default transport, has one connection per HTTP thread).
node_channels=$(($(nproc) / 4))
node_channels=$((node_channels < 1 ? 1 : node_channels > 8 ? 8 : node_channels))
start devnode "$work/devnode" "$node_bin" --fixed-answers --port 0 --quiet
node_target="$(wait_for "$work/devnode/devnode.log" '^listening on \(.*\)$')"
start devnode2 "$work/devnode2" "$node_bin" --fixed-answers --port 0 --quiet
node2_target="$(wait_for "$work/devnode2/devnode2.log" '^listening on \(.*\)$')"
read -r _ secp_from _ _ secp_pri _ < <(grep -m1 '^  secp256k1 ' "$work/devnode/devnode.log")
read -r _ ed_from _ _ ed_pri _ < <(grep -m1 '^  ed25519 ' "$work/devnode/devnode.log")
read -r _ to_addr _ < <(grep '^  secp256k1 ' "$work/devnode/devnode.log" | sed -n 2p)

start blocknode "$work/blocknode" "$tools/bench_block_node" --sizes 1000,10000
block_target="$(wait_for "$work/blocknode/blocknode.log" '^listening on \(.*\)$')"

startup="$("$tools/bench_startup_time" "$api_bin" "$node_target" --runs 5)"

service api "$node_target" "NodeTransport = grpc"
api="$service_url" api_pid="$service_pid"
# The same service on the HTTP/2 node client (NodeTransport = h2).
service api_h2 "$node_target" "NodeTransport = h2"
api_h2="$service_url" api_h2_pid="$service_pid"
service one_channel "$node_target" "NodeChannels = 1"
api_one="$service_url" api_one_pid="$service_pid"
service two_nodes "$node_target,$node2_target" "NodeBalancing = round_robin"
api_two="$service_url" api_two_pid="$service_pid"
service lookups "$block_target"
lookup_api="$service_url"
# HTTPS beside plain HTTP on one service, with a throw-away certificate.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$work/tls.key" -out "$work/tls.crt" 2>/dev/null ||
  fail "openssl could not make the bench certificate"
service tls "$node_target" "EnableHTTPS = true" "HTTPSPort = 0" "HTTPSCertFile = $work/tls.crt" \
  "HTTPSKeyFile = $work/tls.key"
api_tls_plain="$service_url" api_tls_pid="$service_pid"
api_tls="https://$(wait_for "$work/tls/service.log" '.*HTTPS server running on https:\/\/\([0-9.:]*\).*')"
# A fixed node behind TLS (the same certificate), and a service of each
# transport on it.
start devnode_tls "$work/devnode_tls" "$node_bin" --fixed-answers --port 0 --quiet \
  --tls-cert "$work/tls.crt" --tls-key "$work/tls.key"
node_tls_target="$(wait_for "$work/devnode_tls/devnode_tls.log" '^listening on \(.*\)$')"
for transport in grpc h2; do
  service "node_tls_$transport" "$node_tls_target" "NodeTransport = $transport" "NodeTLS = true" \
    "NodeCAFile = $work/tls.crt"
  declare "api_node_tls_$transport=$service_url" "api_node_tls_${transport}_pid=$service_pid"
done
start static "$work/static" "$tools/bench_static_server"
static="http://$(wait_for "$work/static/static.log" '.*HTTP server running on http:\/\/\([0-9.:]*\).*')"
threads="$("$tools/bench_sign_verify" --print-threads)"
# The lookups load as many connections as the renderer has threads: half
# the service's threads, leaving cores to the node and to wrk.
lookup_conns=$(((threads + 1) / 2))

# median VALUES...: the middle value (the mean of the two middle ones).
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
  if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# pairs KEY SERVICE_COMMAND LIMIT_COMMAND [NODE_COMMAND]: runs the commands
# `rounds` times, each service run right before its limit run, and keeps
# every figures line as fig[s_KEY_<n>], fig[l_KEY_<n>] (and fig[n_KEY_<n>]).
# The ratios of a case are the medians of the per-round ratios, so that a
# slow patch of the machine spoils one round, not the comparison.
declare -A fig
pairs() {
  local key="$1" service_cmd="$2" limit_cmd="$3" node_cmd="${4:-}" n
  for n in $(seq "$rounds"); do
    fig[s_${key}_$n]="$(eval "$service_cmd")"
    count_errors "${fig[s_${key}_$n]}"
    fig[l_${key}_$n]="$(eval "$limit_cmd")"
    [ -z "$node_cmd" ] || fig[n_${key}_$n]="$(eval "$node_cmd")"
  done
}
# each SIDE KEY FIELD: that field of every round.
each() {
  local n
  for n in $(seq "$rounds"); do field "${fig[$1_$2_$n]}" "$3" | sed 's/ms$//'; done
}
# pair_ratio KEY SERVICE_FIELD LIMIT_FIELD [SIDE]: the median of the
# rounds' ratios of the service to the limit (SIDE l, the default) or to
# the node (SIDE n).
pair_ratio() {
  local n values=() side="${4:-l}"
  for n in $(seq "$rounds"); do
    values+=("$(ratio "$(field "${fig[s_$1_$n]}" "$2")" \
      "$(field "${fig[${side}_$1_$n]}" "$3" | sed 's/ms$//')")")
  done
  median "${values[@]}" | awk '{ if ($1 == "-") print; else printf "%.2f\n", $1 }'
}

rows=()
row() { rows+=("$(printf "$@")"); }

# --- queries: service, direct gRPC, static reply -----------------------------
declare -A static_rps
for conns in 1 64 256; do
  runs=()
  for _ in $(seq "$rounds"); do
    line="$(load "$static" /api/static "$conns")"
    count_errors "$line"
    runs+=("$(field "$line" rps)")
  done
  static_rps[$conns]="$(median "${runs[@]}")"
done
queries=("GetMaxBlock|/api/GetMaxBlock|GetMaxBlockHeight"
  "GetBalance|/api/GetBalance?address=$secp_from|GetAvailableBalance"
  "GetNonce|/api/GetNonce?address=$secp_from|GetAddressNonceAt")
# query_row NAME CONNS KEY VERDICT: one line of the queries table.
query_row() {
  row '%-22s %5s %9.0f %7.2f %7.2f %6.1f | %9.0f %7.2f %7.2f %3s | %5s %5s %5s | %9.0f %s' \
    "$1" "$2" "$(median $(each s "$3" rps))" "$(median $(each s "$3" p50_ms))" \
    "$(median $(each s "$3" p99_ms))" "$(median $(each s "$3" cpu_us))" \
    "$(median $(each l "$3" rps))" "$(median $(each l "$3" p50))" "$(median $(each l "$3" p99))" \
    "$(median $(each l "$3" ch))" "$(pair_ratio "$3" rps rps)" "$(pair_ratio "$3" p50_ms p50)" \
    "$(pair_ratio "$3" p99_ms p99)" "${static_rps[$2]}" "$4"
}
for query in "${queries[@]}"; do
  IFS='|' read -r name path rpc <<<"$query"
  for transport in grpc h2; do
  service_var=api service_pid_var=api_pid
  [ "$transport" = h2 ] && service_var=api_h2 service_pid_var=api_h2_pid
  for conns in 1 64 256; do
    key="${name}_${transport}_$conns"
    pairs "$key" "load \"\$$service_var\" \"$path\" $conns \"\$$service_pid_var\"" \
      "direct_best $rpc $conns"
    verdict=""
    [ "$conns" = 1 ] && verdict="$(check "$(pair_ratio "$key" p50_ms p50)" '<=' 1.6)"
    [ "$conns" = 64 ] && verdict="$(check "$(pair_ratio "$key" rps rps)" '>=' 0.9)/$(check \
      "$(pair_ratio "$key" p99_ms p99)" '<=' 1.5)/$(check "$(median $(each s "$key" cpu_us))" \
      '<=' 40)"
    query_row "$name $transport" "$conns" "$key" "$verdict"
  done
  done
done
# NodeChannels at 1 beside its default (the rows above), and two nodes
# under round_robin (against the best direct figure on one of them).
for conns in 64 256; do
  key="one_channel_$conns"
  pairs "$key" "load \"\$api_one\" /api/GetMaxBlock $conns \"\$api_one_pid\"" \
    "direct_best GetMaxBlockHeight $conns"
  query_row "GetMaxBlock channels=1" "$conns" "$key" ""
done
for conns in 64 256; do
  key="two_nodes_$conns"
  pairs "$key" "load \"\$api_two\" /api/GetMaxBlock $conns \"\$api_two_pid\"" \
    "direct_best GetMaxBlockHeight $conns"
  query_row "GetMaxBlock 2 nodes rr" "$conns" "$key" ""
done
rss_kib="$(awk '/^VmHWM:/ { print $2 }' "/proc/$api_pid/status")"
rss_h2_kib="$(awk '/^VmHWM:/ { print $2 }' "/proc/$api_h2_pid/status")"

# --- GetBalance over keep-alive TLS against plain HTTP, same service ---------
tls_path="/api/GetBalance?address=$secp_from"
pairs tls_64 "load \"\$api_tls\" \"$tls_path\" 64 \"\$api_tls_pid\"" \
  "load \"\$api_tls_plain\" \"$tls_path\" 64 \"\$api_tls_pid\""
tls_ratio="$(pair_ratio tls_64 rps rps)"
tls_row="$(printf '%-22s %5s %9.0f %7.2f %7.2f %6.1f | %9.0f %7.2f %7.2f %6.1f | %5s %s' \
  "GetBalance https" 64 "$(median $(each s tls_64 rps))" "$(median $(each s tls_64 p50_ms))" \
  "$(median $(each s tls_64 p99_ms))" "$(median $(each s tls_64 cpu_us))" \
  "$(median $(each l tls_64 rps))" "$(median $(each l tls_64 p50_ms))" \
  "$(median $(each l tls_64 p99_ms))" "$(median $(each l tls_64 cpu_us))" "$tls_ratio" \
  "$(check "$tls_ratio" '>=' 0.8)")"

# --- GetBalance with TLS to the node against plaintext, per transport --------
node_tls_rows=()
for transport in grpc h2; do
  tls_var="api_node_tls_$transport" tls_pid_var="api_node_tls_${transport}_pid"
  plain_var=api plain_pid_var=api_pid
  [ "$transport" = h2 ] && plain_var=api_h2 plain_pid_var=api_h2_pid
  key="node_tls_$transport"
  pairs "$key" "load \"\$$tls_var\" \"$tls_path\" 64 \"\$$tls_pid_var\"" \
    "load \"\$$plain_var\" \"$tls_path\" 64 \"\$$plain_pid_var\""
  r="$(pair_ratio "$key" rps rps)"
  node_tls_rows+=("$(printf '%-22s %5s %9.0f %7.2f %7.2f %6.1f | %9.0f %7.2f %7.2f %6.1f | %5s %s' \
    "GetBalance node-tls $transport" 64 "$(median $(each s "$key" rps))" \
    "$(median $(each s "$key" p50_ms))" "$(median $(each s "$key" p99_ms))" \
    "$(median $(each s "$key" cpu_us))" "$(median $(each l "$key" rps))" \
    "$(median $(each l "$key" p50_ms))" "$(median $(each l "$key" p99_ms))" \
    "$(median $(each l "$key" cpu_us))" "$r" "$(check "$r" '>=' 0.8)")")
done

# --- native transfers: service against raw sign-plus-verify ------------------
# Enough connections to keep every server thread signing while others wait
# for the node: at 64 the threads idle between round trips, and the figure
# would be one of latency, not of the signing capacity it is compared with.
transfer_conns=256
transfer_rows=()
submit_rows=()
for scheme in secp256k1 ed25519; do
  if [ "$scheme" = secp256k1 ]; then from="$secp_from" pri="$secp_pri"; else from="$ed_from" pri="$ed_pri"; fi
  path="/api/SendTransactionQel?fromAddr=$from&toAddr=$to_addr&pri=$pri&amount=1.5&nonce=0"
  pairs "$scheme" "load \"\$api_h2\" \"$path\" $transfer_conns \"\$api_h2_pid\"" \
    "\"\$tools/bench_sign_verify\" --scheme $scheme --threads $threads --seconds $secs" \
    "direct_run SendTransaction $transfer_conns"
  r="$(pair_ratio "$scheme" rps rate)"
  r_node="$(pair_ratio "$scheme" rps rps n)"
  # Against the lower of the two ceilings: the higher of the two ratios.
  r_min="$(awk -v a="$r" -v b="$r_node" 'BEGIN { printf "%.2f", (a > b ? a : b) }')"
  transfer_rows+=("$(printf '%-22s %5s %9.0f %7.2f %7.2f %6.1f | %9.0f %-15s | %5s | %9.0f %5s | %5s %s' \
    "SendTransactionQel" "$transfer_conns" "$(median $(each s "$scheme" rps))" \
    "$(median $(each s "$scheme" p50_ms))" "$(median $(each s "$scheme" p99_ms))" \
    "$(median $(each s "$scheme" cpu_us))" "$(median $(each l "$scheme" rate))" \
    "$scheme x$threads" "$r" "$(median $(each n "$scheme" rps))" "$r_node" "$r_min" \
    "$(check "$r_min" '>=' 0.7)")")

  # The same transfer signed elsewhere: the service checks the signature
  # and submits, it signs nothing. Against the node's own ceiling, and
  # beside the row above (x send: its rate over SendTransactionQel's).
  tx="$(curl -s "$api_h2/api/BuildTransactionQel?fromAddr=$from&toAddr=$to_addr&amount=1.5&nonce=0" |
    sed -n 's/.*"tx":"\([0-9a-f]*\)".*/\1/p')"
  sign="$(printf '%s\n' "$pri" | "$keygen_bin" sign "$tx")" || fail "qel-keygen sign failed for $scheme"
  submit_key="submit_$scheme"
  pairs "$submit_key" "load \"\$api_h2\" \"/api/SubmitTransactionQel?tx=$tx&sign=$sign\" $transfer_conns \"\$api_h2_pid\"" \
    "direct_run SendTransaction $transfer_conns"
  r_submit_node="$(pair_ratio "$submit_key" rps rps)"
  r_submit_send="$(ratio "$(median $(each s "$submit_key" rps))" "$(median $(each s "$scheme" rps))")"
  submit_rows+=("$(printf '%-22s %5s %9.0f %7.2f %7.2f %6.1f | %9.0f %-15s | %5s | %5s %s' \
    "SubmitTransactionQel" "$transfer_conns" "$(median $(each s "$submit_key" rps))" \
    "$(median $(each s "$submit_key" p50_ms))" "$(median $(each s "$submit_key" p99_ms))" \
    "$(median $(each s "$submit_key" cpu_us))" "$(median $(each l "$submit_key" rps))" \
    "$scheme node" "$r_submit_node" "$r_submit_send" \
    "$(check "$r_submit_node" '>=' 0.7)")")
done

# --- lookups: service against in-process decode-and-render -------------------
lookup_rows=()
for size in 1000 10000; do
  key="block$size"
  pairs "$key" "load \"\$lookup_api\" \"/api/GetTxByBlock?blockNum=$size\" $lookup_conns" \
    "\"\$tools/bench_block_render\" --transactions $size --threads $lookup_conns --seconds $secs"
  r="$(pair_ratio "$key" rps rate)"
  verdict=""
  [ "$size" = 10000 ] && verdict="$(check "$r" '>=' 0.8)"
  lookup_rows+=("$(printf '%-22s %5s %9.1f %7.1f %7.2f | %9.1f %-15s | %5s %s' \
    "GetTxByBlock ${size}tx" "$lookup_conns" "$(median $(each s "$key" rps))" \
    "$(awk -v b="$(median $(each s "$key" bytes_per_s))" 'BEGIN { printf "%.1f", b / 1048576 }')" \
    "$(median $(each s "$key" p99_ms))" "$(median $(each l "$key" rate))" "x$lookup_conns" "$r" \
    "$verdict")")
done

# --- the table ---------------------------------------------------------------
startup_ms="$(field "$startup" median_ms)"
rss_mib="$(awk -v k="$rss_kib" 'BEGIN { printf "%.1f", k / 1024 }')"
rss_h2_mib="$(awk -v k="$rss_h2_kib" 'BEGIN { printf "%.1f", k / 1024 }')"
echo
echo "Qel wallet API load run, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, service with" \
  "$threads HTTP threads (h2: a node connection each; grpc: NodeChannels $node_channels);" \
  "each case $rounds rounds of ${secs} s," \
  "service then limit; medians"
echo
printf '%-22s %5s %9s %7s %7s %6s | %9s %7s %7s %3s | %5s %5s %5s | %9s %s\n' "Queries" conns \
  "rps" "p50ms" "p99ms" "cpuus" "direct" "p50ms" "p99ms" "ch" "x rps" "x p50" "x p99" "static" \
  "target"
printf '%s\n' "${rows[@]}"
echo
printf '%-22s %5s %9s %7s %7s %6s | %9s %7s %7s %6s | %5s %s\n' "TLS" conns "rps" "p50ms" \
  "p99ms" "cpuus" "plain" "p50ms" "p99ms" "cpuus" "x rps" "target"
echo "$tls_row"
printf '%s\n' "${node_tls_rows[@]}"
echo
printf '%-22s %5s %9s %7s %7s %6s | %9s %-15s | %5s | %9s %5s | %5s %s\n' "Native transfer" \
  conns "rps" "p50ms" "p99ms" "cpuus" "raw/s" "sign+verify" "x" "node/s" "x" "x min" "target"
printf '%s\n' "${transfer_rows[@]}"
echo
printf '%-22s %5s %9s %7s %7s %6s | %9s %-15s | %5s | %5s %s\n' "Signed elsewhere" \
  conns "rps" "p50ms" "p99ms" "cpuus" "node/s" "limit" "x" "x send" "target"
printf '%s\n' "${submit_rows[@]}"
echo
printf '%-22s %5s %9s %7s %7s | %9s %-15s | %5s %s\n' "Lookups" conns "rps" "MiB/s" "p99ms" \
  "local/s" "decode+render" "x" "target"
printf '%s\n' "${lookup_rows[@]}"
echo
printf '%-36s %8s ms   %s\n' "Start-up, exec to accepting (median)" "$startup_ms" \
  "$(check "$startup_ms" '<=' 100)"
printf '%-36s %8s MiB  %s\n' "Peak RSS after the 256-conn queries" "$rss_mib" \
  "$(check "$rss_mib" '<=' 64)"
printf '%-36s %8s MiB  %s\n' "Peak RSS of the h2 service" "$rss_h2_mib" \
  "$(check "$rss_h2_mib" '<=' 64)"
printf '%-36s %8s      %s\n' "Non-2xx replies, all wrk runs" "$total_non2xx" \
  "$(check "$total_non2xx" '<=' 0)"
printf '%-36s %8s      %s\n' "Socket errors, all wrk runs" "$total_socket_errors" \
  "$(check "$total_socket_errors" '<=' 0)"
echo
echo "x: service / limit, the median of the rounds' ratios; direct: the better of one connection and"
echo "NodeChannels connections (ch); cpuus: the service's CPU time per request (user + system, all"
echo "threads); node/s: the node's own ceiling for the transfer's SendTransaction (bench_node_direct,"
echo "same concurrency); x min: against the lower of raw/s and node/s; x send: SubmitTransactionQel's"
echo "rate over SendTransactionQel's for the same transfer. Targets: queries at 1 conn x p50 <= 1.6;"
echo "at 64 conns x rps >= 0.9, x p99 <= 1.5 and cpuus <= 40; transfers x min >= 0.7; signed"
echo "elsewhere x >= 0.7 of the node; GetTxByBlock 10000tx x >= 0.8; GetBalance over TLS x rps >= 0.8"
echo "of plain HTTP on the same service (keep-alive, 64 conns); node-tls: the service with TLS to the"
echo "node against the same transport in plaintext, x rps >= 0.8. grpc / h2: NodeTransport of the"
echo "service (grpc++'s channels, or HTTP/2 over nghttp2 on each HTTP thread's loop)."
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)."
