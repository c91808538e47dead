#pragma once
// The HTTPS side of the server: a TLS server context built from a PEM
// certificate (chain) and key, and the holder that new handshakes take it
// from, swapped whole when the files are read again (SIGHUP).
//
// What every context offers: TLS 1.2 and 1.3 only; on 1.2 only ECDHE key
// exchange with AEAD ciphers (AES-GCM, ChaCha20-Poly1305); no compression,
// no renegotiation; ALPN "http/1.1" (a client that offers only other
// protocols is refused). Plaintext that OpenSSL held for a read is wiped
// once it has been handed over: requests may carry private keys.

#include <atomic>
#include <memory>
#include <string>

#include "common/result.hpp"

namespace boost::asio::ssl {
class context;
}

namespace qel::api {

struct TlsFiles {
  std::string certFile;  // PEM: the certificate, then any intermediates
  std::string keyFile;   // PEM: its private key, not encrypted
};

// A context with the pair loaded; an error that names the file and what is
// wrong with it (missing, unreadable, not PEM, encrypted, not a pair).
Result<std::shared_ptr<boost::asio::ssl::context>> makeTlsServerContext(const TlsFiles& files);

class TlsContextHolder {
 public:
  static Result<std::shared_ptr<TlsContextHolder>> load(TlsFiles files);

  // The context for a new connection; the connection keeps it for its life,
  // so a reload never changes a connection already open.
  std::shared_ptr<boost::asio::ssl::context> current() const { return current_.load(); }

  // Reads the files again. On success new handshakes use the new pair; on
  // failure the pair in use stays. Logs the outcome either way (informational
  // or error). Safe from any thread.
  Status reload();

  const TlsFiles& files() const { return files_; }

 private:
  TlsContextHolder(TlsFiles files, std::shared_ptr<boost::asio::ssl::context> context);

  const TlsFiles files_;
  std::atomic<std::shared_ptr<boost::asio::ssl::context>> current_;
};

}  // namespace qel::api
