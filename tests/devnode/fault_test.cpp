// Faults on purpose: the rule texts, the injector's choices (reproducible
// from the seed), and each kind as the service's own client meets it over
// gRPC. A faulted call changes no state.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "devnode/fault_injector.hpp"
#include "devnode/server.hpp"
#include "devnode_fixture.hpp"
#include "node/channel.hpp"
#include "node/qel_client.hpp"
#include "support/blocking_rpcs.hpp"

namespace qel::devnode {
namespace {

namespace blocking = qel::test::blocking;

using namespace std::chrono_literals;
using namespace testing;

// Each text is parsed and written back as JSON, so a case fixes both what the parser accepts and
// the one form the service reports. Code 14 and UNAVAILABLE both come back as "Unavailable", and a
// fail without a message gets "injected fault".
TEST(FaultRule, ReadsEachKind) {
  struct Case {
    const char* text;
    std::string json;
  };
  // In the second case the message holds a comma and still arrives whole, because message stands
  // last and takes the rest of the text. The keys every and probability appear in the JSON only
  // when the rule gave them.
  const Case cases[] = {
      {"SendTransaction:fail=UNAVAILABLE",
       R"({"rpc":"SendTransaction","fail":"Unavailable","message":"injected fault"})"},
      {"GetTxByHash:fail=FailedPrecondition,every=3,message=busy, try later",
       R"({"rpc":"GetTxByHash","fail":"FailedPrecondition","message":"busy, try later","every":3})"},
      {"*:delay=250", R"({"rpc":"*","delay":"250"})"},
      {"GetBlockByNum:delay=10-500,probability=0.25",
       R"({"rpc":"GetBlockByNum","delay":"10-500","probability":0.25})"},
      {"GetMaxBlockHeight:hang", R"({"rpc":"GetMaxBlockHeight","hang":true})"},
      {"GetAvailableBalance:drop=true,every=2",
       R"({"rpc":"GetAvailableBalance","drop":true,"every":2})"},
      {"SendTransaction:delay=100,fail=14",
       R"({"rpc":"SendTransaction","delay":"100","fail":"Unavailable","message":"injected fault"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto rule = parseFaultRule(c.text);
    // Stops here on a refused rule, since the next line dereferences the result.
    ASSERT_TRUE(rule.ok()) << rule.error().text();
    EXPECT_EQ(faultRuleJson(*rule), c.json);
  }
}

TEST(FaultRule, RefusesWhatCannotBeMeant) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // Limits are tried just outside their edge: 600001 is one past the longest delay, and the
  // 20-digit delay does not fit 64 bits, yet it must give the range message and not wrap round.
  // "-5" counts as a bad number, not as a range with an empty start. Rpc names are case-sensitive,
  // unlike the status names.
  const Case cases[] = {
      {"SendTransaction", "want RPC:KIND[=VALUE],..."},
      {"SendTransactions:fail=UNAVAILABLE",
       "unknown rpc SendTransactions: want a Greeter method name or *"},
      {"sendtransaction:hang", "unknown rpc sendtransaction: want a Greeter method name or *"},
      {"*:delay=600001", "delay must be 0 to 600000 ms, or MIN-MAX"},
      {"*:delay=99999999999999999999", "delay must be 0 to 600000 ms, or MIN-MAX"},
      {"*:delay=-5", "delay must be 0 to 600000 ms, or MIN-MAX"},
      {"*:delay=500-10", "delay MIN-MAX must not fall"},
      {"*:fail=OK", "unknown status code OK"},
      {"*:fail=17", "unknown status code 17"},
      {"*:fail=Nope", "unknown status code Nope"},
      {"*:hang,every=0", "every must be 1 or more"},
      {"*:hang,every=-1", "every must be 1 or more"},
      {"*:hang,probability=1.5", "probability must be 0 to 1"},
      {"*:hang,probability=-0.1", "probability must be 0 to 1"},
      {"*:hang,every=2,probability=0.5", "every and probability exclude each other"},
      {"*:hang,drop", "fail, hang and drop exclude each other"},
      {"*:fail=UNAVAILABLE,hang", "fail, hang and drop exclude each other"},
      {"*:every=2", "want one of delay, fail, hang, drop"},
      {"*:", "want one of delay, fail, hang, drop"},
      {"*:hang,message=x", "message goes with fail"},
      {"*:explode", "unknown kind explode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto rule = parseFaultRule(c.text);
    ASSERT_FALSE(rule.ok());
    // The whole text is compared, including the rule quoted back, so rewording a reason in the
    // parser means changing it here too.
    EXPECT_EQ(rule.error().text(), "invalid fault " + std::string(c.text) + ": " + c.reason);
  }
}

// Which of 200 calls meet a fault, as a string of 0 and 1.
std::string pattern(FaultInjector& faults, std::string_view rpc) {
  std::string out;
  // Each onCall moves the rule's sequence on, so a second run on the same injector continues where
  // the first stopped unless the rule is set again.
  for (int i = 0; i < 200; ++i) out += faults.onCall(rpc) ? '1' : '0';
  return out;
}

TEST(FaultInjector, ChoicesFollowTheSeed) {
  const auto rule = parseFaultRule("*:fail=UNAVAILABLE,probability=0.3").value();
  FaultInjector a("seed one"), b("seed one"), other("seed two");
  // All three get the same rule, which leaves the seed as the only difference between them.
  for (auto* faults : {&a, &b, &other}) faults->set(rule);
  const std::string first = pattern(a, "SendTransaction");
  EXPECT_EQ(pattern(b, "SendTransaction"), first);
  EXPECT_NE(pattern(other, "SendTransaction"), first);
  const auto ones = std::count(first.begin(), first.end(), '1');
  // At 0.3 about 60 of 200 calls are expected. The bounds 30 and 90 are wide, and with a fixed
  // seed the count is the same on each run.
  EXPECT_GT(ones, 30);
  EXPECT_LT(ones, 90);
  // Setting the rule again starts its draws again.
  a.set(rule);
  // Another rpc gives the same string: under a "*" rule the draws do not depend on which method is
  // called.
  EXPECT_EQ(pattern(a, "GetBalance"), first);

  // Random delays too.
  FaultInjector c("seed one"), d("seed one");
  for (auto* faults : {&c, &d}) faults->set(parseFaultRule("GetBalance:delay=0-1000").value());
  std::vector<std::int64_t> delays[2];
  for (int i = 0; i < 20; ++i) {
    // The rule has neither every nor probability, so each call meets it and the result can be
    // dereferenced unchecked.
    delays[0].push_back(c.onCall("GetBalance")->delay.count());
    delays[1].push_back(d.onCall("GetBalance")->delay.count());
  }
  EXPECT_EQ(delays[0], delays[1]);
  // One distinct value in twenty draws would mean that the range is not drawn from at all.
  EXPECT_NE(std::set<std::int64_t>(delays[0].begin(), delays[0].end()).size(), 1u);
}

TEST(FaultInjector, EveryNthCallOwnRulesBeforeStarAndCounts) {
  FaultInjector faults("seed");
  faults.set(parseFaultRule("SendTransaction:fail=UNAVAILABLE,every=3").value());
  faults.set(parseFaultRule("*:delay=5").value());
  std::string sends;
  for (int i = 0; i < 7; ++i) sends += faults.onCall("SendTransaction") ? '1' : '0';
  // With every=3 the third and sixth of seven calls are hit. The other five stay 0 although a "*"
  // rule is set: an rpc with its own rule does not fall back to "*" on the calls its rule lets
  // pass.
  EXPECT_EQ(sends, "0010010");
  auto other = faults.onCall("GetBalance");
  ASSERT_TRUE(other);
  // A pure delay ends in the node's normal answer.
  EXPECT_EQ(other->end, FaultEnd::answer);
  EXPECT_EQ(other->delay, 5ms);
  // Only the GetBalance call counts for "*", as the seven sends were taken by their own rule. The
  // total is 1 + 2 = 3.
  EXPECT_EQ(faults.json(),
            R"({"faults":[{"rpc":"*","delay":"5","calls":1,"injected":1},)"
            R"({"rpc":"SendTransaction","fail":"Unavailable","message":"injected fault","every":3,)"
            R"("calls":7,"injected":2}],"injected":3,"held":0})");

  // Clearing by name needs a rule of exactly that name. The "*" rule that covers GetBalance does
  // not count as one.
  EXPECT_EQ(faults.clear("GetBalance").error().text(), "no fault set for GetBalance");
  ASSERT_TRUE(faults.clear("SendTransaction").ok());
  // This is the fourth injected fault, which the last count below includes.
  EXPECT_EQ(faults.onCall("SendTransaction")->delay, 5ms);  // the "*" rule now
  ASSERT_TRUE(faults.clear().ok());
  EXPECT_FALSE(faults.onCall("SendTransaction"));
  // What was injected stays counted.
  EXPECT_EQ(faults.json(), R"({"faults":[],"injected":4,"held":0})");
}

// The development node over gRPC with an injector, and the service's client.
class FaultedNode : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system pick a free port, and client() asks the server for the resulting
    // endpoint.
    auto started = Server::start("127.0.0.1", 0, *chain_.backend, &faults_);
    ASSERT_TRUE(started.ok()) << started.error().text();
    server_ = std::move(*started);
  }
  // The one deadline fills both fields of the settings; without it the client is made with none.
  node::QelClient client(std::optional<std::chrono::milliseconds> deadline = std::nullopt) {
    return node::QelClient(node::makeChannel(server_->endpoint()),
                           node::ClientSettings{deadline, deadline});
  }
  void fault(std::string_view text) { faults_.set(parseFaultRule(text).value()); }
  Result<message::res_transaction> send(node::QelClient& client, std::uint64_t nonce) {
    return blocking::SendTransaction(client, nativeRequest(chain_.key(0), chain_.key(1), 5, nonce));
  }

