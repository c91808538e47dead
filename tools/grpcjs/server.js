// A Greeter server on grpc-js for the node client's interop tests:
//   node server.js PROTO_FILE [PORT]
// prints "listening on 127.0.0.1:<port>" once it serves, and answers:
//   GetMaxBlockHeight      max_height 7
//   GetAddressNonceAt      nonce = the address read as a number
//   GetAvailableBalance    availableBalance = the address's length
//   CallSmartContract      result = the inputcode without "0x"
//   SendTransaction        Hash = "hash of " + From
//   SendEthSignedRawTransaction  hash = "hash of " + ethData
//   GetBlockByNum          data = height bytes (a large reply for a large height)
//   GetTxByHash            by hash: "fail:<code>:<message>" fails with that
//                          status, "slow:<ms>" answers after ms, "hang" never
//                          answers, "goaway" answers and then shuts the server
//                          down gracefully (GOAWAY); else data = the hash
// Every other rpc is left to grpc-js (UNIMPLEMENTED).
'use strict';
const grpc = require('@grpc/grpc-js');
const loader = require('@grpc/proto-loader');

const [protoFile, port = '0'] = process.argv.slice(2);
const definition = loader.loadSync(protoFile, { keepCase: true, longs: String, defaults: false });
const greeter = grpc.loadPackageDefinition(definition).message.Greeter;
const server = new grpc.Server();

const held = [];
server.addService(greeter.service, {
  GetMaxBlockHeight: (call, done) => done(null, { max_height: '7' }),
  GetAddressNonceAt: (call, done) => done(null, { nonce: call.request.address }),
  GetAvailableBalance: (call, done) =>
    done(null, { availableBalance: String(call.request.address.length) }),
  CallSmartContract: (call, done) => done(null, { result: call.request.inputcode.slice(2) }),
  SendTransaction: (call, done) => done(null, { Hash: 'hash of ' + call.request.From }),
  SendEthSignedRawTransaction: (call, done) =>
    done(null, { hash: 'hash of ' + call.request.ethData }),
  GetBlockByNum: (call, done) =>
    done(null, { data: Buffer.alloc(Number(call.request.height), 0x82) }),
  GetTxByHash: (call, done) => {
    const hash = call.request.hash;
    if (hash.startsWith('fail:')) {
      const [, code, ...message] = hash.split(':');
      return done({ code: Number(code), details: message.join(':') });
    }
    if (hash.startsWith('slow:'))
      return setTimeout(() => done(null, { data: Buffer.from('slow') }), Number(hash.slice(5)));
    if (hash === 'hang') return held.push(done);
    if (hash === 'goaway') {
      done(null, { data: Buffer.from('goaway') });
      return setTimeout(() => server.tryShutdown(() => process.exit(0)), 50);
    }
    done(null, { data: Buffer.from(hash) });
  },
});

server.bindAsync('127.0.0.1:' + port, grpc.ServerCredentials.createInsecure(), (error, bound) => {
  if (error) {
    console.error('cannot listen: ' + error.message);
    process.exit(1);
  }
  console.log('listening on 127.0.0.1:' + bound);
});
process.on('SIGTERM', () => process.exit(0));
