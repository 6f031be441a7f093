// Where the service and the update file live: the build-time defaults QUORVEL_SERVICE_BASE /
// QUORVEL_UPDATE_BASE, overridden by "quorvel.conf" beside the executable, read once at first use.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// Base addresses: scheme, host and port, no trailing "/".
std::string service_base();
std::string update_base();
// Replaces both for the rest of the run (tests point the client at a local stand-in).
void set_base_addresses(std::string service, std::string update);

struct BaseAddresses {
    std::string service;
    std::string update;
};
// The text of "quorvel.conf" applied over `addresses`: lines "service=URL" and "update=URL";
// blank lines and lines starting with "#" are skipped; only http:// and https:// values count.
BaseAddresses read_base_config(std::string_view text, BaseAddresses addresses);
// The same for a file; a missing or unreadable file leaves `addresses` as they are.
BaseAddresses read_base_config_file(const std::string& path, BaseAddresses addresses);

}  // namespace quorvel
