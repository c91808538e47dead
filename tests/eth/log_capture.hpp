#pragma once
// Captures the lines of the chain library's structured logger Logger() for
// the life of the object, each as "<level>\t<message>[\t<field>]".

#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chain/loggers.hpp"

namespace qel::eth::testing {

class LogCapture {
 public:
  LogCapture() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_, true)) {
    sink_->set_pattern("%l\t%v");
    chain::Logger().backend().sinks().push_back(sink_);
  }
  ~LogCapture() {
    auto& sinks = chain::Logger().backend().sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(stream_.str());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

 private:
  std::ostringstream stream_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

}  // namespace qel::eth::testing
