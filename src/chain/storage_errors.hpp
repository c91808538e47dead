#pragma once
// Error values of the storage layer, compared by identity: two values are
// equal only when they are the same named value, whatever their texts.

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace qel::chain {

class StorageError {
 public:
  constexpr StorageError(int id, std::string_view text) : id_(id), text_(text) {}
  constexpr std::string_view text() const { return text_; }
  constexpr int id() const { return id_; }
  Error toError() const { return Error(std::string(text_)); }
  constexpr bool operator==(const StorageError& other) const { return id_ == other.id_; }

 private:
  int id_;
  std::string_view text_;
};

namespace store {
inline constexpr StorageError NotExist{1, "NotExist"};
inline constexpr StorageError OutOfSize{2, "Out of Size"};
}  // namespace store

namespace bgdb {
inline constexpr StorageError errClosed{3, "database closed"};
inline constexpr StorageError errNotFound{4, "not found"};
inline constexpr StorageError errNotSupported{5, "this operation is not supported"};
}  // namespace bgdb

}  // namespace qel::chain
