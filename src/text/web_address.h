// What counts as a web address: one the browser may be handed, or the client may talk to.
#pragma once

#include <string_view>

namespace quorvel {

// True when `text` begins with "http://" or "https://", the scheme in any letter case.
// Anything else could make the desktop's "open" run a local file or program.
bool is_web_address(std::string_view text);

// A web address that may be handed to the desktop's browser: http or https, a host, and no
// user name or password before it ("http:///etc/passwd" names no host; "http://a:b@host/"
// would show the browser a name the person did not see). No blank or control character.
bool is_page_address(std::string_view text);

}  // namespace quorvel
