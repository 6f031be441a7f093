// The desktop client's password entry read straight from the Secret Service over the session
// bus (GIO's D-Bus, opened when asked; no Qt, no libsecret: three calls, OpenSession,
// SearchItems, GetSecrets): the entry QtKeychain writes for the desktop client (schema
// org.qt.keychain; attributes user, server and type "base64", the secret the password's bytes
// in base64). Nothing is kept beyond the call.
#pragma once

#include <optional>
#include <string>

namespace quorvel::cli {

// The password kept for `user` (GBK) under `service`: the password, the empty text when the
// Secret Service has no such entry, nothing when it cannot say (no GIO, no service on the
// session bus, no answer within `timeout_ms`, the entry locked).
std::optional<std::string> secret_service_password(const std::string& service, const std::string& user, int timeout_ms);

}  // namespace quorvel::cli
