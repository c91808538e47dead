/*
 * Carries out the five token operations on numeric records addressed by token id and address text.
 * An operation takes its arguments by position, consults the creator record, and reads numbers
 * through readNumber, which prefers values pending in mp to committed state. Results go back into
 * mp through record, so later scripts given the same mp build on them. The registry starts out
 * empty, so installDeals must run before a lookup in dealRegistry can succeed.
 */
#include "script/deal.hpp"

#include <algorithm>
#include <limits>

#include "chain/address.hpp"
#include "eth/address.hpp"

namespace qel::script {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

DealRegistry& registryStorage() {
  static DealRegistry registry;
  return registry;
}

Status needArguments(const Script& sc, std::size_t count) {
  return sc.Arguments().size() < count ? Status(Error(kTooFewArguments)) : okStatus();
}

// The committed creator record must name the executor.
Status checkCreator(StoreTransaction& db, std::string_view id, std::string_view executor) {
  // Asks only the committed store, so a token whose "new" is still pending in mp gives the Get
  // error here and cannot yet be minted or frozen.
  auto creator = db.Get(asBytes(aKey(id)));
  if (!creator) return creator.error();
  const ByteView mine = asBytes(executor);
  if (!std::equal(creator->begin(), creator->end(), mine.begin(), mine.end())) {
    return Error(kPermissionDenied);
  }
  return okStatus();
}

// a + b > limit, computed without wrap-around.
bool exceeds(std::uint64_t a, std::uint64_t b, std::uint64_t limit) {
  // Testing b first keeps limit - b from wrapping. With a 5, b 7 and limit 10, 5 > 3 reports an
  // excess; with b 12 the first test already answers.
  return b > limit || a > limit - b;
}

void record(PendingWrites& mp, std::string key, std::uint64_t value) {
  mp.numbers[std::move(key)] = encodeNumber(value);
}

// "freeze" and "unfreeze": the creator sets the frozen record of an address
// text, taken exactly as written, from its balance, its frozen amount and the
// script's amount.
using FrozenRule = std::uint64_t (*)(std::uint64_t balance, std::uint64_t frozen,
                                     std::uint64_t amount);

Status changeFrozen(StoreTransaction& db, const StateDb& sdb, std::string_view executor,
                    PendingWrites& mp, const Script& sc, FrozenRule rule) {
  QEL_TRY(needArguments(sc, 3));
  const std::string id = sc.Arguments()[0].text();
  const std::string addr = sc.Arguments()[1].text();
  const std::uint64_t amount = sc.Arguments()[2].number();
  QEL_TRY(checkCreator(db, id, executor));
  const std::uint64_t balance = readNumber(mp, sdb, bKey(id, addr));
  const std::uint64_t frozen = readNumber(mp, sdb, fKey(id, addr));
  record(mp, fKey(id, addr), rule(balance, frozen, amount));
  return okStatus();
}

}  // namespace

Status deal0(StoreTransaction& db, const StateDb&, std::string_view executor, PendingWrites& mp,
             const Script& sc) {
  QEL_TRY(needArguments(sc, 3));
  const std::string id = sc.Arguments()[0].text();
  // Looking in mp as well catches a second "new" for the same id within one batch.
  if (mp.creators.contains(aKey(id)) || db.Get(asBytes(aKey(id))).ok()) return Error(kTokenExist);
  mp.creators[aKey(id)] = std::string(executor);
  record(mp, bKey(id, executor), 0);
  record(mp, tKey(id, executor), sc.Arguments()[1].number());
  record(mp, pKey(id), sc.Arguments()[2].number());
  record(mp, fKey(id, executor), 0);
  return okStatus();
}

