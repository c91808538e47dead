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

// A buffer holding key material, not copyable; wiped when it is destroyed
// or reassigned.
template <class Buffer>
class Wiped {
 public:
  Wiped() = default;
  explicit Wiped(Buffer buffer) : buffer_(std::move(buffer)) {}
  Wiped(const Wiped&) = delete;
  Wiped& operator=(const Wiped&) = delete;
  Wiped(Wiped&& other) noexcept : buffer_(std::move(other.buffer_)) {}
  Wiped& operator=(Wiped&& other) noexcept {
    if (this != &other) {
      secureWipe(buffer_);
      buffer_ = std::move(other.buffer_);
    }
    return *this;
  }
  ~Wiped() { secureWipe(buffer_); }

 protected:
  Buffer buffer_;
};

// A byte string holding key material.
class SecretBytes : public Wiped<Bytes> {
 public:
  using Wiped::Wiped;

  ByteView view() const { return buffer_; }
  std::size_t size() const { return buffer_.size(); }
  bool empty() const { return buffer_.empty(); }
  const std::uint8_t* data() const { return buffer_.data(); }
  std::uint8_t* mutableData() { return buffer_.data(); }
  // Keeps the first `size` bytes, in the same buffer; the rest is wiped.
  void shrink(std::size_t size) {
    if (size >= buffer_.size()) return;
    secureWipe(buffer_.data() + size, buffer_.size() - size);
    buffer_.resize(size);
  }
};

// A text holding key material (the "pri" parameter).
class SecretText : public Wiped<std::string> {
 public:
  using Wiped::Wiped;

  const std::string& str() const { return buffer_; }
  std::string& mutableStr() { return buffer_; }
};

}  // namespace qel::crypto
