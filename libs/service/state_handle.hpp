// The daemon's handle on its one service state, declared without the state's
// definition so that headers which only pass the handle on stay light.
#pragma once

#include <memory>

namespace vorn_service {

class ServiceState;
template <class T>
class Shared;

// The state behind its one reader-writer lock (service_state.hpp, rw_lock.hpp).
using StateHandle = std::shared_ptr<Shared<ServiceState>>;

}  // namespace vorn_service
