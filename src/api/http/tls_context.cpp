#include "api/http/tls_context.hpp"

#include <openssl/ssl.h>

#include <utility>
// <utility> before Asio: Boost 1.74's Asio misses it.
#include <boost/asio/ssl/context.hpp>

#include "api/log/log.hpp"
#include "crypto/pem.hpp"

namespace qel::api {
namespace {

namespace ssl = boost::asio::ssl;

// TLS 1.2: forward-secret key exchange and AEAD ciphers only, the strongest
// first. TLS 1.3 suites are all of that kind; OpenSSL's default list stays.
constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
constexpr const char* kGroups = "X25519:P-256:P-384";

// ALPN wire form: a length byte, then the name.
constexpr unsigned char kHttp11[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};

// OpenSSL calls this only when the client sends ALPN; a client without it connects all the same.
// An offer of "h2" and "http/1.1" gets "http/1.1", one of "h2" alone ends the handshake.
int selectHttp11(SSL*, const unsigned char** out, unsigned char* outLength,
                 const unsigned char* offered, unsigned int offeredLength, void*) {
  // OpenSSL may set this pointer even without a match, so the return value decides, not the
  // pointer.
  unsigned char* chosen = nullptr;
  if (SSL_select_next_proto(&chosen, outLength, kHttp11, sizeof kHttp11, offered, offeredLength) !=
      OPENSSL_NPN_NEGOTIATED)
    return SSL_TLSEXT_ERR_ALERT_FATAL;  // no_application_protocol
  *out = chosen;
  return SSL_TLSEXT_ERR_OK;
}

Error contextError(std::string_view what) {
  return Error("HTTPS: " + std::string(what) + " (" + crypto::takeOpenSslError() + ")");
}

Status configure(SSL_CTX* context) {
  SSL_CTX_set_options(context, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION |
                                   SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_CLEANSE_PLAINTEXT);
  if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(context, TLS1_3_VERSION) != 1)
    return contextError("cannot limit the protocol versions");
  if (SSL_CTX_set_cipher_list(context, kTls12Ciphers) != 1)
    return contextError("cannot set the cipher suites");
  if (SSL_CTX_set1_groups_list(context, kGroups) != 1)
    return contextError("cannot set the key exchange groups");
  SSL_CTX_set_alpn_select_cb(context, selectHttp11, nullptr);
  // An idle connection holds no record buffers (about 34 KiB each way).
  SSL_CTX_set_mode(context, SSL_MODE_RELEASE_BUFFERS);
  return okStatus();
}

}  // namespace

Result<std::shared_ptr<ssl::context>> makeTlsServerContext(const TlsFiles& files) {
  const std::string certRole = "HTTPS certificate file";
  const std::string keyRole = "HTTPS key file";
  auto cert = crypto::readPemFile(files.certFile, certRole);
  if (!cert) return cert.error();
  auto key = crypto::readPemFile(files.keyFile, keyRole);
  if (!key) return key.error();
  // Checked before any context exists, so that a mismatched pair is reported with both file names.
  if (Status pair = crypto::checkPemKeyPair(cert->str(), certRole + " " + files.certFile,
                                            key->str(), keyRole + " " + files.keyFile);
      !pair)
    return pair.error();

  auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
  SSL_CTX* native = context->native_handle();
  if (Status configured = configure(native); !configured) return configured.error();
  boost::system::error_code ec;
  // The server's own certificate must come first in the file, followed by any intermediates.
  context->use_certificate_chain(boost::asio::buffer(cert->str()), ec);
  if (ec) return Error(certRole + " " + files.certFile + ": " + ec.message());
  context->use_private_key(boost::asio::buffer(key->str()), ssl::context::pem, ec);
  if (ec) return Error(keyRole + " " + files.keyFile + ": " + ec.message());
  if (SSL_CTX_check_private_key(native) != 1)
    return Error(keyRole + " " + files.keyFile + ": the key does not match the certificate of " +
                 certRole + " " + files.certFile);
  return context;
}

TlsContextHolder::TlsContextHolder(TlsFiles files, std::shared_ptr<ssl::context> context)
    : files_(std::move(files)), current_(std::move(context)) {}

// `files` is moved into the holder only after the context has been built from it; reload() needs
// the paths again.
Result<std::shared_ptr<TlsContextHolder>> TlsContextHolder::load(TlsFiles files) {
  auto context = makeTlsServerContext(files);
  if (!context) return context.error();
  return std::shared_ptr<TlsContextHolder>(
      new TlsContextHolder(std::move(files), std::move(context).value()));
}

// Reads the same two paths again, so a renewed pair must be put in place of the old files.
Status TlsContextHolder::reload() {
  auto context = makeTlsServerContext(files_);
  if (!context) {
    QEL_LOG(Error, withValue("HTTPS certificate not reloaded, the old one stays in use:",
                             context.error().text()));
    return context.error();
  }
  // The server asks for the current context per connection, so connections already being served
  // are not switched over.
  current_.store(std::move(context).value());
  QEL_LOG(Informational, withValue("HTTPS certificate reloaded from", files_.certFile));
  return okStatus();
}

}  // namespace qel::api
