#!/usr/bin/env bash
# make run: the quick start. Starts the development chain node and the wallet
# API service on it, prints the development accounts, the node's Ethereum
# JSON-RPC URL and three curl lines to try, and stops both on Ctrl-C. The chain is kept in <build>/run/chain.state
# between runs; delete that file to start afresh.
#
#   scripts/run.sh [BUILD_DIR]      QEL_HTTP_PORT (8080), QEL_NODE_PORT (9090),
#                                   QEL_ETH_RPC_PORT (8545)
set -euo pipefail

build="${1:-build}"
root="$(cd "$(dirname "$0")/.." && pwd)"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
node_bin="$build/src/apps/qel-devnode"
api_bin="$build/src/apps/qel-wallet-api"
http_port="${QEL_HTTP_PORT:-8080}"
node_port="${QEL_NODE_PORT:-9090}"
eth_rpc_port="${QEL_ETH_RPC_PORT:-8545}"
run_dir="$build/run"

if [ ! -x "$node_bin" ]; then
  echo "qel-devnode is not built yet ($node_bin): run make build first" >&2
  exit 1
fi
mkdir -p "$run_dir"

pids=()
stop() {
  trap - INT TERM EXIT
  echo
  echo "stopping"
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop INT TERM EXIT

"$node_bin" --port "$node_port" --eth-rpc-port "$eth_rpc_port" --state "$run_dir/chain.state" >"$run_dir/devnode.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  grep -q '^listening on ' "$run_dir/devnode.log" && break
  kill -0 "${pids[0]}" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q '^listening on ' "$run_dir/devnode.log"; then
  cat "$run_dir/devnode.log" >&2
  echo "qel-devnode did not start (is port $node_port or $eth_rpc_port taken? set QEL_NODE_PORT" \
    "or QEL_ETH_RPC_PORT)" >&2
  exit 1
fi
echo "Development chain node: $(grep '^listening on ' "$run_dir/devnode.log")  (log: $run_dir/devnode.log)"
grep -E '^(accounts|state loaded|  )' "$run_dir/devnode.log"
echo "Ethereum JSON-RPC (ethers, viem, cast; chain id 2559): http://127.0.0.1:$eth_rpc_port"

if [ ! -x "$api_bin" ]; then
  echo
  echo "qel-wallet-api is not built yet ($api_bin); the node runs alone. Ctrl-C stops it."
  wait "${pids[0]}"
  exit 0
fi

# The service writes listener.log into its working directory.
(cd "$run_dir" && QEL_NODE="127.0.0.1:$node_port" QEL_HTTP_PORT="$http_port" \
  exec "$api_bin" --config "$root/conf/dev/app.conf" >"$run_dir/wallet-api.log" 2>&1) &
pids+=($!)
api="http://127.0.0.1:$http_port/api"
for _ in $(seq 100); do
  curl -fsS "$api/GetMaxBlock" >/dev/null 2>&1 && break
  kill -0 "${pids[1]}" 2>/dev/null || break
  sleep 0.1
done
if ! curl -fsS "$api/GetMaxBlock" >/dev/null 2>&1; then
  cat "$run_dir/wallet-api.log" >&2
  echo "qel-wallet-api did not start (is port $http_port taken? set QEL_HTTP_PORT)" >&2
  exit 1
fi
echo "Wallet API: http://127.0.0.1:$http_port  (log: $run_dir/wallet-api.log)"

# The first secp256k1 and the first ed25519 account of the table.
read -r _ from _ _ pri _ < <(grep -m1 '^  secp256k1 ' "$run_dir/devnode.log")
read -r _ to _ < <(grep -m1 '^  ed25519 ' "$run_dir/devnode.log")
data() { sed -n 's/.*"data":\([0-9]*\).*/\1/p'; }
nonce="$(curl -fsS "$api/GetNonce?address=$from" | data)"
height="$(curl -fsS "$api/GetMaxBlock" | data)"
cat <<LINES

Try (the transfer's block is the lookup's):
  curl -s "$api/GetBalance?address=$from"
  curl -s "$api/SendTransactionQel?fromAddr=$from&toAddr=$to&pri=$pri&amount=1.5&nonce=${nonce:-0}"
  curl -s "$api/GetTxByBlock?blockNum=$(( ${height:-0} + 1 ))"

Ctrl-C stops both.
LINES
wait -n "${pids[@]}" || true
