#!/usr/bin/env bash
# Lints an OpenAPI document with the pinned redocly CLI of this folder under
# the recommended rules. Exits 77 (CTest's skip) with the reason when node or
# the CLI is not installed, or node is older than the CLI takes (scripts/install-deps.sh installs it when npm is
# there).
#
#   tools/redocly/lint.sh DOCUMENT
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
document="${1:?usage: lint.sh DOCUMENT}"
cli="$here/node_modules/@redocly/cli/bin/cli.js"

if ! command -v node >/dev/null 2>&1; then
  echo "skipped: node is not installed (the redocly CLI runs on node 20.19 or later)"
  exit 77
fi
if ! node -e 'const [a, b] = process.versions.node.split(".").map(Number);
              process.exit(a > 20 || (a === 20 && b >= 19) ? 0 : 1)'; then
  echo "skipped: node $(node --version) is older than the redocly CLI takes (20.19 or later)"
  exit 77
fi
if [ ! -f "$cli" ]; then
  echo "skipped: $cli is missing (run scripts/install-deps.sh, which runs npm ci in tools/redocly)"
  exit 77
fi
# No usage reports leave the machine.
export REDOCLY_TELEMETRY=off REDOCLY_SUPPRESS_UPDATE_NOTICE=true
# redocly exits 0 on warnings; a warning fails here too.
out="$(node "$cli" lint --config "$here/redocly.yaml" --format stylish "$document" 2>&1)" || {
  echo "$out"
  exit 1
}
echo "$out"
if grep -Eq '^ +[0-9]+:[0-9]+ +warning' <<<"$out"; then
  echo "warnings count as failures"
  exit 1
fi
