#pragma once
// A blocking TLS client for tests, over Boost.Beast's SSL stream: a
// handshake with the versions and ALPN names a test chooses, then raw bytes
// out and HTTP replies in. Every read gives up after `bound`, so a broken
// server fails a test instead of hanging it.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::testing {

struct TlsClientOptions {
  int minVersion = 0;  // e.g. TLS1_1_VERSION; 0: OpenSSL's default
  int maxVersion = 0;
  std::vector<std::string> alpn{"http/1.1"};
  std::string ciphers;  // TLS 1.2 cipher list to offer; empty: OpenSSL's default
  std::string caFile;   // verify the server against these roots; empty: no check
  std::chrono::milliseconds bound = std::chrono::seconds(10);
};

class TlsClient {
 public:
  TlsClient(std::uint16_t port, TlsClientOptions options = {});
  ~TlsClient();
  TlsClient(const TlsClient&) = delete;
  TlsClient& operator=(const TlsClient&) = delete;

  // False when the connection or the handshake fails (see error()).
  bool handshake();
  const std::string& error() const { return error_; }

  // After the handshake: the server certificate's SHA-256 fingerprint, the
  // protocol ("TLSv1.3"), the cipher, and the ALPN name chosen.
  std::string peerFingerprint() const;
  std::string protocol() const;
  std::string cipher() const;
  std::string alpn() const;

  bool send(std::string_view bytes);
  // The raw bytes of one HTTP reply (head and body); none when the server
  // closed or the bound passed first.
  std::optional<std::string> readReply();
  // True once the server has closed the connection (close_notify or TCP end).
  bool closedByServer();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string error_;
};

// One request on a fresh TLS connection ("Connection: close" expected of
// the caller's request); the raw reply, empty when none came.
std::string tlsExchange(std::uint16_t port, std::string_view request,
                        TlsClientOptions options = {});

}  // namespace qel::testing
