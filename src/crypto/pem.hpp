#pragma once
// PEM files of certificates and private keys, as an operator gives them in
// the configuration: read whole (bounded), and checked before use so that a
// wrong file is refused with a clear error instead of a failing handshake
// later. Key texts come back in a SecretText, wiped when dropped.

#include <string>
#include <string_view>

#include "common/result.hpp"
#include "crypto/wipe.hpp"

namespace qel::crypto {

// The whole file (at most 1 MiB). Errors name the file as
// "<role> <path>: <reason>", e.g. "HTTPS certificate file /x.pem: No such
// file or directory".
Result<SecretText> readPemFile(const std::string& path, std::string_view role);

// At least one certificate, and nothing but certificates that parse.
// `origin` names the text in errors.
Status checkPemCertificates(std::string_view pem, std::string_view origin);

// The first certificate of `certPem` (a chain may follow it) and the
// private key of `keyPem` (not encrypted: the service has no one to ask for
// a pass phrase) parse, and the key is the certificate's.
Status checkPemKeyPair(std::string_view certPem, std::string_view certOrigin,
                       std::string_view keyPem, std::string_view keyOrigin);

// The reason of the latest OpenSSL error, "unknown error" when there is
// none; the error queue of the thread is cleared.
std::string takeOpenSslError();

}  // namespace qel::crypto
