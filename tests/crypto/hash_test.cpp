/*
 * Checks Keccak-256, SHA-1 and SHA-256 against fixed digests, and the sponge code against
 * OpenSSL's SHA3-256. Digests are compared as lower-case hex, so a failure prints readable text.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

#include "crypto/hex.hpp"
#include "crypto/keccak.hpp"
#include "crypto/sha.hpp"

namespace qel::crypto {
namespace {

struct Vector {
  std::string input;
  std::string digest;
};

TEST(Keccak256, PublishedVectors) {
  const Vector vectors[] = {
      {"", "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470"},
      {"abc", "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45"},
      {"The quick brown fox jumps over the lazy dog",
       "4d741b6f1eb29cb2a9b9911c82f56fa8d73b04959d3d9d222895df6c0b28aa15"},
      {"transfer(address,uint256)",
       "a9059cbb2ab09eb219583f4a59a5d0623ade346d962bcd4e46b11da047c9049b"},
      {"Transfer(address,address,uint256)",
       "ddf252ad1be2c89b69c2b068fc378daa952ba7f163c4a11628f55a4df523b3ef"},
  };
  for (const auto& v : vectors) EXPECT_EQ(toHex(keccak256(asBytes(v.input))), v.digest) << v.input;
}

// SHA3-256 runs the same permutation with another padding byte, so OpenSSL's
// SHA3-256 checks the sponge over block edges (135, 136, 137 bytes...).
TEST(Keccak256, SpongeMatchesOpenSslSha3AcrossBlockEdges) {
  // A block takes 136 bytes. 135 leaves a single byte for the padding, 136 forces a further block
  // that holds only padding, and 271 to 273 repeat this at the second edge.
  for (std::size_t len : {0u, 1u, 135u, 136u, 137u, 271u, 272u, 273u, 1000u, 4096u}) {
    std::string input(len, '\0');
    // Varying bytes, so that a swapped or skipped byte changes the digest.
    for (std::size_t i = 0; i < len; ++i) input[i] = static_cast<char>(i * 7 + 3);
    unsigned char expected[32];
    unsigned int outLen = 0;
    EVP_Digest(input.data(), input.size(), expected, &outLen, EVP_sha3_256(), nullptr);
    EXPECT_EQ(toHex(sha3_256(asBytes(input))), toHex(ByteView(expected, 32))) << len;
  }
}

TEST(Keccak256, IncrementalEqualsOneShot) {
  std::string input(500, 'q');
  Keccak256 k;
  // Cuts one byte past the first block: that byte has to be kept until the second call brings the
  // rest.
  k.update(asBytes(std::string_view(input).substr(0, 137)));
  k.update(asBytes(std::string_view(input).substr(137)));
  EXPECT_EQ(k.finish(), keccak256(asBytes(input)));
}

TEST(Sha, PublishedVectors) {
  EXPECT_EQ(toHex(sha1(asBytes("abc"))), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(toHex(sha256(asBytes("abc"))),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace qel::crypto
