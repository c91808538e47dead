#pragma once
// Wiping secrets: memory that held a private key is cleared in a way the
// compiler may not drop, and key holders clear themselves when they go.

#include <cstddef>
#include <string>

#include "crypto/bytes.hpp"

namespace qel::crypto {

void secureWipe(void* data, std::size_t size);
inline void secureWipe(Bytes& bytes) {
  secureWipe(bytes.data(), bytes.size());
}
inline void secureWipe(std::string& text) {
  secureWipe(text.data(), text.size());
}

// A byte string holding key material; wiped when it is destroyed or reassigned.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(Bytes bytes) : bytes_(std::move(bytes)) {}
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {}
  SecretBytes& operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
      secureWipe(bytes_);
      bytes_ = std::move(other.bytes_);
    }
    return *this;
  }
  ~SecretBytes() { secureWipe(bytes_); }

  ByteView view() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::uint8_t* mutableData() { return bytes_.data(); }
  // Keeps the first `size` bytes, in the same buffer; the rest is wiped.
  void shrink(std::size_t size) {
    if (size >= bytes_.size()) return;
    secureWipe(bytes_.data() + size, bytes_.size() - size);
    bytes_.resize(size);
  }

 private:
  Bytes bytes_;
};

// A text holding key material (the "pri" parameter); wiped when destroyed.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string text) : text_(std::move(text)) {}
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) {}
  SecretText& operator=(SecretText&& other) noexcept {
    if (this != &other) {
      secureWipe(text_);
      text_ = std::move(other.text_);
    }
    return *this;
  }
  ~SecretText() { secureWipe(text_); }

  const std::string& str() const { return text_; }
  std::string& mutableStr() { return text_; }

 private:
  std::string text_;
};

}  // namespace qel::crypto
