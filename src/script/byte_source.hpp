#pragma once
// Where the lexer reads a script text from.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qel::script {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Copies up to into.size() bytes and gives their count; 0 ends the text.
  virtual std::size_t read(std::span<std::uint8_t> into) = 0;
};

// A text held in memory; the text must outlive the source.
class TextSource final : public ByteSource {
 public:
  explicit TextSource(std::string_view text) : text_(text) {}
  std::size_t read(std::span<std::uint8_t> into) override;

 private:
  std::string_view text_;
  std::size_t offset_ = 0;
};

}  // namespace qel::script
