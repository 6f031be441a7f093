// Where the service and the update file live: the build-time defaults QUORVEL_SERVICE_BASE /
// QUORVEL_UPDATE_BASE, overridden by "quorvel.conf", read once at first use: beside the
// executable in portable mode; otherwise the system's (QUORVEL_SYSTEM_CONFIG_DIR, /etc/quorvel
// for an install under /usr) and then the user's, whose lines win.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "files/program_directory.h"

namespace quorvel {

// Base addresses: scheme, host and port, no trailing "/".
std::string service_base();
std::string update_base();
// Replaces both for the rest of the run (tests point the client at a local stand-in).
void set_base_addresses(std::string service, std::string update);

// An extra certificate authority's file (PEM) that every HTTPS exchange trusts besides the
// system's, as "ca_file=" in quorvel.conf names it; empty for none. Chain and host name are
// verified either way.
std::string extra_ca_file();
// Replaces it for the rest of the run (tests trust a test authority).
void set_extra_ca_file(std::string path);

struct BaseAddresses {
    std::string service;
    std::string update;
    std::string ca_file;
};
// The text of "quorvel.conf" applied over `addresses`: lines "service=URL" and "update=URL"
// (only http:// and https:// values count) and "ca_file=PATH" (an absolute path); blank lines
// and lines starting with "#" are skipped.
BaseAddresses read_base_config(std::string_view text, BaseAddresses addresses);
// The same for a file; a missing or unreadable file leaves `addresses` as they are.
BaseAddresses read_base_config_file(const std::string& path, BaseAddresses addresses);
// The "quorvel.conf" files that count, in the order they apply (a later one wins): in portable
// mode the one in the program directory; otherwise the one in `system_dir`, then the user's.
std::vector<std::string> base_config_paths(const FileHome& home, const std::string& system_dir);

}  // namespace quorvel