  // Members are destroyed in reverse order, so the server goes first, while the chain and the
  // injector it points to still exist. Keep server_ last.
  Chain chain_;
  FaultInjector faults_{"test seed"};
  std::unique_ptr<Server> server_;
};

TEST_F(FaultedNode, AFailAnswersItsStatusAndChangesNothing) {
  fault("SendTransaction:fail=UNAVAILABLE,message=node is syncing");
  auto client = this->client();
  auto sent = send(client, 0);
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error().text(), "rpc error: code = Unavailable desc = node is syncing");
  EXPECT_EQ(chain_.nonce(text(chain_.key(0))), 0u);
  EXPECT_EQ(chain_.ledger->height(), 0u);
  // Other rpcs answer as ever.
  EXPECT_TRUE(blocking::GetMaxBlockHeight(client, {}).ok());
  ASSERT_TRUE(faults_.clear().ok());
  // Nonce 0 is accepted now, so the failed call did not use it up.
  EXPECT_TRUE(send(client, 0).ok());
}

TEST_F(FaultedNode, ADelayAnswersLateAndNormally) {
  fault("SendTransaction:delay=300");
  auto client = this->client();
  const auto start = std::chrono::steady_clock::now();
  auto sent = send(client, 0);
  // Only the lower bound is checked, so a slow machine cannot fail the test.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  ASSERT_TRUE(sent.ok()) << sent.error().text();
  EXPECT_EQ(chain_.nonce(text(chain_.key(0))), 1u);

  // A caller with a shorter deadline gives up; the call does not count.
  fault("SendTransaction:delay=2000,fail=UNAVAILABLE");
  // The rule would wait 2000 ms and then fail with Unavailable, but the 100 ms deadline passes
  // first and decides the error. Nonce 1 is the right next one, so a transfer that got through
  // would show as nonce 2.
  auto impatient = this->client(100ms);
  auto late = send(impatient, 1);
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error().text(), "rpc error: code = DeadlineExceeded desc = Deadline Exceeded");
  EXPECT_EQ(chain_.nonce(text(chain_.key(0))), 1u);
}

