#pragma once
// An open transaction of the chain library's key-value store, as the token
// operations use it, and an in-memory implementation.

#include <map>

#include "common/result.hpp"
#include "crypto/bytes.hpp"

namespace qel::script {

class StoreTransaction {
 public:
  virtual ~StoreTransaction() = default;
  // The stored bytes; the error chain::store::NotExist ("NotExist") when the
  // key has no value.
  virtual Result<Bytes> Get(ByteView key) = 0;
  virtual Status Set(ByteView key, ByteView value) = 0;
};

class MemoryStoreTransaction final : public StoreTransaction {
 public:
  Result<Bytes> Get(ByteView key) override;
  Status Set(ByteView key, ByteView value) override;  // never fails

  std::size_t size() const { return values_.size(); }
  bool operator==(const MemoryStoreTransaction& other) const { return values_ == other.values_; }

 private:
  std::map<Bytes, Bytes> values_;
};

}  // namespace qel::script
