/*
 * Turns the three TLS options into gRPC server credentials, checking each file before gRPC sees
 * it, so a bad one is reported by its flag.
 */
#include "devnode/tls_credentials.hpp"

#include "crypto/pem.hpp"

namespace qel::devnode {

Result<std::shared_ptr<grpc::ServerCredentials>> serverCredentials(const DevNodeTls& tls) {
  if (!tls.enabled()) return grpc::InsecureServerCredentials();
  // Also reached with only --tls-client-ca set, since that alone turns TLS on.
  if (tls.certFile.empty() || tls.keyFile.empty())
    return Error("--tls-cert and --tls-key go together");
  auto cert = crypto::readPemFile(tls.certFile, "--tls-cert");
  if (!cert) return cert.error();
  auto key = crypto::readPemFile(tls.keyFile, "--tls-key");
  if (!key) return key.error();
  if (Status pair = crypto::checkPemKeyPair(cert->str(), "--tls-cert " + tls.certFile, key->str(),
                                            "--tls-key " + tls.keyFile);
      !pair)
    return pair.error();
  // Clients are not asked for a certificate unless a CA file is given below.
  grpc::SslServerCredentialsOptions options(GRPC_SSL_DONT_REQUEST_CLIENT_CERTIFICATE);
  if (!tls.clientCaFile.empty()) {
    auto roots = crypto::readPemFile(tls.clientCaFile, "--tls-client-ca");
    if (!roots) return roots.error();
    if (Status certs =
            crypto::checkPemCertificates(roots->str(), "--tls-client-ca " + tls.clientCaFile);
        !certs)
      return certs.error();
    options.pem_root_certs = roots->str();
    // Connections without a certificate that chains to these roots are refused.
    options.client_certificate_request = GRPC_SSL_REQUEST_AND_REQUIRE_CLIENT_CERTIFICATE_AND_VERIFY;
  }
  options.pem_key_cert_pairs.push_back({key->str(), cert->str()});
  auto credentials = grpc::SslServerCredentials(options);
  // Wipes the key copy held in the options, and only after the credentials have been made from it.
  crypto::secureWipe(options.pem_key_cert_pairs.front().private_key);
  return credentials;
}

}  // namespace qel::devnode
