#!/usr/bin/env bash
# Installs every Debian package the build, tests, benchmarks and tools need,
# then the npm packages of tools/*/ (pinned by their package-lock.json).
# Idempotent: packages already present are skipped, apt is not touched at
# all when nothing is missing, and npm only when a lockfile changed.
# Packages named as arguments are installed too (scripts/rolling-restart.sh
# asks for nginx this way; the build and the tests never need it).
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
  libyaml-cpp-dev prometheus jq
  help2man dpkg-dev
  # What a bare Debian 12 (debootstrap --variant=minbase) lacks besides:
  # CPack's DEB generator runs file(1); gRPC loads the system's TLS roots.
  file ca-certificates
  "$@"
)

# Node.js for the npm tools: Debian's, unless the machine has one already.
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)

root="$(cd "$(dirname "$0")/.." && pwd)"
install_npm_tools() {
  local dir
  for dir in "$root"/tools/*/; do
    [ -f "$dir/package-lock.json" ] || continue
    # npm ci writes node_modules/.package-lock.json: newer than the lockfile means done.
    [ "$dir/node_modules/.package-lock.json" -nt "$dir/package-lock.json" ] && continue
    echo "installing npm packages of ${dir#"$root"/}"
    # No package's install scripts run: what comes from the registry is only unpacked.
    (cd "$dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error) ||
      echo "install-deps: npm could not install ${dir#"$root"/}; its tests will skip" >&2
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
# Debian's prometheus package (for promtool) would start a Prometheus server
# on :9090, the dev node's port: no package may start a service while we
# install (policy-rc.d answering 101), unless the machine has a policy already.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
  $sudo chmod 755 "$policy"
  trap '$sudo rm -f "$policy"' EXIT
fi
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
install_npm_tools
