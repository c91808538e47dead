// Writes the seed corpora of the fuzz targets from the records' test
// vectors, one directory per target below the directory given:
//   fuzz_seeds fuzz/corpus
// The seeds are deterministic: the keys are fixed and both signers are
// deterministic, so running it again writes the same files.

#include <sodium.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "chain/address.hpp"
#include "chain/base58.hpp"
#include "chain/block.hpp"
#include "chain/sig_registry.hpp"
#include "chain/transaction.hpp"
#include "crypto/hex.hpp"
#include "crypto/secp256k1.hpp"
#include "eth/erc20.hpp"
#include "eth/evm_contract_writer.hpp"
#include "eth/prefixed_hex.hpp"
#include "eth/signer.hpp"
#include "eth/transaction_codec.hpp"
#include "fuzz_support.hpp"
#include "script/script.hpp"

using namespace qel;

namespace {

// Set by main before the first seed is written; both write functions build on it.
std::filesystem::path root;

// The target "block" with the name "empty" becomes block_fuzz/empty below root. An existing seed
// is replaced, and binary mode keeps carriage returns, line feeds and zero bytes as given.
void write(std::string_view target, std::string_view name, ByteView bytes) {
  const auto dir = root / (std::string(target) + "_fuzz");
  std::filesystem::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// The view carries its length, so a text with zero bytes inside, such as the last to_wei seed, is
// written whole.
void write(std::string_view target, std::string_view name, std::string_view text) {
  write(target, name, asBytes(text));
}

Bytes hex(std::string_view text) {
  return crypto::fromHex(text).value();
}

// Copies the parts into one buffer. The views may refer to temporaries of the calling expression,
// as they are read before that expression ends.
Bytes concat(std::initializer_list<ByteView> parts) {
  Bytes out;
  for (ByteView part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Two hex digits repeated 32 times, for example, give the 64 digits of a 32-byte key.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// ---- keys and addresses ----

const Bytes kSecpKey = hex(repeat("46", 32));

// The address is derived from the secret's public key, so records that use it as sender or miner
// belong to the same key that signs.
chain::Address secpAddress(ByteView secret) {
  const auto address = crypto::secp256k1::evmAddress(crypto::secp256k1::publicKey(secret).value());
  return chain::newAddress(chain::kProtocolSecp256k1, address).value();
}

// 64 bytes: the seed, then the public key.
Bytes edKey() {
  // The separate public key is dropped, because libsodium also stores it as the second half of the
  // secret key. The seed must be 32 bytes, the length that crypto_sign_seed_keypair reads.
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  const Bytes seed(32, 0x07);
  crypto_sign_seed_keypair(pk, sk, seed.data());
  return Bytes(sk, sk + sizeof sk);
}

// Needs the 64-byte form from edKey(): skipping the 32 seed bytes leaves the 32 bytes of the
// public key. A bare seed would leave nothing.
chain::Address edAddress(ByteView key) {
  return chain::newAddress(chain::kProtocolED25519, key.subspan(32)).value();
}

// ---- records ----

// The native transfer of the record's documentation: amount 1, nonce 2,
// gas values 21000, between two protocol 0 addresses.
chain::Transaction exampleTransaction() {
  // Each address is 21 bytes, the protocol byte 00 and then 20 address bytes, hence the 42 hex
  // digits.
  chain::Transaction tx;
  tx.From = chain::NewFromBytes(hex("007e5f4552091a69125d5dfcb7b8c2659029395bdf")).value();
  tx.To = chain::NewFromBytes(hex("009d8a62f656a8d1615c1294fd71e9cfb3e4855a4f")).value();
  tx.Amount = 1;
  tx.Nonce = 2;
  tx.GasLimit = tx.GasFeeCap = tx.GasPrice = 21000;
  return tx;
}

// The signature covers tx as passed, so the sender, nonce and input must be set before this call.
// The key has to suit the type: the callers pair type 0 with the 32-byte secp256k1 key and type 1
// with the 64-byte Ed25519 key.
chain::FinishedTransaction finish(const chain::Transaction& tx, std::uint8_t sigType,
                                  ByteView key) {
  chain::FinishedTransaction out;
  // Assigns only the base part; the fields that a finished transaction adds are filled in below.
  static_cast<chain::Transaction&>(out) = tx;
  out.Signature = chain::Sign(sigType, key, tx.SignHash()).value();
  out.GasUsed = 21000;
  out.BlockNum = 7;
  return out;
}

// The EIP-155 example transaction, signed (nonce 9, 20 gwei, 1 ether).
const char* kEip155Raw =
    "f86c098504a817c800825208943535353535353535353535353535353535353535880de0b6b3a76400008025a028"
    "ef61340bd939bc2195fe537567866003e1a15d3c71ff63e1590620aa636276a067cbe9d8997f761aecb703304b38"
    "00ccf555c9f3dc64214b297fb1966a3b6d83";

// An ERC-20 transfer of 5 tokens (18 decimals) signed for chain id 2559.
eth::Transaction tokenTransfer() {
  eth::LegacyTx tx;
  tx.nonce = 3;
  tx.gasPrice = eth::BigInt("1000000000");
  tx.gas = 60000;
  eth::EvmAddress contract{};
  contract.fill(0xcc);
  // The transaction goes to the token contract; the recipient and the amount travel in the call
  // data. 5 tokens with 18 decimals are 5 * 10^18 units.
  tx.to = contract;
  eth::EvmAddress recipient{};
  recipient.fill(0x35);
  tx.data = eth::transferCallData(recipient, eth::BigInt("5000000000000000000"));
  return eth::signTransaction(tx, 2559, kSecpKey).value();
}

eth::Transaction dynamicFeeTransfer() {
  eth::DynamicFeeTx tx;
  // This type carries its chain id as a field, which is kept equal to the id given to
  // signTransaction.
  tx.chainId = 2559;
  tx.nonce = 1;
  tx.gasTipCap = 1;
  tx.gasFeeCap = 100;
  tx.gas = 21000;
  eth::EvmAddress to{};
  to.fill(0x35);
  tx.to = to;
  tx.value = 12345;
  // One tuple with one storage key puts nested lists into the encoding, which the legacy seeds
  // don't have.
  eth::AccessTuple tuple;
  tuple.address = to;
  tuple.storageKeys.push_back(Hash32{});
  tx.accessList.push_back(tuple);
  return eth::signTransaction(tx, 2559, kSecpKey).value();
}

// An EVM payload with two Transfer logs, as the chain node writes it.
eth::EvmContract evmPayload() {
  // The contract address matches the one in tokenTransfer(), but the call input is a separate
  // transfer of 5 units to the origin.
  eth::EvmContract contract;
  contract.EthData = eth::encodePrefixedHex(eth::encodeRlp(tokenTransfer()));
  contract.MsgHash = Bytes(32, 0x11);
  contract.Operation = "call";
  contract.Origin.fill(0x5a);
  contract.ContractAddr.fill(0xcc);
  contract.CallInput = eth::transferCallData(contract.Origin, 5);
  contract.Ret = "";
  contract.Status = true;
  for (std::uint64_t i = 0; i < 2; ++i) {
    eth::EvmLog log;
    log.Address = contract.ContractAddr;
    Hash32 topic{};
    auto signature = eth::decodePrefixedHex(eth::kTransferEventSignature).value();
    // The signature must decode to 32 bytes at most, since the copy into the topic has no bound of
    // its own.
    std::copy(signature.begin(), signature.end(), topic.begin());
    log.Topics = {topic, Hash32{}, Hash32{}};
    // The two indexed addresses are 32-byte words with only the last byte set, 0x5a for the sender
    // and 0x35 for the recipient.
    log.Topics[1][31] = 0x5a;
    log.Topics[2][31] = 0x35;
    log.Data = Bytes(32, 0);
    // The data is a 32-byte big-endian amount: 5 in the first log and 6 in the second, so that the
    // two differ in more than their index.
    log.Data[31] = static_cast<std::uint8_t>(5 + i);
    log.BlockNumber = 436;
    log.TxHash.fill(0x22);
    log.Index = i;
    contract.Logs.emplace_back(log);
  }
  return contract;
}

// ---- the corpora ----

void transactionSeeds(const Bytes& edSecret) {
  const chain::Transaction example = exampleTransaction();
  write("finished_transaction", "secp256k1", finish(example, 0, kSecpKey).Serialize());
  chain::Transaction ed = example;
  // The sender is changed before finish() signs, so the signature covers the new address and the
  // input assigned below.
  ed.From = edAddress(edSecret);
  const std::string payload = eth::encodeEvmData(evmPayload());
  ed.Input.assign(payload.begin(), payload.end());
  write("finished_transaction", "ed25519_evm_input", finish(ed, 1, edSecret).Serialize());
  // The bare Transaction of the documentation, which lacks the array heads.
  write("finished_transaction", "transaction_only", example.Serialize());
}

// Writes two blocks from one object. The second drops the transactions and sets the difficulty to
// zero but keeps the other fields, including GasUsed.
void blockSeeds(const Bytes& edSecret) {
  chain::Block block;
  block.Height = 7;
  block.PrevHash = Bytes(32, 0x01);
  block.Hash = Bytes(32, 0x02);
  block.Transactions.push_back(finish(exampleTransaction(), 0, kSecpKey));
  chain::Transaction second = exampleTransaction();
  second.From = edAddress(edSecret);
  second.Nonce = 3;
  block.Transactions.push_back(finish(second, 1, edSecret));
  block.Root = Bytes(32, 0x03);
  block.SnapRoot = Bytes(32, 0x04);
  block.Version = 1;
  block.Timestamp = 1632981909;
  block.UsedTime = 12;
  block.Miner = secpAddress(kSecpKey);
  block.Difficulty = 0x20000;
  // Given as text because the value needs 97 bits, more than an integer literal can hold.
  block.GlobalDifficulty = boost::multiprecision::cpp_int("123456789012345678901234567890");
  block.Nonce = 99;
  block.GasLimit = 8000000;
  // The sum of the two transactions, 21000 each; their BlockNum of 7 likewise matches the height.
  block.GasUsed = 42000;
  write("block", "two_transactions", block.Serialize());
  block.Transactions.clear();
  block.Difficulty = 0;
  write("block", "empty", block.Serialize());
}

void signatureSeeds(const Bytes& edSecret) {
  const Hash32 message = exampleTransaction().SignHash();
  const chain::Address secp = secpAddress(kSecpKey);
  const auto secpSig = chain::Sign(0, kSecpKey, message).value();
  // The parts follow one another without separators: the serialized signature, the 32-byte
  // message, then the raw address.
  write("signature_cbor", "secp256k1", concat({secpSig.Serialize(), message, secp.raw()}));
  const auto edSig = chain::Sign(1, edSecret, message).value();
  write("signature_cbor", "ed25519",
        concat({edSig.Serialize(), message, edAddress(edSecret).raw()}));
  // In CBOR, 41 opens a byte string of length 1, so the type byte 02 is all it holds and no
  // signature data follows.
  write("signature_cbor", "type2_empty", hex("4102"));
}

void addressSeeds(const Bytes& edSecret) {
  const chain::Address secp = secpAddress(kSecpKey);
  const chain::Address ed = edAddress(edSecret);
  // The same two addresses are written as CBOR here and as text below, so that both address
  // readers start from accepted input.
  for (const auto& [name, address] : {std::pair{"cbor_protocol0", secp}, {"cbor_protocol1", ed}}) {
    Bytes cbor;
    chain::ByteSink sink(cbor);
    address.MarshalCBOR(sink);
    write("address_cbor", name, cbor);
  }
  write("address_cbor", "text_protocol0", secp.String().value());
  write("address_cbor", "text_protocol1", ed.String().value());
  write("address_cbor", "base58_key", chain::base58Encode(edSecret));
}

void ethSeeds() {
  // The same transaction twice, once for each way the target takes its input: a text beginning
  // with "0x" is used as it is, while raw RLP is turned into hex first.
  write("eth_data", "eip155_text", "0x" + std::string(kEip155Raw));
  write("eth_data", "eip155_rlp", hex(kEip155Raw));
  write("eth_data", "token_transfer_2559", eth::encodeRlp(tokenTransfer()));
  write("eth_data", "dynamic_fee_2559", eth::encodeRlp(dynamicFeeTransfer()));
}

void evmSeeds() {
  write("evm_data", "two_logs", eth::encodeEvmData(evmPayload()));
  write("evm_data", "null", "null");
  // Gathers what the writer's own output may not show: a null log, an unknown key with nested
  // values, an exponent, and escapes in a string. The repeated "Ab" gives 40 hex digits in mixed
  // case, a 20-byte address.
  write("evm_data", "mixed_case_keys",
        R"({"EVM LOGS": [null], "Call Status": false, "origin": "0x)" + repeat("Ab", 20) +
            R"(", "create code": "YWJj", "unknown": [1, 2.5e3, {"a": "\u00e9\n"}]})");
}

void scriptSeeds() {
  const std::string address = secpAddress(kSecpKey).String().value();
  write("script", "mint", "mint 'GOLD' 500");
  write("script", "new", "new \"GOLD\" 1000000 0x1F");
  write("script", "transfer", "transfer 'GOLD' 250 '" + address + "'");
  // Separates the tokens by CR LF, a tab and a line feed instead of spaces, and ends with a number
  // that has a leading zero.
  write("script", "freeze_lines", "freeze\r\n'GOLD'\t'" + address + "'\n017");
  // A double quote stands inside single quotes, and the number is 2^64 - 1, the largest that fits
  // the unsigned 64-bit argument.
  write("script", "unfreeze", "unfreeze 'it\"s' '" + address + "' 18446744073709551615");
  // The same operation and arguments as the "mint" text above, built directly to seed the reader
  // of the byte form.
  script::Script mint{"mint", {{script::TOKENID, std::string("GOLD")}, {script::AMOUNT, 500u}}};
  write("script", "mint_bytes", mint.Show());
}

void configSeeds() {
  write("config", "app_conf",
        "# Configuration of the wallet API service.\n"
        "appname = qel-wallet-api\nHTTPPort = 8080\nRunMode = prod\n\n"
        "hostHttp_mit_qel = ${QEL_NODE||127.0.0.1:9090}\n");
  // Starts with a UTF-8 byte order mark and uses CR LF line ends, mixed-case keys and an empty
  // value. The target's environment knows QEL_HOST and QEL_PORT but not the QEL_NODE of the first
  // seed, so both known and unknown names occur.
  write(
      "config", "sections",
      "\xEF\xBB\xBF; run modes\r\nRUNMODE=dev\r\n[Dev]\r\n  HOSTHTTP_MIT_QEL = \"${QEL_HOST}\"\r\n"
      "[prod]\r\nhttpport = ${QEL_PORT||8081}\r\nHTTPAddr=\r\n");
}

void querySeeds() {
  const std::string address = secpAddress(kSecpKey).String().value();
  write("query", "address", "address\naddress=" + address + "&contract=0x" + repeat("cc", 20));
  // The part before the line feed is the name to look up. The value of pri mixes escapes with a
  // plus sign and decodes to "Ab c+%".
  write("query", "escapes", "pri\nfromAddr=a&pri=%41%62+c%2B%25&amount=1.5&nonce=+7");
  // The first pair of a name wins, so nonce reads as -1; the rest has an empty pair, an empty name
  // and a name without a value.
  write("query", "twice", "nonce\nnonce=-1&nonce=9&&=x&flag");
  // The first number exceeds 64 bits, where the target expects the largest signed value; abc is no
  // number and would read as 0.
  write("query", "big", "dec\ndec=99999999999999999999999&blockNum=abc");
}

void toWeiSeeds() {
  // The decimals become one leading byte, offset by 128: 11 is written as 139, 18 as 146 and -2 as
  // 126. Decimals must stay between -128 and 126, since 127 would give the 0xff that begins the
  // wide form below.
  const auto amount = [](std::int64_t decimals, std::string_view text) {
    std::string out(1, static_cast<char>(decimals + 128));
    return out + std::string(text);
  };
  write("to_wei", "tiny", amount(11, "1.5e-11"));
  write("to_wei", "one_and_a_half", amount(11, "1.5"));
  write("to_wei", "negative", amount(11, "-2.5"));
  write("to_wei", "point_five", amount(11, ".5"));
  write("to_wei", "exponent", amount(11, "1E+3"));
  write("to_wei", "token", amount(18, "1.123456789012345678901"));
  write("to_wei", "divide", amount(-2, "12345"));
  std::string wide(1, '\xff');
  // Eight bytes in little-endian order, so the 0x80 at the end is the top byte. The explicit
  // length is needed because the literal starts with a zero byte and would otherwise give an empty
  // string.
  wide += std::string("\x00\x00\x00\x00\x00\x00\x00\x80", 8);  // INT64_MIN
  write("to_wei", "wide_decimals", wide + "1e2147483647");
}

}  // namespace

// The directory must be set before the first write, and the chain library set up before addresses
// are built or records signed.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <corpus directory>\n");
    return 2;
  }
  root = argv[1];
  fuzz::setUpChainForFuzzing();
  const Bytes edSecret = edKey();
  transactionSeeds(edSecret);
  blockSeeds(edSecret);
  signatureSeeds(edSecret);
  addressSeeds(edSecret);
  ethSeeds();
  evmSeeds();
  scriptSeeds();
  configSeeds();
  querySeeds();
  toWeiSeeds();
  return 0;
}
