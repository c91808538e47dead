-- wrk script of bench/run.sh: GET of one path with its query string (the
-- first script argument) on every request, and one line of figures at the
-- end for the harness to read.
--
--   wrk -t4 -c64 -d3s --latency -s query.lua http://127.0.0.1:8080 -- "/api/GetNonce?address=Qel0..."

function init(args)
  wrk.path = args[1]
end

function done(summary, latency, requests)
  local e = summary.errors
  local seconds = summary.duration / 1e6
  io.write(string.format(
    "WRK requests=%d rps=%.1f bytes_per_s=%.0f p50_ms=%.3f p99_ms=%.3f non2xx=%d socket_errors=%d\n",
    summary.requests, summary.requests / seconds, summary.bytes / seconds,
    latency:percentile(50) / 1000, latency:percentile(99) / 1000,
    e.status, e.connect + e.read + e.write + e.timeout))
end
