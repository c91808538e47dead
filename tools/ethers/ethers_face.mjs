// ethers v6 against the dev node's Ethereum JSON-RPC port, as an
// integrator's script would use it: reads through JsonRpcProvider and a
// Contract, a token transfer signed by a Wallet, its receipt and Transfer
// event, and a transfer the wallet service sent, seen from this side.
//
//   QEL_ETH_RPC   the port's URL
//   QEL_KEY       "0x" private key of the token holder (a dev account)
//   QEL_TOKEN     the token contract
//   QEL_TO        the recipient
//   QEL_WALLET_TX hash of a token transfer of 1 QDT from the holder to
//                 QEL_TO that the wallet service sent (optional)
//   QEL_WALLET_NATIVE_TX  hash of a native transfer of 1.5 Qel from the
//                 holder to QEL_TO that the wallet service sent (optional)
// Prints one JSON line {"hash":..., "block":...} and exits 0, or fails.
import assert from "node:assert/strict";
import { Contract, JsonRpcProvider, Wallet, parseEther, parseUnits } from "ethers";

const env = (name) => {
  const value = process.env[name];
  assert.ok(value, `${name} is not set`);
  return value;
};
const provider = new JsonRpcProvider(env("QEL_ETH_RPC"));
const wallet = new Wallet(env("QEL_KEY"), provider);
const to = env("QEL_TO");
const erc20 = [
  "function balanceOf(address) view returns (uint256)",
  "function decimals() view returns (uint8)",
  "function symbol() view returns (string)",
  "function totalSupply() view returns (uint256)",
  "function transfer(address, uint256) returns (bool)",
  "event Transfer(address indexed from, address indexed to, uint256 value)",
];
const token = new Contract(env("QEL_TOKEN"), erc20, wallet);

const network = await provider.getNetwork();
assert.equal(network.chainId, 2559n);
const startHeight = await provider.getBlockNumber();
assert.ok(startHeight >= 0);
// A native balance in wei: 1 Qel is 10^18.
const balance = await provider.getBalance(wallet.address);
assert.ok(balance > 0n, `native balance ${balance}`);
assert.equal(balance % 10_000_000n, 0n, "a native unit is 10^7 wei");
assert.equal(await token.symbol(), "QDT");
assert.equal(await token.decimals(), 18n);
const before = await token.balanceOf(to);
const mine = await token.balanceOf(wallet.address);
assert.ok(mine >= parseUnits("2", 18), `holder has ${mine}`);
assert.notEqual(await provider.getCode(env("QEL_TOKEN")), "0x");
assert.equal(await provider.getCode(to), "0x");

if (process.env.QEL_WALLET_TX) {
  const sent = await provider.getTransactionReceipt(process.env.QEL_WALLET_TX);
  assert.ok(sent, "the wallet service's transfer has a receipt");
  assert.equal(sent.status, 1);
  const event = token.interface.parseLog(sent.logs[0]);
  assert.equal(event.name, "Transfer");
  assert.equal(event.args.from, wallet.address);
  assert.equal(event.args.to, to);
  assert.equal(event.args.value, parseUnits("1", 18));
  const tx = await provider.getTransaction(process.env.QEL_WALLET_TX);
  assert.equal(tx.from, wallet.address);
  assert.equal(tx.to, await token.getAddress());
}

if (process.env.QEL_WALLET_NATIVE_TX) {
  // A native transfer: the EVM addresses of both ends, the amount in wei.
  const native = await provider.getTransaction(process.env.QEL_WALLET_NATIVE_TX);
  assert.ok(native, "the wallet service's native transfer is found");
  assert.equal(native.from, wallet.address);
  assert.equal(native.to, to);
  assert.equal(native.value, parseEther("1.5"));
  const receipt = await provider.getTransactionReceipt(process.env.QEL_WALLET_NATIVE_TX);
  assert.equal(receipt.status, 1);
  assert.equal(receipt.logs.length, 0);
}

const amount = parseUnits("1.5", 18);
const tx = await token.transfer(to, amount);
const receipt = await tx.wait();
assert.equal(receipt.status, 1);
assert.equal(receipt.hash, tx.hash);
assert.ok(receipt.blockNumber > startHeight);
assert.equal(receipt.logs.length, 1);
const event = token.interface.parseLog(receipt.logs[0]);
assert.equal(event.name, "Transfer");
assert.equal(event.args.from, wallet.address);
assert.equal(event.args.to, to);
assert.equal(event.args.value, amount);
assert.equal(await token.balanceOf(to), before + amount);

// The same transfer through the other reads.
const seen = await provider.getTransaction(tx.hash);
assert.equal(seen.from, wallet.address);
assert.equal(seen.blockNumber, receipt.blockNumber);
const block = await provider.getBlock(receipt.blockNumber);
assert.ok(block.transactions.includes(tx.hash));
const logs = await provider.getLogs({
  address: await token.getAddress(),
  fromBlock: receipt.blockNumber,
  toBlock: receipt.blockNumber,
  topics: [token.interface.getEvent("Transfer").topicHash],
});
assert.equal(logs.length, 1);
assert.equal(logs[0].transactionHash, tx.hash);
const events = await token.queryFilter(token.filters.Transfer(wallet.address, to), 0);
assert.ok(events.some((e) => e.transactionHash === tx.hash));

console.log(JSON.stringify({ hash: tx.hash, block: receipt.blockNumber }));
provider.destroy();
