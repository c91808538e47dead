#!/bin/sh
# Finishes the -dbgsym packages that cpack writes (CMake 3.25) into what
# Debian's own dbgsym packages are: md5sums with paths relative to the root
# (cpack writes its staging paths), debug files 0644, and the documentation
# directory as a symlink to the one of the package they belong to (which
# holds copyright and changelog).
#   packaging/finish_dbgsym.sh DIR   every *-dbgsym_*.ddeb in DIR, in place
set -eu

dir=$1
for ddeb in "$dir"/*-dbgsym_*.ddeb; do
  [ -e "$ddeb" ] || continue
  package=$(dpkg-deb --field "$ddeb" Package)
  work=$(mktemp -d)
  dpkg-deb --raw-extract "$ddeb" "$work/root"
  find "$work/root/usr/lib/debug" -type f -name '*.debug' -exec chmod 0644 {} +
  mkdir -p "$work/root/usr/share/doc"
  ln -sfn "${package%-dbgsym}" "$work/root/usr/share/doc/$package"
  (cd "$work/root" && find usr -type f -exec md5sum {} + | LC_ALL=C sort -k2) \
    >"$work/root/DEBIAN/md5sums"
  chmod 0644 "$work/root/DEBIAN/md5sums"
  dpkg-deb --root-owner-group -Zgzip --build "$work/root" "$ddeb" >/dev/null
  rm -rf "$work"
done
