#pragma once
// Accounts and store helpers shared by the token-operation tests. The
// recipients' checksummed texts are published EIP-55 examples.

#include <string>

#include "script/records.hpp"
#include "script/state_db.hpp"
#include "script/store.hpp"

namespace qel::script::testing {

inline const std::string kA = "Qel05aaeb6053f3e94c9b9a09f33669435e7ef1beaed";
inline const std::string kAeip = "0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed";
inline const std::string kB = "Qel0fb6916095ca1df60bb79ce92ce3ea74c37c5d359";
inline const std::string kBeip = "0xfB6916095ca1df60bB79Ce92cE3Ea74c37c5d359";

inline const std::string kMax = "18446744073709551615";

// Committed state, as the apply step would leave it.
struct Stores {
  MemoryStoreTransaction db;
  MemoryStateDb sdb;

  void creator(const std::string& id, const std::string& addr) {
    (void)db.Set(asBytes(aKey(id)), asBytes(addr));
  }
  void number(const std::string& key, std::uint64_t value) {
    sdb.setBalance(recordAccount(key), Balance(value));
  }
  std::uint64_t number(const std::string& key) const { return sdbGet(sdb, key); }
};

}  // namespace qel::script::testing
