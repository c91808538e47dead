// The HTTPS context and its holder: a pair loads or is refused with a clear
// error; a reload swaps the pair for new handshakes, and a bad pair keeps
// the old one.
#include "api/http/tls_context.hpp"

#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <filesystem>
#include <utility>
// <utility> before Asio: Boost 1.74's Asio misses it.
#include <boost/asio/ssl/context.hpp>

#include "support/test_pki.hpp"

namespace qel::api {
namespace {

using qel::testing::TestPair;
using qel::testing::TestPki;

// Gives the SHA-256 of the loaded certificate as 64 lower-case hex digits, the form that
// TestPair::fingerprint is compared in. A context without a certificate gives an empty string, so
// the comparison fails instead of the test crashing.
std::string loadedFingerprint(const std::shared_ptr<boost::asio::ssl::context>& context) {
  // A get0 function lends its pointer: the context still owns the certificate, so it is not freed
  // here.
  X509* cert = SSL_CTX_get0_certificate(context->native_handle());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (cert == nullptr || X509_digest(cert, EVP_sha256(), digest, &length) != 1) return {};
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: a byte 0xa7 becomes "a", then "7".
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

void copyPair(const TestPair& from, const TlsFiles& to) {
  // The reload test copies a second pair over the first; without this option copy_file reports an
  // error when the target exists.
  const auto overwrite = std::filesystem::copy_options::overwrite_existing;
  std::filesystem::copy_file(from.cert, to.certFile, overwrite);
  std::filesystem::copy_file(from.key, to.keyFile, overwrite);
}

TEST(TlsContext, LoadsAPairAndOffersOnlyModernProtocols) {
  TestPki pki;
  const TestPair pair = pki.issue("server");
  auto context = makeTlsServerContext({pair.cert.string(), pair.key.string()});
  ASSERT_TRUE(context.ok()) << context.error().text();
  SSL_CTX* native = (*context)->native_handle();
  // OpenSSL reports 0 for a bound that was not set, so these two checks show that the context sets
  // both ends itself.
  EXPECT_EQ(SSL_CTX_get_min_proto_version(native), TLS1_2_VERSION);
  EXPECT_EQ(SSL_CTX_get_max_proto_version(native), TLS1_3_VERSION);
  const auto options = SSL_CTX_get_options(native);
  EXPECT_TRUE(options & SSL_OP_NO_COMPRESSION);
  EXPECT_TRUE(options & SSL_OP_NO_RENEGOTIATION);
  EXPECT_TRUE(options & SSL_OP_CLEANSE_PLAINTEXT);
  // An idle connection gives its record buffers (about 34 KiB) back.
  EXPECT_TRUE(SSL_CTX_get_mode(native) & SSL_MODE_RELEASE_BUFFERS);
  EXPECT_EQ(loadedFingerprint(*context), pair.fingerprint);
}

TEST(TlsContext, EveryBrokenPairIsAClearError) {
  TestPki pki;
  const TestPair pair = pki.issue("server");
  const TestPair other = pki.issue("other");
  const std::string cert = pair.cert.string();
  const std::string key = pair.key.string();
  const std::string absent = (pki.directory() / "absent.pem").string();
  const std::string garbage = pki.write("garbage.pem", "not a certificate\n").string();
  const std::string encrypted = pki.encryptedKey(pair).string();
  struct Case {
    TlsFiles files;
    std::string error;  // the error's beginning
  };
  // Each pair is wrong in one respect, so the message must name the right file and reason. {key,
  // key} is valid PEM but holds no certificate, and the last pair has two good files that do not
  // belong together.
  const Case cases[] = {
      {{absent, key}, "HTTPS certificate file " + absent + ": No such file or directory"},
      {{cert, absent}, "HTTPS key file " + absent + ": No such file or directory"},
      {{"", key}, "HTTPS certificate file not set"},
      {{garbage, key}, "HTTPS certificate file " + garbage + ": no PEM certificate in it"},
      {{key, key}, "HTTPS certificate file " + key + ": no PEM certificate in it"},
      {{cert, garbage}, "HTTPS key file " + garbage + ": no unencrypted PEM private key in it"},
      {{cert, encrypted}, "HTTPS key file " + encrypted + ": no unencrypted PEM private key in it"},
      {{cert, other.key.string()},
       "HTTPS key file " + other.key.string() +
           ": the key does not match the certificate of HTTPS "
           "certificate file " +
           cert},
  };
  for (const auto& c : cases) {
    auto context = makeTlsServerContext(c.files);
    ASSERT_FALSE(context.ok()) << c.error;
    // Only the beginning is compared, so a message may go on with more detail.
    EXPECT_TRUE(context.error().text().starts_with(c.error)) << context.error().text();
    // The holder refuses the same pairs, so there is no holder without a usable pair.
    EXPECT_FALSE(TlsContextHolder::load(c.files).ok()) << c.error;
  }
}

TEST(TlsContextHolder, ReloadSwapsThePairAndABadPairKeepsTheOld) {
  TestPki pki;
  const TestPair first = pki.issue("first");
  const TestPair second = pki.issue("second");
  // The holder is given these two paths once, and reload() reads them again. Overwriting the files
  // in place is therefore how a pair is exchanged.
  const TlsFiles files{(pki.directory() / "live.crt").string(),
                       (pki.directory() / "live.key").string()};
  copyPair(first, files);
  auto holder = TlsContextHolder::load(files);
  ASSERT_TRUE(holder.ok()) << holder.error().text();
  // Keeps the first context beyond the reload, as an open connection would.
  const auto before = (*holder)->current();
  EXPECT_EQ(loadedFingerprint(before), first.fingerprint);

  copyPair(second, files);
  ASSERT_TRUE((*holder)->reload().ok());
  EXPECT_EQ(loadedFingerprint((*holder)->current()), second.fingerprint);
  // A connection that took the old context still has it, unchanged.
  EXPECT_EQ(loadedFingerprint(before), first.fingerprint);

  // A half-written rotation: the new certificate beside the old key.
  std::filesystem::copy_file(first.cert, files.certFile,
                             std::filesystem::copy_options::overwrite_existing);
  // The files now hold the first certificate and the second key. Each loads on its own, so only
  // the check of one against the other can refuse them.
  const Status bad = (*holder)->reload();
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().text().find("does not match"), std::string::npos) << bad.error().text();
  EXPECT_EQ(loadedFingerprint((*holder)->current()), second.fingerprint);

  // A different failure, a missing file. The second pair stays in use although its key is gone
  // from the disk, because the loaded context does not need the files.
  std::filesystem::remove(files.keyFile);
  EXPECT_FALSE((*holder)->reload().ok());
  EXPECT_EQ(loadedFingerprint((*holder)->current()), second.fingerprint);
}

}  // namespace
}  // namespace qel::api