TEST_F(FaultedNode, AHangKeepsTheCallUntilTheFaultIsCleared) {
  fault("GetMaxBlockHeight:hang");
  auto client = this->client();
  // The call blocks, so it runs on its own thread. It uses client by reference, which is declared
  // earlier and so outlives the future.
  auto held =
      std::async(std::launch::async, [&] { return blocking::GetMaxBlockHeight(client, {}); });
  EXPECT_EQ(held.wait_for(300ms), std::future_status::timeout);
  // Polls for up to about a second (200 times 5 ms) until the injector reports the call as held.
  for (int i = 0; i < 200 && faults_.json().find("\"held\":1") == std::string::npos; ++i)
    std::this_thread::sleep_for(5ms);
  EXPECT_NE(faults_.json().find("\"held\":1"), std::string::npos) << faults_.json();
  // Clearing the rule also releases the call it holds, which then ends with an error and not with
  // a late answer.
  ASSERT_TRUE(faults_.clear("GetMaxBlockHeight").ok());
  ASSERT_EQ(held.wait_for(10s), std::future_status::ready);
  auto answer = held.get();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().text(),
            "rpc error: code = Unavailable desc = held by a hang fault that was cleared before "
            "the call answered");
  EXPECT_TRUE(blocking::GetMaxBlockHeight(client, {}).ok());

  // A caller with a deadline gets DeadlineExceeded; a held transfer changes nothing.
  fault("SendTransaction:hang");
  auto impatient = this->client(200ms);
  EXPECT_EQ(send(impatient, 0).error().text(),
            "rpc error: code = DeadlineExceeded desc = Deadline Exceeded");
  ASSERT_TRUE(faults_.clear().ok());
  // Read after the clear, so the check also covers what releasing a held transfer does.
  EXPECT_EQ(chain_.nonce(text(chain_.key(0))), 0u);
}

