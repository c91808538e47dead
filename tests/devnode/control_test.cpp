// The control port's actions: mining on demand over the pending pool,
// snapshots and reverts (across a restart with a state file too), the
// fault routes, and bad input that gets 400 and changes nothing.
#include "devnode/control.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http.hpp>
#include <filesystem>
#include <string>
#include <vector>

#include "devnode/control_server.hpp"
#include "devnode/state_file.hpp"
#include "devnode_fixture.hpp"
#include "support/http_exchange.hpp"

namespace qel::devnode {
namespace {

using namespace testing;

// With instant blocks off, an accepted transaction stays in the pending pool until a test mines,
// so a test decides what each block holds.
LedgerOptions onDemand() {
  LedgerOptions options;
  options.instantBlocks = false;
  return options;
}

// Gives each test a chain, a fault injector and a control of its own, and calls the control's
// handler directly, without HTTP. Tests can thus change the chain both through the routes and
// through send(), and compare the replies with the ledger itself.
class ControlTest : public ::testing::Test {
 protected:
  explicit ControlTest(LedgerOptions options = onDemand()) : chain_(std::move(options)) {}
  ControlReply call(std::string_view method, std::string_view target, std::string_view body = {}) {
    return control_.handle(method, target, body);
  }
  grpc::Status send(std::size_t from, std::size_t to, std::uint64_t amount, std::uint64_t nonce,
                    std::string* hash = nullptr) {
    return chain_.send(nativeRequest(chain_.key(from), chain_.key(to), amount, nonce), hash);
  }

