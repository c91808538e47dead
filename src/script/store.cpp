/*
 * Keeps the pairs in a map that owns copies of their bytes, so a caller's views may end after the
 * call. Set replaces an earlier value.
 */
#include "script/store.hpp"

#include "chain/storage_errors.hpp"

namespace qel::script {

Result<Bytes> MemoryStoreTransaction::Get(ByteView key) {
  auto it = values_.find(Bytes(key.begin(), key.end()));
  if (it == values_.end()) return chain::store::NotExist.toError();
  return it->second;
}

Status MemoryStoreTransaction::Set(ByteView key, ByteView value) {
  values_[Bytes(key.begin(), key.end())] = Bytes(value.begin(), value.end());
  return okStatus();
}

}  // namespace qel::script
