#pragma once
// The frame may not include the wallet: the include rule must refuse this line.
#include "api/wallet/native_transfer.hpp"
