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
  help2man dpkg-dev
  # What a bare Debian 12 (debootstrap --variant=minbase) lacks besides:
  # CPack's DEB generator runs file(1); gRPC loads the system's TLS roots.
  file ca-certificates
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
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
