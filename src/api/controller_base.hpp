#pragma once
// baseController: the service's controller base; it adds nothing to the
// frame's controller.

#include "api/controller.hpp"

namespace qel::api {

class baseController : public Controller {
 public:
  using Controller::Controller;
};

}  // namespace qel::api
