#!/usr/bin/env bash
# Builds the Debian packages with debhelper (debian/) in OUT_DIR: the
# project's files are copied to OUT_DIR/src and dpkg-buildpackage runs
# there, so that nothing of the build lands in the work tree or beside it.
# Then packaging/check_packages.cmake checks how the packages split the
# build, and lintian --pedantic that they hold no error and no warning.
#
#   packaging/build-packages.sh OUT_DIR JOBS
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="$1"
jobs="${2:-4}"
case "$out" in /*) ;; *) out="$root/$out" ;; esac

rm -rf "$out"
mkdir -p "$out/src"
# What git knows of, committed or not, less what it ignores.
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
  xargs -0 -I{} find {} -maxdepth 0 -type f -print0 2>/dev/null |
  tar --null -T - -cf -) | tar -xf - -C "$out/src"

(cd "$out/src" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -b -us -uc)
cmake -DPACKAGES="$out" -P "$root/packaging/check_packages.cmake"
# Debian's own checks: no error, no warning (the overrides say why).
lintian --pedantic --fail-on error,warning "$out"/*.deb
ls "$out"/*.deb