TEST_F(FaultedNode, ADropResetsTheCall) {
  fault("SendTransaction:drop");
  auto client = this->client();
  auto sent = send(client, 0);
  ASSERT_FALSE(sent.ok());
  // Only the code is fixed; the description after it is left open.
  EXPECT_TRUE(sent.error().text().starts_with("rpc error: code = Canceled desc = "))
      << sent.error().text();
  EXPECT_EQ(chain_.nonce(text(chain_.key(0))), 0u);
  ASSERT_TRUE(faults_.clear().ok());
  EXPECT_TRUE(send(client, 0).ok());
}

TEST_F(FaultedNode, StoppingAnswersTheWaitingAndHeldCalls) {
  // The two faults sit on different rpcs because each call must meet its own. The delay is the
  // longest a rule allows, ten minutes, so an end within 10 s can only come from the shutdown.
  fault("GetMaxBlockHeight:hang");
  fault("GetBalance:delay=600000");
  auto client = this->client();
  auto held =
      std::async(std::launch::async, [&] { return blocking::GetMaxBlockHeight(client, {}); });
  auto waiting = std::async(std::launch::async, [&] { return blocking::GetBalance(client, {}); });
  // Both calls must have reached the injector before the shutdown. Otherwise they could fail for
  // want of a connection, and the test would pass without a waiting call.
  for (int i = 0; i < 400 && faults_.injected() < 2; ++i) std::this_thread::sleep_for(5ms);
  server_->shutdown();
  ASSERT_EQ(held.wait_for(10s), std::future_status::ready);
  ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(held.get().ok());
  EXPECT_FALSE(waiting.get().ok());
}

}  // namespace
}  // namespace qel::devnode
