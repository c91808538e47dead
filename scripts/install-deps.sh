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
  libnghttp2-dev libboost-dev libsecp256k1-dev libsodium-dev libssl-dev
  libspdlog-dev libfmt-dev libsimdjson-dev libcli11-dev
  libsystemd-dev
  libgtest-dev libgmock-dev libbenchmark-dev wrk curl openssl
  help2man dpkg-dev
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# The npm packages of the grpc-js interop server (tests/grpcjs), pinned by
# its package-lock.json; without node and npm the interop tests skip.
grpcjs_packages() {
  local dir
  dir="$(cd "$(dirname "$0")/.." && pwd)/tests/grpcjs"
  command -v npm >/dev/null 2>&1 || return 0
  [ -d "$dir/node_modules/@grpc/grpc-js" ] && [ "$dir/node_modules/.package-lock.json" -nt "$dir/package-lock.json" ] && return 0
  npm ci --prefix "$dir" --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null ||
    echo "install-deps: npm could not install tests/grpcjs; the grpc-js interop tests will skip" >&2
}

if [ ${#missing[@]} -eq 0 ]; then
  grpcjs_packages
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
grpcjs_packages
