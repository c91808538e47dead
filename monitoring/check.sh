#!/usr/bin/env bash
# Checks the alert rules and the dashboard with promtool: the rules parse
# (promtool check rules) and fire as their unit tests expect (promtool test
# rules), every dashboard expression parses as PromQL, and every metric the
# two name is one the service writes. Exits 77 (CTest's skip) with the reason
# when promtool is missing (Debian package prometheus).
#
#   monitoring/check.sh [SOURCE_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="${1:-$here/..}"

if ! command -v promtool >/dev/null 2>&1; then
  echo "skipped: promtool is not installed (Debian package prometheus; scripts/install-deps.sh installs it)"
  exit 77
fi
if ! command -v jq >/dev/null 2>&1; then
  echo "skipped: jq is not installed (Debian package jq)"
  exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

promtool check rules "$here/qel-wallet-api.rules.yml"
(cd "$here" && promtool test rules qel-wallet-api.rules.test.yml)

# The dashboard's expressions as recording rules, its variables replaced by
# values of their kind, so that promtool parses each one.
{
  echo "groups:"
  echo "  - name: dashboard"
  echo "    rules:"
  jq -r '.panels[] | .title as $t | .targets[] | [$t, .expr] | @json' "$here/qel-wallet-api.dashboard.json" |
    while IFS= read -r pair; do
      n=$((${n:-0} + 1))
      expr="$(jq -r '.[1]' <<<"$pair" | sed -e 's/\$__rate_interval/5m/g' -e 's/\$job/qel-wallet-api/g' -e 's/\$instance/.+/g')"
      echo "      - record: dashboard:expression_$n"
      echo "        expr: $(jq -Rn --arg e "$expr" '$e')"
    done
} >"$work/dashboard.rules.yml"
echo "dashboard expressions: $(grep -c 'record:' "$work/dashboard.rules.yml")"
promtool check rules "$work/dashboard.rules.yml"

# Every metric named is one the service writes.
missing=0
for name in $(grep -ohE '\b(qel|process)_[a-z_]+' "$here/qel-wallet-api.rules.yml" "$here/qel-wallet-api.dashboard.json" | sort -u); do
  base="${name%_bucket}"
  if ! grep -rqF "\"$base\"" "$source_dir/src/api"; then
    echo "not a metric of the service: $name"
    missing=1
  fi
done
exit "$missing"
