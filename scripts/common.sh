# Sourced by the scripts that run the programs of a build (make run, make
# bench, the soak and the rolling restart); not run on its own. Sets root,
# the checkout, and pids, the processes the script starts (for stop_started).

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
pids=()

# Sets build to BUILD_DIR (DEFAULT when it is empty) as an absolute path, and
# node_bin and api_bin to the development node and the wallet API service in
# it.
#   use_build DEFAULT [BUILD_DIR]
use_build() {
  build="${2:-$1}"
  case "$build" in /*) ;; *) build="$root/$build" ;; esac
  node_bin="$build/src/apps/qel-devnode"
  api_bin="$build/src/apps/qel-wallet-api"
}

# Exits with "<BEFORE><program> is not built<AFTER>" for the first program
# that is not there.
#   need_built BEFORE AFTER PROGRAM...
need_built() {
  local before="$1" after="$2" program
  shift 2
  for program in "$@"; do
    [ -x "$program" ] || { echo "$before$program is not built$after" >&2; exit 1; }
  done
}

# Exits with "NAME: wrk is not installed (...)" when wrk is missing.
#   need_wrk NAME
need_wrk() {
  command -v wrk >/dev/null || { echo "$1: wrk is not installed (scripts/install-deps.sh)" >&2; exit 1; }
}

# Sets work to a fresh folder under TMPDIR (/tmp) named after NAME.
#   make_work NAME
make_work() {
  work="$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")"
}

# Clears the exit traps, stops the processes in pids and waits for each.
stop_started() {
  local pid
  trap - EXIT INT TERM
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
