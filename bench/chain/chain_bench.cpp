// Decoding a full block and signing/verifying with each scheme.

#include <benchmark/benchmark.h>

#include <algorithm>

#include "chain/block.hpp"
#include "chain/difficulty.hpp"
#include "chain/ed25519_signer.hpp"
#include "chain/secp256k1_signer.hpp"
#include "chain/startup.hpp"
#include "crypto/secp256k1.hpp"
#include "crypto/sha.hpp"

namespace qel::chain {
namespace {

// Serializes a block of `count` native transfers for the decoder. The hashes, roots and signatures
// are constant filler, so the result suits decoding but would not pass verification.
Bytes blockOf(std::size_t count) {
  Block block;
  block.Height = 1000000;
  block.PrevHash = Bytes(32, 1);
  block.Hash = Bytes(32, 2);
  block.Root = Bytes(32, 3);
  block.SnapRoot = Bytes(32, 4);
  block.Miner = ZeroAddress;
  block.Difficulty = 123456789;
  for (std::size_t i = 0; i < count; ++i) {
    FinishedTransaction tx;
    tx.From = NewFromBytes(Bytes(21, 0)).value();
    // The cast keeps the low byte of i, so recipients repeat after 256: transactions 0 and 256
    // have the same To. Its 32 bytes and the 21 of From cover both address lengths that addressOf
    // produces.
    tx.To = NewFromBytes(Bytes(32, static_cast<std::uint8_t>(i))).value();
    tx.Amount = 150000000000 + i;
    tx.Nonce = i;
    tx.GasLimit = tx.GasFeeCap = tx.GasPrice = 21000;
    tx.Signature = {SigTypeSecp256k1, Bytes(65, 7)};
    tx.GasUsed = 21000;
    tx.BlockNum = block.Height;
    block.Transactions.push_back(std::move(tx));
  }
  return block.Serialize();
}

void BM_DecodeBlock10000(benchmark::State& state) {
  const Bytes bytes = blockOf(10000);
  for (auto _ : state) {
    auto block = Deserialize(bytes);
    benchmark::DoNotOptimize(block);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeBlock10000)->Unit(benchmark::kMillisecond);

template <class Signer>
void BM_Sign(benchmark::State& state) {
  // Each signing benchmark does this itself, since a filter may run any one of them alone.
  setUpChainLibrary();
  const Signer signer;
  auto key = signer.Generate().value();
  const Hash32 message = crypto::sha256(asBytes("bench"));
  for (auto _ : state) benchmark::DoNotOptimize(signer.Sign(key.view(), message));
}

// Derives the address that Verify expects from the private key. A 32-byte public key is the
// address itself; any other is hashed to an EVM address and prefixed with a zero byte. The copy
// relies on the key fitting into PublicKey.
Bytes addressOf(const SigShim& signer, ByteView key) {
  Bytes pub = signer.ToPublic(key).value();
  if (pub.size() == 32) return pub;
  crypto::secp256k1::PublicKey full{};
  std::copy(pub.begin(), pub.end(), full.begin());
  auto evm = crypto::secp256k1::evmAddress(full);
  // The braces make one element of value 0, the prefix; parentheses would make an empty vector.
  Bytes address{0};
  address.insert(address.end(), evm.begin(), evm.end());
  return address;
}

template <class Signer>
void BM_Verify(benchmark::State& state) {
  setUpChainLibrary();
  const Signer signer;
  auto key = signer.Generate().value();
  const Hash32 message = crypto::sha256(asBytes("bench"));
  const Bytes signature = signer.Sign(key.view(), message).value();
  const Bytes address = addressOf(signer, key.view());
  // Checked once outside the timed loop. After SkipWithError the loop below runs no iterations, so
  // a failing signature yields an error instead of a rate.
  if (!signer.Verify(signature, address, message)) state.SkipWithError("does not verify");
  for (auto _ : state) benchmark::DoNotOptimize(signer.Verify(signature, address, message));
}

BENCHMARK(BM_Sign<Secp256k1Signer>);
BENCHMARK(BM_Verify<Secp256k1Signer>);
BENCHMARK(BM_Sign<ED25519Signer>);
BENCHMARK(BM_Verify<ED25519Signer>);

void BM_SetUpTables(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<diffhash::pair> table;
    const auto& primes = diffhash::odd_primes();
    // The first five entries get no table row. For the others, a^(p-2) mod p is the inverse of a =
    // m mod p by Fermat's little theorem, provided p does not divide m. With p = 17 and a = 3 the
    // result is 6, as 3 * 6 = 18 = 1 mod 17.
    for (std::size_t i = 5; i < primes.size(); ++i)
      table.push_back(
          {primes[i], diffhash::modExp(diffhash::m % primes[i], primes[i] - 2, primes[i])});
    benchmark::DoNotOptimize(table);
  }
}
BENCHMARK(BM_SetUpTables)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qel::chain

BENCHMARK_MAIN();
