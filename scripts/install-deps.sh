#!/usr/bin/env bash
# Installs every Debian package the build, tests, benchmarks and tools need.
# Idempotent: packages already present are skipped, and apt is not touched
# at all when nothing is missing. Packages named as arguments are installed
# too (scripts/rolling-restart.sh asks for nginx this way; the build and the
# tests never need it).
#
#   scripts/install-deps.sh [EXTRA_PACKAGE...]
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config make clang libclang-rt-14-dev clang-format
  libgrpc++-dev libprotobuf-dev protobuf-compiler protobuf-compiler-grpc
  libboost-dev libsecp256k1-dev libsodium-dev libssl-dev
  libspdlog-dev libfmt-dev libsimdjson-dev libcli11-dev
  libsystemd-dev
  libgtest-dev libgmock-dev libbenchmark-dev wrk curl openssl
  libyaml-cpp-dev prometheus jq
  help2man dpkg-dev
  "$@"
)

# The pinned npm tools (tools/*/package-lock.json), with the machine's npm;
# without npm their tests skip and say so.
install_npm_tools() {
  command -v npm >/dev/null 2>&1 || return 0
  local root lock
  root="$(cd "$(dirname "$0")/.." && pwd)"
  for lock in "$root"/tools/*/package-lock.json; do
    local dir
    dir="$(dirname "$lock")"
    if [ ! -f "$dir/node_modules/.package-lock.json" ] || [ "$lock" -nt "$dir/node_modules/.package-lock.json" ]; then
      echo "installing npm tools in ${dir#"$root"/}"
      npm ci --prefix "$dir" --no-audit --no-fund --loglevel=error
    fi
  done
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  install_npm_tools
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi

echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
install_npm_tools
