/*
 * Builds the client TLS context in one pass: protocol limits and peer verification, then roots and
 * client certificate from the files read, then the ALPN offer. The first step that fails returns
 * an Error, so no half-configured context gets out.
 */
#include "node/h2_tls.hpp"

#include <openssl/ssl.h>

#include "node/node_tls_files.hpp"

namespace qel::node {
namespace {

// ALPN: one protocol, "h2", length-prefixed.
constexpr unsigned char kAlpnH2[] = {2, 'h', '2'};

}  // namespace

Result<std::shared_ptr<boost::asio::ssl::context>> makeH2TlsContext(
    const NodeTlsSettings& settings) {
  // Success holding a null pointer, returned before any file is read: the file settings are not
  // looked at while TLS is off.
  if (!settings.enabled) return std::shared_ptr<boost::asio::ssl::context>();
  auto context = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_client);
  context->set_options(boost::asio::ssl::context::default_workarounds |
                       boost::asio::ssl::context::no_sslv2 | boost::asio::ssl::context::no_sslv3 |
                       boost::asio::ssl::context::no_tlsv1 | boost::asio::ssl::context::no_tlsv1_1);
  context->set_verify_mode(boost::asio::ssl::verify_peer);
  boost::system::error_code error;
  auto files = readNodeTlsFiles(settings);
  if (!files) return files.error();
  if (!files->roots.empty()) {
    context->add_certificate_authority(boost::asio::buffer(files->roots), error);
    if (error) return Error("NodeCAFile " + settings.caFile + ": " + error.message());
  }
  // The certificate goes in before its key, so OpenSSL can check the key against it; a key that
  // doesn't match fails below as a NodeKeyFile error.
  if (!files->certChain.empty()) {
    context->use_certificate_chain(boost::asio::buffer(files->certChain), error);
    if (error) return Error("NodeCertFile " + settings.certFile + ": " + error.message());
    // OpenSSL keeps its own copy; ours is wiped as `files` goes.
    context->use_private_key(boost::asio::buffer(files->privateKey.str()),
                             boost::asio::ssl::context::pem, error);
    if (error) return Error("NodeKeyFile " + settings.keyFile + ": " + error.message());
  }
  // This call returns 0 on success, the reverse of most OpenSSL functions.
  if (SSL_CTX_set_alpn_protos(context->native_handle(), kAlpnH2, sizeof kAlpnH2) != 0)
    return Error("NodeTLS: cannot offer ALPN h2");
  return context;
}

}  // namespace qel::node
