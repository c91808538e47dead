#pragma once
// The wallet may include json, log and amount.
#include "api/json/writer.hpp"
