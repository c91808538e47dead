// The token-script engine is set up once, as at process start, before any
// test; addresses are read under the main network, as the service selects.
#include <gtest/gtest.h>

#include "chain/network.hpp"
#include "script/startup.hpp"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  qel::chain::SetNetWork("mainnet");
  qel::script::setUpScriptEngine();
  return RUN_ALL_TESTS();
}
