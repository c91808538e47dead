/*
 * Builds short-lived certificates through OpenSSL's C API and writes them to disk as PEM. The
 * constructor makes a directory, a key and a self-signed CA, which stay in Impl; issue() then
 * signs each new pair with them and takes the next serial. OpenSSL objects are raw pointers freed
 * by hand, and text is copied out of a memory BIO before that BIO is freed. Steps passed to
 * check() throw std::runtime_error when they fail.
 */
#include "support/test_pki.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace qel::testing {
namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

EVP_PKEY* newKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  check(key != nullptr, "EC key");
  return key;
}

// The public key must already be in cert when the value is "hash", which is computed from it
// through the context. X509_add_ext stores a copy, so the extension is freed here.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  check(extension != nullptr, "extension");
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// A null issuer makes a self-signed CA; otherwise the result is an end certificate signed with
// issuerKey. The caller owns it.
X509* newCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                     long serial) {
  X509* cert = X509_new();
  // Versions count from zero, so 2 means X.509 v3, the version that carries extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Validity starts an hour back, so a slightly slow clock still accepts it, and ends 30 days
  // (2,592,000 seconds) from now.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400L * 30);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // The name is copied, so a self-signed certificate needs its CN entry added first.
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer ? issuer : cert;
  if (issuer) {
    addExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert, signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    addExtension(cert, signer, NID_ext_key_usage, "serverAuth,clientAuth");
    addExtension(cert, signer, NID_key_usage, "critical,digitalSignature");
  } else {
    addExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  }
  addExtension(cert, signer, NID_subject_key_identifier, "hash");
  // Signing comes last because the signature covers the fields and extensions set above; X509_sign
  // returns the signature's size, or 0 on failure.
  check(X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "sign");
  return cert;
}

std::string pemOf(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return out;
}

std::string pemOf(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return out;
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  check(static_cast<bool>(out), "write");
}

std::filesystem::path freshDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qel-pki-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so pattern then holds the real path.
  check(::mkdtemp(pattern.data()) != nullptr, "temporary directory");
  return pattern;
}

}  // namespace

struct TestPki::Impl {
  EVP_PKEY* caKey = nullptr;
  X509* ca = nullptr;
  long serial = 1;
};

// caFile_ is built from directory_, so the declaration order of the members matters. The CA takes
// serial 1 and the first issued pair takes 2.
TestPki::TestPki() : impl_(new Impl), directory_(freshDirectory()), caFile_(directory_ / "ca.pem") {
  impl_->caKey = newKey();
  impl_->ca = newCertificate(impl_->caKey, "qel test CA", nullptr, nullptr, impl_->serial++);
  writeFile(caFile_, pemOf(impl_->ca));
}

TestPki::~TestPki() {
  X509_free(impl_->ca);
  EVP_PKEY_free(impl_->caKey);
  delete impl_;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

std::filesystem::path TestPki::write(const std::string& name, const std::string& text) const {
  const auto path = directory_ / name;
  writeFile(path, text);
  return path;
}

std::filesystem::path TestPki::encryptedKey(const TestPair& pair) const {
  FILE* in = std::fopen(pair.key.c_str(), "r");
  check(in != nullptr, "open key");
  EVP_PKEY* key = PEM_read_PrivateKey(in, nullptr, nullptr, nullptr);
  std::fclose(in);
  check(key != nullptr, "read key");
  BIO* bio = BIO_new(BIO_s_mem());
  static char phrase[] = "pass phrase";
  // With no key bytes and no callback, OpenSSL reads the last argument as a null-terminated pass
  // phrase.
  PEM_write_bio_PrivateKey(bio, key, EVP_aes_256_cbc(), nullptr, 0, nullptr, phrase);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  // For a pair whose key is server.key, this writes server.encrypted.key and leaves the original
  // as it was.
  const auto path = write(pair.key.stem().string() + ".encrypted.key",
                          std::string(data, static_cast<std::size_t>(size)));
  BIO_free(bio);
  EVP_PKEY_free(key);
  return path;
}

// The name picks only the file names; the subject is localhost for every pair. Issuing a name
// twice overwrites its files with a new key and certificate.
TestPair TestPki::issue(const std::string& name) {
  EVP_PKEY* key = newKey();
  X509* cert = newCertificate(key, "localhost", impl_->ca, impl_->caKey, impl_->serial++);
  TestPair pair{directory_ / (name + ".crt"), directory_ / (name + ".key"), certFingerprint(cert)};
  writeFile(pair.cert, pemOf(cert));
  writeFile(pair.key, pemOf(key));
  X509_free(cert);
  EVP_PKEY_free(key);
  return pair;
}

std::string certFingerprint(X509* cert) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (cert == nullptr || X509_digest(cert, EVP_sha256(), digest, &length) != 1) return {};
  std::string out;
  // Room for two digits and the terminator: byte 10 becomes "0a", so a 32-byte SHA-256 digest
  // gives 64 characters.
  char hex[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", digest[i]);
    out += hex;
  }
  return out;
}

std::string pemFingerprint(const std::string& pem) {
  // The BIO reads the bytes of pem in place, without a copy.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (cert == nullptr) return {};
  std::string out = certFingerprint(cert);
  X509_free(cert);
  return out;
}

}  // namespace qel::testing
