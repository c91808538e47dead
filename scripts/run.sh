#!/usr/bin/env bash
# make run: the quick start. Lists what has been built so far.
set -euo pipefail
build="${1:-build}"
echo "Built programs in $build/src/apps:"
ls "$build/src/apps" 2>/dev/null | grep '^qel-' || echo "  (none yet)"
