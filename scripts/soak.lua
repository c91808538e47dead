-- wrk script of scripts/soak.sh: mixed traffic in which every request is
-- one that must succeed, checked reply by reply.
--
--   wrk -t256 -c256 -d600s -s soak.lua http://127.0.0.1:PORT -- ACCOUNTS_FILE CONTRACT
--
-- One connection per wrk thread, so each thread's requests run one after
-- the other. Thread i < number of accounts owns account i and sends its
-- transfers with nonces 0, 1, 2, ... (the token holder, the first account,
-- sends tokens every other time); after each transfer it looks the hash up
-- and asks the nonce. Every other thread asks balances, token balances,
-- nonces, the height and blocks below it. A reply counts as failed when its
-- status is not 200, its errCode not 0, or its data not what it must be.
--
-- ACCOUNTS_FILE: one account a line, "scheme address pri ethAddress".

local threads = {}
local counter = 0

function setup(thread)
  thread:set("id", counter)
  counter = counter + 1
  table.insert(threads, thread)
end

local accounts = {}
local contract
-- Globals, so that done() can read them from each thread: me, naccounts,
-- myaddress, nonce, sent, failed, failures.
local kind, step, hash, height, resync

local function escape(text)
  return (text:gsub("[^%w%-%._~]", function(c) return string.format("%%%02X", c:byte()) end))
end

local function get(path, params)
  local query = {}
  for _, pair in ipairs(params) do table.insert(query, pair[1] .. "=" .. escape(pair[2])) end
  return wrk.format("GET", path .. "?" .. table.concat(query, "&"))
end

function init(args)
  for line in io.lines(args[1]) do
    local scheme, address, pri, eth = line:match("^(%S+) (%S+) (%S+) ?(%S*)$")
    if scheme then table.insert(accounts, {scheme = scheme, address = address, pri = pri, eth = eth}) end
  end
  contract = args[2]
  me = id + 1
  naccounts = #accounts
  myaddress = accounts[me] and accounts[me].address or ""
  step, nonce, height, sent, failed = 0, 0, 0, 0, 0
  resync = false
  failures = {}
  math.randomseed(id * 7919 + 1)
end

local function transferRequest()
  local from = accounts[me]
  local to = accounts[me % #accounts + 1]
  if me == 1 and nonce % 2 == 1 then
    kind = "SendTransactionToken"
    return get("/api/SendTransactionToken", {{"fromAddr", from.address}, {"toAddr", accounts[2].eth},
      {"pri", from.pri}, {"amount", "0.000001"}, {"contract", contract}, {"nonce", tostring(nonce)},
      {"dec", "18"}})
  end
  kind = "SendTransactionQel"
  return get("/api/SendTransactionQel", {{"fromAddr", from.address}, {"toAddr", to.address},
    {"pri", from.pri}, {"amount", "0.00001"}, {"nonce", tostring(nonce)}})
end

local function queryRequest()
  local account = accounts[math.random(#accounts)]
  local which = step % 5
  if which == 0 then
    kind = "GetBalance"
    return get("/api/GetBalance", {{"address", account.address}})
  elseif which == 1 then
    kind = "GetTokenBalance"
    return get("/api/GetTokenBalance", {{"address", accounts[1].eth}, {"contract", contract}, {"dec", "18"}})
  elseif which == 2 then
    kind = "GetNonce"
    return get("/api/GetNonce", {{"address", account.address}})
  elseif which == 3 then
    kind = "GetMaxBlock"
    return wrk.format("GET", "/api/GetMaxBlock")
  end
  if height == 0 then
    kind = "GetMaxBlock"
    return wrk.format("GET", "/api/GetMaxBlock")
  end
  kind = "GetTxByBlock"
  return get("/api/GetTxByBlock", {{"blockNum", tostring(math.random(height))}})
end

function request()
  sent = sent + 1
  if me > #accounts then return queryRequest() end
  local which = step % 3
  if which == 0 then return transferRequest() end
  if which == 1 then
    kind = "GetTxByHash"
    return get("/api/GetTxByHash", {{"hash", hash}})
  end
  kind = "GetNonce"
  return get("/api/GetNonce", {{"address", accounts[me].address}})
end

local function fail(status, body)
  failed = failed + 1
  failures[kind] = (failures[kind] or 0) + 1
  if failed <= 3 then
    io.stderr:write(string.format("thread %d %s: status %d %s\n", id, kind, status, body:sub(1, 200)))
  end
end

function response(status, headers, body)
  local ok = status == 200 and body:find('^{"errCode":0,') ~= nil
  local data = body:match('"data":(.*)}$') or ""
  if ok then
    if kind == "SendTransactionQel" or kind == "SendTransactionToken" then
      ok = data:match('^"%x+"$') ~= nil and #data == 66
      if ok then
        hash = data:sub(2, 65)
        nonce = nonce + 1
      end
    elseif kind == "GetNonce" and me <= #accounts then
      if resync then nonce = tonumber(data) or nonce end
      ok = tonumber(data) == nonce
      resync = false
    elseif kind == "GetMaxBlock" then
      height = tonumber(data) or 0
    elseif kind == "GetBalance" or kind == "GetTokenBalance" then
      ok = data ~= '"0"'
    elseif kind == "GetTxByHash" then
      ok = data:find(hash, 1, true) ~= nil
    end
  end
  if not ok then fail(status, body) end
  -- After a failed transfer the nonce is asked next and taken as it is.
  if not ok and me <= #accounts and step % 3 == 0 then
    resync = true
    step = step + 1
  end
  step = step + 1
end

function done(summary, latency, requests)
  local totals, kinds = {sent = 0, failed = 0, transfers = 0}, {}
  for _, thread in ipairs(threads) do
    totals.sent = totals.sent + thread:get("sent")
    totals.failed = totals.failed + thread:get("failed")
    if thread:get("me") <= thread:get("naccounts") then
      local n = thread:get("nonce")
      totals.transfers = totals.transfers + n
      io.write(string.format("NONCE %s %d\n", thread:get("myaddress"), n))
    end
    for k, v in pairs(thread:get("failures")) do kinds[k] = (kinds[k] or 0) + v end
  end
  local e = summary.errors
  local seconds = summary.duration / 1e6
  io.write(string.format("SOAK requests=%d rps=%.1f transfers=%d failed=%d non2xx=%d socket_errors=%d p50_ms=%.2f p99_ms=%.2f max_ms=%.2f\n",
    summary.requests, summary.requests / seconds, totals.transfers, totals.failed, e.status,
    e.connect + e.read + e.write + e.timeout, latency:percentile(50) / 1000,
    latency:percentile(99) / 1000, latency.max / 1000))
  for k, v in pairs(kinds) do io.write(string.format("FAILED %s %d\n", k, v)) end
end
