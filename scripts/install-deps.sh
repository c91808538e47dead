#!/usr/bin/env bash
# Installs every Debian package the build, tests, benchmarks and tools need,
# then the npm packages of the ethers test (tests/ethers, pinned by its
# package-lock.json). Idempotent: packages already present are skipped, apt
# is not touched at all when nothing is missing, and npm only when the lock
# file is newer than what it installed. Packages named as arguments are installed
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
  help2man dpkg-dev
  "$@"
)

# Node.js and npm for the ethers test: Debian's, unless a node is there already
# (another build of Node.js brings its own npm, which Debian's npm conflicts with).
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

root="$(cd "$(dirname "$0")/.." && pwd)"
npm_packages() {
  local dir="$root/tests/ethers"
  [ -f "$dir/node_modules/.package-lock.json" ] &&
    [ "$dir/node_modules/.package-lock.json" -nt "$dir/package-lock.json" ] && return 0
  echo "installing the npm packages of tests/ethers"
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  npm_packages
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
npm_packages
