/*
 * Loads PEM files into memory that is wiped, and checks through OpenSSL that certificates parse
 * and that a private key fits its certificate. The checks depend on OpenSSL's error queue, which
 * belongs to the thread: they clear it before parsing, then use what it holds to tell the end of
 * the text from a broken block and to give the reason for a failure.
 */
#include "crypto/pem.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

namespace qel::crypto {
namespace {

constexpr std::size_t kMaxPemBytes = 1 << 20;

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

std::unique_ptr<BIO, BioFree> memoryBio(std::string_view text) {
  // The BIO reads the caller's text in place instead of copying it, so the text must outlive the
  // BIO.
  return std::unique_ptr<BIO, BioFree>(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

// An encrypted key is refused instead of asking on the terminal.
int noPassPhrase(char*, int, int, void*) {
  return 0;
}

Error failure(std::string_view origin, std::string_view what) {
  return Error(std::string(origin) + ": " + std::string(what) + " (" + takeOpenSslError() + ")");
}

}  // namespace

// Empties the queue and reports the newest entry, leaving nothing behind to be mistaken for the
// cause of a later failure.
std::string takeOpenSslError() {
  unsigned long code = 0;
  unsigned long last = 0;
  while ((code = ERR_get_error()) != 0) last = code;
  const char* reason = last != 0 ? ERR_reason_error_string(last) : nullptr;
  return reason != nullptr ? reason : "unknown error";
}

Result<SecretText> readPemFile(const std::string& path, std::string_view role) {
  const std::string origin = std::string(role) + " " + path;
  if (path.empty()) return Error(std::string(role) + " not set");
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error(origin + ": " + std::strerror(errno));
  SecretText text;
  std::string& bytes = text.mutableStr();
  // One byte above the limit lets a single read tell the cases apart: a file of 1048576 bytes
  // passes, while getting 1048577 means it is too large. Sizing the buffer up front also avoids
  // regrowth, which would leave copies of the secret in freed memory.
  bytes.resize(kMaxPemBytes + 1);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the buffer sets the eof and fail bits but not bad, so the usual short read
  // passes.
  if (in.bad()) return Error(origin + ": " + std::strerror(errno));
  const auto got = static_cast<std::size_t>(in.gcount());
  if (got > kMaxPemBytes)
    return Error(origin + ": larger than " + std::to_string(kMaxPemBytes) + " bytes");
  // Shrinking in place keeps the storage, which SecretText wipes whole.
  secureWipe(bytes.data() + got, bytes.size() - got);
  bytes.resize(got);
  return text;
}

Status checkPemCertificates(std::string_view pem, std::string_view origin) {
  // The newest error decides the outcome below, so one left by an earlier call must not remain.
  ERR_clear_error();
  auto bio = memoryBio(pem);
  std::size_t count = 0;
  for (;;) {
    std::unique_ptr<X509, X509Free> cert(
        PEM_read_bio_X509(bio.get(), nullptr, noPassPhrase, nullptr));
    if (!cert) break;
    ++count;
  }
  // The loop ends on the first block that is not a certificate; at the end
  // of the text that is "no start line", anything else is a broken block.
  const unsigned long last = ERR_peek_last_error();
  // Tested before the end-of-text case, since a text without any certificate also ends in "no
  // start line".
  if (count == 0) return failure(origin, "no PEM certificate in it");
  if (ERR_GET_LIB(last) == ERR_LIB_PEM && ERR_GET_REASON(last) == PEM_R_NO_START_LINE) {
    ERR_clear_error();
    return okStatus();
  }
  // With two good certificates before the broken block, count is 2 and the message names
  // certificate 3.
  return failure(origin, "certificate " + std::to_string(count + 1) + " does not parse");
}

Status checkPemKeyPair(std::string_view certPem, std::string_view certOrigin,
                       std::string_view keyPem, std::string_view keyOrigin) {
  // Every certificate has to parse, but the key is matched with the first one alone, so the key's
  // own certificate must lead the text.
  if (Status certs = checkPemCertificates(certPem, certOrigin); !certs) return certs;
  ERR_clear_error();
  auto certBio = memoryBio(certPem);
  std::unique_ptr<X509, X509Free> cert(
      PEM_read_bio_X509(certBio.get(), nullptr, noPassPhrase, nullptr));
  if (!cert) return failure(certOrigin, "no PEM certificate in it");
  auto keyBio = memoryBio(keyPem);
  std::unique_ptr<EVP_PKEY, KeyFree> key(
      PEM_read_bio_PrivateKey(keyBio.get(), nullptr, noPassPhrase, nullptr));
  if (!key) return failure(keyOrigin, "no unencrypted PEM private key in it");
  if (X509_check_private_key(cert.get(), key.get()) != 1) {
    // Drops what the failed comparison queued, as this message does not use it.
    ERR_clear_error();
    return Error(std::string(keyOrigin) + ": the key does not match the certificate of " +
                 std::string(certOrigin));
  }
  return okStatus();
}

}  // namespace qel::crypto