  // The order of these three fields matters: the control is built from the ledger and the
  // injector, so both must be declared before it, and they are destroyed after it.
  Chain chain_;
  FaultInjector faults_{"test seed"};
  Control control_{chain_.ledger.get(), faults_};
};

TEST_F(ControlTest, ThePendingPoolIsCheckedAndMinedOnDemand) {
  std::string first, second;
  ASSERT_TRUE(send(0, 1, 100, 0, &first).ok());
  // The second transaction takes nonce 1 although nothing is mined yet, because the pending first
  // one already counts.
  ASSERT_TRUE(send(0, 1, 200, 1, &second).ok());
  // Checked against the pending state: the nonces and balances count them.
  EXPECT_EQ(send(0, 1, 1, 0).error_message(), "nonce too low: expected 2, got 0");
  EXPECT_EQ(send(0, 1, 1, 3).error_message(), "nonce too high: expected 2, got 3");
  // Key 1 has received 100 + 200 units that are still pending, so it has kBalance + 300. It tries
  // to send all of that, and falls short by exactly the fee.
  EXPECT_EQ(send(1, 0, kBalance + 300, 0).error_message(),
            "insufficient balance: need " + std::to_string(kBalance + 300 + kFee) +
                " units, have " + std::to_string(kBalance + 300));
  EXPECT_EQ(chain_.nonce(text(chain_.key(0))), 2u);
  // Still two pending: the three refused transactions above did not enter the pool.
  EXPECT_EQ(call("GET", "/status"), (ControlReply{200, R"({"height":0,"pending":2})"}));
  // The lookup by hash finds a transaction only once it is in a block, so a pending one fails here
  // and is found after mining.
  EXPECT_FALSE(chain_.lookUp(first).ok());

  // The first of the three blocks takes the whole pool, in the order of sending. The other two
  // have nothing left to seal and are empty.
  EXPECT_EQ(call("POST", "/mine?blocks=3"), (ControlReply{200, R"({"height":3})"}));
  auto block = chain_.block(1);
  ASSERT_EQ(block->Transactions.size(), 2u);
  EXPECT_EQ(block->Transactions[0].HashToString(), first);
  EXPECT_EQ(block->Transactions[1].HashToString(), second);
  EXPECT_TRUE(chain_.block(2)->Transactions.empty());
  EXPECT_TRUE(chain_.block(3)->Transactions.empty());
  EXPECT_EQ(chain_.lookUp(second)->BlockNum, 1u);
  // Without a blocks parameter one block is mined, so the height goes from 3 to 4.
  EXPECT_EQ(call("POST", "/mine"), (ControlReply{200, R"({"height":4})"}));
  EXPECT_EQ(call("GET", "/status"), (ControlReply{200, R"({"height":4,"pending":0})"}));
}

TEST_F(ControlTest, ARevertReturnsToTheSnapshotAndDropsLaterOnes) {
  ASSERT_TRUE(send(0, 1, 100, 0).ok());
  ASSERT_EQ(call("POST", "/mine").status, 200u);
  ASSERT_TRUE(send(0, 1, 200, 1).ok());  // pending at the snapshot
  const std::string contract = hexText(chain_.token());
  EXPECT_EQ(call("POST", "/snapshot"), (ControlReply{200, R"({"id":1,"height":1})"}));
  // The balances count pending transactions too, so the pending 200 units are already in the
  // values compared after the revert.
  const auto balances = [&] {
    return std::vector<std::uint64_t>{chain_.balance(text(chain_.key(0))),
                                      chain_.balance(text(chain_.key(1)))};
  };
  const auto before = balances();

  // Everything from here to the revert must vanish: two blocks bring the height to 3, then a
  // native and a token transaction go into block 4.
  ASSERT_EQ(call("POST", "/mine?blocks=2").status, 200u);
  std::string later;
  ASSERT_TRUE(send(0, 1, 300, 2, &later).ok());
  // The token transaction takes nonce 3 since the native one just took 2: both kinds draw on one
  // nonce count per account.
  const auto raw = tokenTransaction(chain_.key(0), chain_.token(), chain_.key(1).account, 7, 3);
  ASSERT_TRUE(chain_.send(tokenRequest(hexText(chain_.key(0).account), raw), nullptr).ok());
  ASSERT_EQ(call("POST", "/mine").status, 200u);
  EXPECT_EQ(call("POST", "/snapshot"), (ControlReply{200, R"({"id":2,"height":4})"}));

  EXPECT_EQ(call("POST", "/revert?id=1"), (ControlReply{200, R"({"id":1,"height":1})"}));
  EXPECT_EQ(chain_.ledger->height(), 1u);
  // The transaction that was pending at the snapshot is pending again, although it had been mined
  // into block 2 in between.
  EXPECT_EQ(chain_.ledger->pendingCount(), 1u);
  EXPECT_EQ(balances(), before);
  // Nonce 0 was mined and nonce 1 was pending at the snapshot, so 2 is next. Nonces 2 and 3, used
  // afterwards, are free again.
  EXPECT_EQ(chain_.nonce(text(chain_.key(0))), 2u);
  // The token balances go back with the rest of the state, not just the native ones.
  EXPECT_EQ(chain_.tokenBalance(chain_.key(1).account, contract), word(0));
  EXPECT_FALSE(chain_.lookUp(later).ok());
  EXPECT_FALSE(chain_.block(2).ok());
  // The later snapshot is gone; the one reverted to stays for the next test.
  EXPECT_EQ(call("POST", "/revert?id=2"),
            (ControlReply{400, R"({"error":"unknown snapshot id 2"})"}));
  // A second round of changes on the reverted chain, to show that one snapshot can be reverted to
  // more than once.
  ASSERT_TRUE(send(0, 1, 5, 2).ok());
  ASSERT_EQ(call("POST", "/mine").status, 200u);
  EXPECT_EQ(call("POST", "/revert?id=1"), (ControlReply{200, R"({"id":1,"height":1})"}));
  // The chain goes on from there with the same nonces as the first time.
  EXPECT_TRUE(send(0, 1, 300, 2, &later).ok());
  ASSERT_EQ(call("POST", "/mine").status, 200u);
  // The restored pending transaction and this one are sealed together in the block after height 1,
  // hence block 2.
  EXPECT_EQ(chain_.lookUp(later)->BlockNum, 2u);
  // The id is 3 and not 2: a revert drops the later snapshot but does not give its id out again,
  // so an old id cannot come to mean another state.
  EXPECT_EQ(call("POST", "/snapshot"), (ControlReply{200, R"({"id":3,"height":2})"}));
}

TEST_F(ControlTest, TheFaultRoutesSetShowAndClear) {
  EXPECT_EQ(call("GET", "/faults").body, R"({"faults":[],"injected":0,"held":0})");
  // The body holds one fault a line. The carriage return, the empty line and the blanks around the
  // second fault must all be ignored, and both faults set.
  auto set =
      call("POST", "/faults", "SendTransaction:fail=UNAVAILABLE,every=2\r\n\n  *:delay=10  \n");
  EXPECT_EQ(set.status, 200u);
  EXPECT_EQ(set.body, faults_.json());
  EXPECT_NE(set.body.find(R"("rpc":"SendTransaction","fail":"Unavailable")"), std::string::npos);
  EXPECT_NE(set.body.find(R"({"rpc":"*","delay":"10")"), std::string::npos);
  // Here the star names the one rule that was set for "*" and does not match every rule. The
  // SendTransaction rule outlives it, or the next call would get an error for a fault that is not
  // set.
  EXPECT_EQ(call("DELETE", "/faults?rpc=*").status, 200u);
  EXPECT_EQ(call("DELETE", "/faults?rpc=SendTransaction").body,
            R"({"faults":[],"injected":0,"held":0})");
  ASSERT_EQ(call("POST", "/faults", "GetBalance:hang").status, 200u);
  // Without the rpc parameter, all faults are cleared at once.
  EXPECT_EQ(call("DELETE", "/faults").body, R"({"faults":[],"injected":0,"held":0})");
}

TEST_F(ControlTest, BadInputGets400AndChangesNothing) {
  // One pending transaction and one fault are put in place first, so that a bad request which
  // mined, reverted, or cleared or added a fault would show in the checks at the end.
  ASSERT_TRUE(send(0, 1, 100, 0).ok());
  ASSERT_EQ(call("POST", "/faults", "GetBalance:delay=5").status, 200u);
  const std::string faultsBefore = faults_.json();
  struct Case {
    std::string method;
    std::string target;
    std::string body;
    ControlReply reply;
  };
  // Bad parameters and bodies get 400, a known route with the wrong method gets 405 and the
  // methods it takes, and an unknown path gets 404.
  std::vector<Case> cases = {
      {"POST", "/mine?blocks=1&blocks=2", "", {400, R"({"error":"parameter blocks given twice"})"}},
      {"POST", "/mine?count=2", "", {400, R"({"error":"unknown parameter count"})"}},
      {"POST", "/mine?blocks=%zz", "", {400, R"({"error":"invalid percent escape in the query"})"}},
      {"POST", "/revert", "", {400, R"({"error":"id is missing: POST /revert?id=ID"})"}},
      {"POST", "/revert?id=7", "", {400, R"({"error":"unknown snapshot id 7"})"}},
      {"POST", "/snapshot?id=1", "", {400, R"({"error":"unknown parameter id"})"}},
      {"POST",
       "/faults",
       "",
       {400, R"({"error":"no fault in the body: want RPC:KIND[=VALUE],... one a line"})"}},
      {"POST",
       "/faults",
       "GetBalance:fail=UNAVAILABLE\nNoSuchRpc:hang",
       {400,
        R"({"error":"invalid fault NoSuchRpc:hang: unknown rpc NoSuchRpc: want a Greeter method name or *"})"}},
      {"POST",
       "/faults",
       "*:delay=3600000",
       {400,
        R"({"error":"invalid fault *:delay=3600000: delay must be 0 to 600000 ms, or MIN-MAX"})"}},
      {"POST",
       "/faults",
       "*:fail=UNAVAILABLE,every=-3",
       {400, R"({"error":"invalid fault *:fail=UNAVAILABLE,every=-3: every must be 1 or more"})"}},
      {"DELETE",
       "/faults?rpc=SendTransaction",
       "",
       {400, R"({"error":"no fault set for SendTransaction"})"}},
      {"DELETE", "/faults?rpc=", "", {400, R"({"error":"rpc is empty"})"}},
      {"GET", "/mine", "", {405, R"({"error":"/mine takes POST, not GET"})"}},
      {"PUT", "/faults", "", {405, R"({"error":"/faults takes GET, POST, DELETE, not PUT"})"}},
      {"GET", "/", "", {404, R"({"error":"no route /"})"}},
  };
  // A count or an id out of its range is named in the error as given.
  for (const std::string blocks : {"0", "-2", "1001", "2x", ""})
    cases.push_back({"POST",
                     "/mine?blocks=" + blocks,
                     "",
                     {400, R"({"error":"blocks must be a whole number from 1 to 1000, got \")" +
                               blocks + R"(\""})"}});
  // The second id is larger than 64 bits can hold (the limit is 18446744073709551615). It must be
  // refused as out of range and not wrap round to some smaller id.
  for (const std::string id : {"-1", "99999999999999999999"})
    cases.push_back(
        {"POST",
         "/revert?id=" + id,
         "",
         {400, R"({"error":"id must be a whole number from 1 to 18446744073709551615, got \")" +
                   id + R"(\""})"}});
  // The cases run one after another on the same chain and injector, and the state is compared only
  // after the last of them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    EXPECT_EQ(call(c.method, c.target, c.body), c.reply);
  }
  EXPECT_EQ(chain_.ledger->height(), 0u);
  EXPECT_EQ(chain_.ledger->pendingCount(), 1u);
  // This also covers the body whose first line is a good fault and whose second is bad: the good
  // line must not be kept, so a body is taken whole or not at all.
  EXPECT_EQ(faults_.json(), faultsBefore);
}

// The control accepts a null ledger. Routes that need a chain then answer with an error, while the
// fault routes go on working, as they need only the injector.
TEST(Control, WithoutAChainTheChainRoutesAre400) {
  FaultInjector faults("seed");
  Control control(nullptr, faults);
  EXPECT_EQ(control.handle("POST", "/mine", ""),
            (ControlReply{400, R"({"error":"the fixed answers keep no chain: /mine needs one"})"}));
  EXPECT_EQ(control.handle("GET", "/faults", "").status, 200u);
}

// With a state file, a revert is written like any change: a restart shows
// the reverted chain, its pending pool included.
TEST(ControlStateFile, ARestartAfterARevertShowsTheRevertedChain) {
  // The process id in the name keeps test processes that run at the same time off each other's
  // file. A file left by an earlier process with the same id is removed before the start.
  const auto path = std::filesystem::temp_directory_path() /
                    ("qel-devnode-revert-" + std::to_string(::getpid()) + ".state");
  std::filesystem::remove(path);
  // The same genesis entry is given to both openings of the file, and the chain replayed later
  // starts from the same small genesis.
  const StateEntry genesis{EntryKind::block, makeSmallGenesis().block.Serialize()};
  std::vector<StateEntry> entries;
  {
    // The ledger gets only a raw pointer to this file, so the file is declared before the chain
    // and is destroyed after it.
    auto file = std::move(StateFile::open(path, genesis)->file);
    LedgerOptions options = onDemand();
    options.log = file.get();
    Chain chain(std::move(options));
    FaultInjector faults("seed");
    Control control(chain.ledger.get(), faults);
    ASSERT_TRUE(chain.send(nativeRequest(chain.key(0), chain.key(1), 1, 0), nullptr).ok());
    ASSERT_EQ(control.handle("POST", "/mine", "").status, 200u);
    ASSERT_TRUE(chain.send(nativeRequest(chain.key(0), chain.key(1), 2, 1), nullptr).ok());
    ASSERT_EQ(control.handle("POST", "/snapshot", "").body, R"({"id":1,"height":1})");
    ASSERT_TRUE(chain.send(nativeRequest(chain.key(0), chain.key(1), 3, 2), nullptr).ok());
    // These five blocks bring the height to 6, and the first of them seals nonces 1 and 2. The
    // revert must undo this in the file as well as in memory.
    ASSERT_EQ(control.handle("POST", "/mine?blocks=5", "").status, 200u);
    ASSERT_EQ(control.handle("POST", "/revert?id=1", "").status, 200u);
  }
  // The inner scope has ended, so the first chain and its file are gone before the path is opened
  // again, as in a real restart.
  auto reopened = StateFile::open(path, genesis);
  ASSERT_TRUE(reopened.ok()) << reopened.error().text();
  Chain after(onDemand());
  // A new chain takes the entries read back from the file, and the checks below look only at what
  // this replay built.
  ASSERT_TRUE(after.ledger->replay(reopened->entries).ok());
  EXPECT_EQ(after.ledger->height(), 1u);
  EXPECT_EQ(after.ledger->pendingCount(), 1u);
  EXPECT_EQ(after.nonce(text(after.key(0))), 2u);
  // The amounts 1 (mined) and 2 (pending) count, while the 3 sent after the snapshot does not,
  // although the file saw it being sent and mined.
  EXPECT_EQ(after.balance(text(after.key(1))), kBalance + 3);
  std::filesystem::remove(path);
}

// The control port over HTTP, as curl uses it.
TEST(ControlServer, AnswersOverHttpOnLoopback) {
  Chain chain(onDemand());
  FaultInjector faults("seed");
  Control control(chain.ledger.get(), faults);
  // Port 0 lets the system pick a free port, which port() then tells, so the test depends on no
  // fixed number.
  auto server = ControlServer::start(0, control);
  ASSERT_TRUE(server.ok()) << server.error().text();
  namespace http = boost::beast::http;
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  socket.connect(test::loopback((*server)->port()));
  // All exchanges share one socket, so each of them works only if the server kept the connection
  // open after the one before, an error reply included.
  const auto exchange = [&](http::verb verb, const std::string& target, std::string body) {
    return test::exchange(socket, verb, target, std::move(body));
  };
  auto mined = exchange(http::verb::post, "/mine?blocks=2", "");
  EXPECT_EQ(mined.result_int(), 200u);
  EXPECT_EQ(mined[http::field::content_type], "application/json");
  // Over HTTP the reply ends in a line feed, which the control's own reply does not have.
  EXPECT_EQ(mined.body(), "{\"height\":2}\n");
  // Same connection: keep-alive.
  auto bad = exchange(http::verb::post, "/faults", "Nope:hang");
  EXPECT_EQ(bad.result_int(), 400u);
  EXPECT_EQ(bad.body(),
            "{\"error\":\"invalid fault Nope:hang: unknown rpc Nope: want a Greeter method name or "
            "*\"}\n");
  // A body above the bound is refused whole.
  auto huge = exchange(http::verb::post, "/faults", std::string(100 * 1024, 'x'));
  EXPECT_EQ(huge.result_int(), 400u);
  // The fault list is still empty, so neither the bad fault nor the oversized body left anything
  // behind.
  EXPECT_EQ(faults.json(), R"({"faults":[],"injected":0,"held":0})");
  (*server)->stop();
}

}  // namespace
}  // namespace qel::devnode
