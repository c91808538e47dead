// A token transfer whose key never reaches the wallet API: the service
// builds the unsigned transaction, ethers checks that it is the transfer
// asked for and signs it here, the service submits it.
//
//   QEL_KEY_FILE=key.txt node tools/ethers/submit-token-transfer.mjs TO AMOUNT CONTRACT [DECIMALS]
//
// QEL_API (default http://127.0.0.1:8080/api) is the service; the key file's
// first line is the sender's secp256k1 key (64 hex digits). Prints the
// submitted transaction's hash; exits 1 on any failure.
import { readFileSync } from "node:fs";
import { Interface, Transaction, Wallet, parseUnits } from "ethers";

const [to, amount, contract, decimals = "18"] = process.argv.slice(2);
const api = process.env.QEL_API ?? "http://127.0.0.1:8080/api";
if (!to || !amount || !contract || !process.env.QEL_KEY_FILE) {
  console.error("usage: QEL_KEY_FILE=key.txt node submit-token-transfer.mjs TO AMOUNT CONTRACT [DECIMALS]");
  process.exit(2);
}
const key = readFileSync(process.env.QEL_KEY_FILE, "utf8").split("\n")[0].trim();
const wallet = new Wallet(key.startsWith("0x") ? key : "0x" + key);

async function call(route, params) {
  const reply = await (await fetch(`${api}/${route}?${new URLSearchParams(params)}`)).json();
  if (reply.errCode !== 0) throw new Error(`${route}: ${JSON.stringify(reply.data)}`);
  return reply.data;
}

const nonce = await call("GetNonce", { address: wallet.address });
const built = await call("BuildTransactionToken", {
  fromAddr: wallet.address, toAddr: to, amount, contract, nonce: String(nonce), dec: decimals,
});

// Sign nothing but the transfer asked for: the same transaction, built here.
const expected = Transaction.from({
  type: 0, chainId: 2559, nonce, gasPrice: 21000, gasLimit: 21000, to: contract, value: 0,
  data: new Interface(["function transfer(address,uint256)"]).encodeFunctionData("transfer", [
    to, parseUnits(amount, Number(decimals)),
  ]),
});
if (expected.unsignedSerialized !== built.tx || expected.unsignedHash !== built.signHash)
  throw new Error("the service built another transaction than the one asked for");

const raw = await wallet.signTransaction(expected);
console.log(await call("SubmitTransactionToken", { raw }));
