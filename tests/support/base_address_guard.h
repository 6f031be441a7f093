// Puts the service and update addresses back as they were when a test that points the client
// at its own stand-in ends.
#pragma once

#include <string>

#include "http/base_addresses.h"

namespace quorvel::test {

struct BaseAddressGuard {
    std::string service = service_base();
    std::string update = update_base();
    ~BaseAddressGuard() { set_base_addresses(service, update); }
};

}  // namespace quorvel::test
