#pragma once
// The account-state database as the token operations use it (balances by
// 20-byte account address), and an in-memory implementation.

#include <boost/multiprecision/cpp_int.hpp>
#include <map>

#include "chain/address.hpp"

namespace qel::script {

using Balance = boost::multiprecision::cpp_int;

class StateDb {
 public:
  virtual ~StateDb() = default;
  // 0 for an account that does not exist.
  virtual Balance balance(const chain::CommonAddress& account) const = 0;
  virtual void setBalance(const chain::CommonAddress& account, const Balance& value) = 0;
};

class MemoryStateDb final : public StateDb {
 public:
  Balance balance(const chain::CommonAddress& account) const override;
  void setBalance(const chain::CommonAddress& account, const Balance& value) override;

  std::size_t size() const { return balances_.size(); }
  bool operator==(const MemoryStateDb& other) const { return balances_ == other.balances_; }

 private:
  std::map<chain::CommonAddress, Balance> balances_;
};

}  // namespace qel::script
