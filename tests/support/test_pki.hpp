#pragma once
// Certificates made for one test with OpenSSL: a CA of its own, and EC
// P-256 certificates that it issues for "localhost" and 127.0.0.1, each
// written as PEM files into a fresh directory below the system's temporary
// one, removed with everything in it when the PKI goes.

#include <openssl/x509.h>

#include <filesystem>
#include <string>

namespace qel::testing {

struct TestPair {
  std::filesystem::path cert;
  std::filesystem::path key;
  std::string fingerprint;  // SHA-256 of the certificate's DER, lower-case hex
};

class TestPki {
 public:
  // Creates the directory and the CA ("<directory>/ca.pem").
  TestPki();
  ~TestPki();
  TestPki(const TestPki&) = delete;
  TestPki& operator=(const TestPki&) = delete;

  // "<name>.crt" and "<name>.key", issued by the CA, for server and client use.
  TestPair issue(const std::string& name);
  const std::filesystem::path& caFile() const { return caFile_; }
  // Writes any text into "<directory>/<name>" (a broken file, a chain).
  std::filesystem::path write(const std::string& name, const std::string& text) const;
  // The key of a pair again, encrypted with a pass phrase.
  std::filesystem::path encryptedKey(const TestPair& pair) const;
  const std::filesystem::path& directory() const { return directory_; }

 private:
  struct Impl;
  Impl* impl_;
  std::filesystem::path directory_;
  std::filesystem::path caFile_;
};

// The SHA-256 fingerprint of the first certificate of a PEM text, lower-case
// hex; empty when it holds none.
std::string pemFingerprint(const std::string& pem);

// The SHA-256 fingerprint of a certificate's DER, lower-case hex; empty for
// none.
std::string certFingerprint(X509* cert);

}  // namespace qel::testing
