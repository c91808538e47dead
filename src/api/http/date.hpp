#pragma once
// The Date header of every reply (RFC 9110, section 6.6.1): the time in
// IMF-fixdate form, always in GMT and with English names whatever the
// process's locale, for example "Sun, 06 Nov 1994 08:49:37 GMT".

#include <chrono>
#include <string>

namespace qel::api {

std::string httpDate(std::chrono::system_clock::time_point time);

}  // namespace qel::api
