// PEM files as an operator hands them over: every way a pair can be wrong
// is refused with a text that names the file.
#include "crypto/pem.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/test_pki.hpp"

namespace qel::crypto {
namespace {

using qel::testing::TestPki;

// Binary mode keeps line ends as they are, so the result can be compared byte for byte. A file
// that cannot be opened gives an empty string.
std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The second argument describes the file's role and opens each error text, followed by the path
// where there is one. An empty path is reported as not set rather than as a missing file.
TEST(PemFile, ReadsWholeOrNamesTheFileAndTheReason) {
  TestPki pki;
  const auto pair = pki.issue("server");
  auto read = readPemFile(pair.cert.string(), "HTTPS certificate file");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->str(), fileText(pair.cert));

  const auto missing = (pki.directory() / "absent.pem").string();
  EXPECT_EQ(readPemFile(missing, "HTTPS key file").error().text(),
            "HTTPS key file " + missing + ": No such file or directory");
  EXPECT_EQ(readPemFile("", "NodeCAFile").error().text(), "NodeCAFile not set");
  // One byte over the limit of 2^20 = 1048576.
  const auto huge = pki.write("huge.pem", std::string((1 << 20) + 1, 'A'));
  EXPECT_EQ(readPemFile(huge.string(), "NodeCAFile").error().text(),
            "NodeCAFile " + huge.string() + ": larger than 1048576 bytes");
}

// One text may hold several certificates, and a single bad one spoils it. The error gives its
// position counted from 1, so the broken block after a good one is certificate 2.
TEST(PemFile, CertificatesMustAllParse) {
  TestPki pki;
  const std::string one = fileText(pki.issue("a").cert);
  const std::string two = fileText(pki.issue("b").cert);
  EXPECT_TRUE(checkPemCertificates(one + two, "roots").ok());
  EXPECT_TRUE(checkPemCertificates(fileText(pki.caFile()), "roots").ok());

  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  // A key file is PEM as well, but without a certificate block it is treated like an empty text.
  const Case cases[] = {
      {"empty", "", "roots: no PEM certificate in it (no start line)"},
      {"not PEM", "hello\n", "roots: no PEM certificate in it (no start line)"},
      {"a key only", fileText(pki.issue("c").key),
       "roots: no PEM certificate in it (no start line)"},
      {"a broken second one",
       one + "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n",
       "roots: certificate 2 does not parse"},
  };
  for (const auto& c : cases) {
    const Status checked = checkPemCertificates(c.text, "roots");
    ASSERT_FALSE(checked.ok()) << c.name;
    // Only the beginning is compared, as the message may go on with further detail.
    EXPECT_TRUE(checked.error().text().starts_with(c.error))
        << c.name << ": " << checked.error().text();
  }
}

// The first text must supply a certificate and the second its unencrypted private key. Each error
// starts with the label of the text at fault, "cert" or "key".
TEST(PemFile, KeyMustBeTheCertificatesAndUnencrypted) {
  TestPki pki;
  const auto server = pki.issue("server");
  const auto other = pki.issue("other");
  const std::string cert = fileText(server.cert);
  EXPECT_TRUE(checkPemKeyPair(cert, "cert", fileText(server.key), "key").ok());
  // A chain after the certificate is fine; the first one is the pair's.
  EXPECT_TRUE(
      checkPemKeyPair(cert + fileText(pki.caFile()), "cert", fileText(server.key), "key").ok());

  // Both files are well formed on their own; only comparing the key with the certificate finds the
  // mismatch.
  EXPECT_EQ(checkPemKeyPair(cert, "cert", fileText(other.key), "key").error().text(),
            "key: the key does not match the certificate of cert");
  EXPECT_TRUE(checkPemKeyPair(cert, "cert", fileText(pki.encryptedKey(server)), "key")
                  .error()
                  .text()
                  .starts_with("key: no unencrypted PEM private key in it"));
  // A certificate in place of the key gets the same message as an encrypted key.
  EXPECT_TRUE(checkPemKeyPair(cert, "cert", cert, "key")
                  .error()
                  .text()
                  .starts_with("key: no unencrypted PEM private key in it"));
  EXPECT_TRUE(checkPemKeyPair(fileText(server.key), "cert", fileText(server.key), "key")
                  .error()
                  .text()
                  .starts_with("cert: no PEM certificate in it"));
}

}  // namespace
}  // namespace qel::crypto
