#include "support/tls_client.hpp"

#include "support/test_pki.hpp"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <sstream>
#include <utility>
// <utility> before Asio: Boost 1.74's Asio misses it.
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

namespace qel::testing {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
namespace http = boost::beast::http;

// The stream is built from io and context, so both are declared before it and destroyed after it.
struct TlsClient::Impl {
  explicit Impl(TlsClientOptions o)
      : options(std::move(o)), context(ssl::context::tls_client), stream(io, context) {}
  TlsClientOptions options;
  asio::io_context io;
  ssl::context context;
  ssl::stream<asio::ip::tcp::socket> stream;
  boost::beast::flat_buffer buffer;
  std::uint16_t port = 0;
};

TlsClient::TlsClient(std::uint16_t port, TlsClientOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {
  impl_->port = port;
}

TlsClient::~TlsClient() = default;

bool TlsClient::handshake() {
  Impl& impl = *impl_;
  // The stream's SSL object exists already: settings go to it, not to the context.
  SSL* ssl = impl.stream.native_handle();
  // A version of zero leaves the library's own limit in place.
  if (impl.options.minVersion) SSL_set_min_proto_version(ssl, impl.options.minVersion);
  if (impl.options.maxVersion) SSL_set_max_proto_version(ssl, impl.options.maxVersion);
  // Old protocol versions need OpenSSL's lowest security level to be offered at all.
  if (impl.options.maxVersion && impl.options.maxVersion < TLS1_2_VERSION)
    SSL_set_security_level(ssl, 0);
  // This list covers TLS 1.2 and older; TLS 1.3 suites are configured separately in OpenSSL.
  if (!impl.options.ciphers.empty()) SSL_set_cipher_list(ssl, impl.options.ciphers.c_str());
  // ALPN wants each name behind one length byte: "h2" and "http/1.1" become 2, h2, 8, http/1.1, 12
  // bytes in all. A name must therefore be 1 to 255 bytes long.
  std::string wire;
  for (const auto& name : impl.options.alpn) {
    wire.push_back(static_cast<char>(name.size()));
    wire += name;
  }
  if (!wire.empty())
    SSL_set_alpn_protos(ssl, reinterpret_cast<const unsigned char*>(wire.data()),
                        static_cast<unsigned>(wire.size()));
  // Verification is on only when a CA file is given. The roots go into the context, which the
  // existing SSL object still consults when it verifies; SSL_set1_host adds the check that the
  // certificate names localhost.
  if (!impl.options.caFile.empty()) {
    impl.context.load_verify_file(impl.options.caFile);
    impl.stream.set_verify_mode(ssl::verify_peer);
    SSL_set1_host(ssl, "localhost");
  }
  boost::system::error_code ec;
  auto& socket = impl.stream.next_layer();
  socket.connect({asio::ip::make_address("127.0.0.1"), impl.port}, ec);
  if (ec) {
    error_ = "connect: " + ec.message();
    return false;
  }
  timeval limit{};
  limit.tv_sec = impl.options.bound.count() / 1000;
  limit.tv_usec = (impl.options.bound.count() % 1000) * 1000;
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  impl.stream.handshake(ssl::stream_base::client, ec);
  if (ec) {
    error_ = "handshake: " + ec.message();
    return false;
  }
  return true;
}

std::string TlsClient::peerFingerprint() const {
  // The call adds a reference, released below. Without a peer certificate it gives null, which
  // certFingerprint turns into an empty string and X509_free accepts.
  X509* cert = SSL_get1_peer_certificate(impl_->stream.native_handle());
  std::string out = certFingerprint(cert);
  X509_free(cert);
  return out;
}

std::string TlsClient::protocol() const {
  return SSL_get_version(impl_->stream.native_handle());
}

std::string TlsClient::cipher() const {
  return SSL_get_cipher_name(impl_->stream.native_handle());
}

std::string TlsClient::alpn() const {
  const unsigned char* name = nullptr;
  unsigned int length = 0;
  // The selected name is not null-terminated, so length bounds it; with no protocol agreed, length
  // is 0 and the result is empty.
  SSL_get0_alpn_selected(impl_->stream.native_handle(), &name, &length);
  return std::string(reinterpret_cast<const char*>(name), length);
}

bool TlsClient::send(std::string_view bytes) {
  boost::system::error_code ec;
  asio::write(impl_->stream, asio::buffer(bytes), ec);
  return !ec;
}

std::optional<std::string> TlsClient::readReply() {
  // A parser serves one message, so each call makes a new one. A body above 16 MiB (16,777,216
  // bytes) is an error and gives nullopt.
  http::response_parser<http::string_body> parser;
  parser.body_limit(16 * 1024 * 1024);
  boost::system::error_code ec;
  http::read(impl_->stream, impl_->buffer, parser, ec);
  if (ec) return std::nullopt;
  // The text is serialized again from the parsed message, so it need not match the wire byte for
  // byte.
  std::ostringstream out;
  out << parser.get();
  return out.str();
}

bool TlsClient::closedByServer() {
  // Bytes left over from an earlier read are unread data, so the connection does not count as
  // closed yet.
  if (impl_->buffer.size() > 0) return false;
  char byte;
  boost::system::error_code ec;
  // A byte that does arrive is consumed, so call this only after the last expected reply.
  impl_->stream.read_some(asio::buffer(&byte, 1), ec);
  return ec && ec != asio::error::would_block && ec != asio::error::try_again &&
         ec != asio::error::timed_out;
}

std::string tlsExchange(std::uint16_t port, std::string_view request, TlsClientOptions options) {
  TlsClient client(port, std::move(options));
  // An empty result stands for a failed handshake, a failed send or a missing reply alike.
  if (!client.handshake() || !client.send(request)) return {};
  return client.readReply().value_or("");
}

}  // namespace qel::testing