Status deal1(StoreTransaction& db, const StateDb& sdb, std::string_view executor, PendingWrites& mp,
             const Script& sc) {
  QEL_TRY(needArguments(sc, 2));
  const std::string id = sc.Arguments()[0].text();
  const std::uint64_t amount = sc.Arguments()[1].number();
  QEL_TRY(checkCreator(db, id, executor));
  // The minted total is kept apart from the balance because a transfer lowers only the balance,
  // and sending tokens away must not make room under the limit. With limit 100 and 90 minted, 10
  // more pass and 11 give overflow.
  const std::uint64_t limit = readNumber(mp, sdb, tKey(id, executor));
  const std::uint64_t minted = readNumber(mp, sdb, cKey(id, executor));
  const std::uint64_t balance = readNumber(mp, sdb, bKey(id, executor));
  // The balance can pass the minted total: keys are plain concatenations, so
  // another token's balance record may be this one (GOLD for "X0x..." is
  // GOLDX for "0x..."), and scripts alone can fill it.
  if (exceeds(minted, amount, limit) || exceeds(balance, amount, kMax)) return Error(kOverflow);
  record(mp, cKey(id, executor), minted + amount);
  record(mp, bKey(id, executor), balance + amount);
  return okStatus();
}

Status deal2(StoreTransaction& db, const StateDb& sdb, std::string_view executor, PendingWrites& mp,
             const Script& sc) {
  QEL_TRY(needArguments(sc, 3));
  const std::string id = sc.Arguments()[0].text();
  const std::uint64_t amount = sc.Arguments()[1].number();
  auto to = chain::NewAddrFromString(sc.Arguments()[2].text());
  if (!to) return to.error();
  auto evm = to->NewCommonAddr();
  if (!evm) return evm.error();
  const std::string recipient = eth::checksumAddress(*evm);

  // The executor need not be the creator, so the record only has to exist, and a pending "new" is
  // enough here, unlike in checkCreator.
  if (!mp.creators.contains(aKey(id))) {
    auto creator = db.Get(asBytes(aKey(id)));
    if (!creator) return creator.error();
  }
  const std::string fromKey = bKey(id, executor);
  const std::string toKey = bKey(id, recipient);
  const std::uint64_t frozen = readNumber(mp, sdb, fKey(id, executor));
  const std::uint64_t sent = readNumber(mp, sdb, fromKey);
  // Amount and frozen part together must fit in the balance, which also keeps sent - amount below
  // from wrapping: of 100 with 30 frozen, at most 70 can go.
  if (exceeds(amount, frozen, sent)) return Error(kInsufficientBalance);
  const std::uint64_t received = readNumber(mp, sdb, toKey);
  // Both balances were read before any write, so without this return a transfer to oneself would
  // end at received + amount and create tokens. It stands after the balance check, so an amount
  // that is too large is still refused.
  if (fromKey == toKey) return okStatus();
  // As in "mint": the recipient's record may be another token's balance too.
  if (exceeds(received, amount, kMax)) return Error(kOverflow);
  record(mp, fromKey, sent - amount);
  record(mp, toKey, received + amount);
  return okStatus();
}

Status deal3(StoreTransaction& db, const StateDb& sdb, std::string_view executor, PendingWrites& mp,
             const Script& sc) {
  return changeFrozen(db, sdb, executor, mp, sc, [](auto balance, auto frozen, auto amount) {
    // With balance 100 and 30 frozen, freezing 50 more gives 80, while freezing 80 more is cut to
    // 100.
    return exceeds(frozen, amount, balance) ? balance : frozen + amount;
  });
}

Status deal4(StoreTransaction& db, const StateDb& sdb, std::string_view executor, PendingWrites& mp,
             const Script& sc) {
  return changeFrozen(db, sdb, executor, mp, sc, [](auto, auto frozen, auto amount) {
    // With 30 frozen, releasing 50 gives 0 instead of wrapping.
    return amount > frozen ? 0 : frozen - amount;
  });
}

const DealRegistry& dealRegistry() {
  return registryStorage();
}

void installDeals() {
  registryStorage() = DealRegistry{
      {"new", deal0}, {"mint", deal1}, {"transfer", deal2}, {"freeze", deal3}, {"unfreeze", deal4}};
}

}  // namespace qel::script
