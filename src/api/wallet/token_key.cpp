/*
 * Reads a hex private key into a 32-byte scalar and derives the public key, from which the EVM
 * address follows. Keys of up to 32 bytes are padded on the left, longer ones reduced modulo the
 * group order.
 */
#include "api/wallet/token_key.hpp"

#include <boost/multiprecision/cpp_int.hpp>

#include "crypto/hex.hpp"

namespace qel::api::wallet {
namespace {

using Wide = boost::multiprecision::uint512_t;  // fixed width: no heap copies of the key

const Wide& groupOrder() {
  static const Wide value("0xfffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
  return value;
}

// The bytes modulo n as 32 big-endian bytes; every intermediate is wiped.
crypto::SecretBytes reducedScalar(ByteView bytes) {
  Wide value = 0;
  for (const std::uint8_t byte : bytes) {
    value <<= 8;
    value |= byte;
    // Reducing after each byte keeps the value below n, so the next shift needs at most 264 of the
    // 512 bits, however long the key is.
    value %= groupOrder();
  }
  Bytes out(32, 0);
  Wide rest = value;
  for (std::size_t i = 32; i-- > 0;) {
    out[i] = static_cast<std::uint8_t>(rest & 0xff);
    rest >>= 8;
  }
  crypto::secureWipe(&value, sizeof value);
  crypto::secureWipe(&rest, sizeof rest);
  return crypto::SecretBytes(std::move(out));
}

crypto::SecretBytes paddedScalar(ByteView bytes) {
  Bytes out(32, 0);
  // Needs at most 32 bytes, which resetPriv ensures. The single byte 05 becomes 31 zero bytes and
  // 05; no bytes at all give the scalar 0.
  std::copy(bytes.begin(), bytes.end(), out.end() - static_cast<std::ptrdiff_t>(bytes.size()));
  return crypto::SecretBytes(std::move(out));
}

}  // namespace

std::optional<crypto::secp256k1::EvmAddress> TokenKey::address() const {
  if (!publicKey) return std::nullopt;
  return crypto::secp256k1::evmAddress(*publicKey);
}

Result<TokenKey> resetPriv(std::string_view text) {
  auto bytes = crypto::secretFromHex(text);
  if (!bytes) return bytes.error();
  TokenKey key;
  key.secret = bytes->size() > 32 ? reducedScalar(bytes->view()) : paddedScalar(bytes->view());
  // A scalar without a public key is no error here: the field stays empty and address() gives
  // nullopt.
  if (auto publicKey = crypto::secp256k1::publicKey(key.secret.view())) key.publicKey = *publicKey;
  return key;
}

}  // namespace qel::api::wallet
