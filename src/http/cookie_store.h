// The cookie store shared by every exchange whose caller brings no cookie text of its own (the
// service's calls all do so). Session cookies live in memory for the run; cookies that carry an
// expiry are kept in a file of the user's own as well, so that the next run sends them again. A
// cookie goes back only to the host that set it (or the domain it named), as the store decides.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace quorvel {

// The cookie file's name, in the folder of the settings file.
inline constexpr const char* kCookieFileName = "quorvelcookies.txt";

// Names the file that keeps the cookies with an expiry; empty: none, every cookie stays in
// memory. The store starts afresh from the file, as a new run does, forgetting what it held:
// call it before the first exchange. The file is the user's alone (0600) and is replaced
// durably whenever such a cookie comes, changes, expires or is deleted by the service; what
// another process saved to the same file meanwhile is kept.
void set_cookie_file(const std::string& path);
// The file named last; empty when none.
std::string cookie_file();
// set_cookie_file with the cookie file in the folder of the settings file at `settings_path`
// (none for an empty path), as every client of the same settings shares it.
void use_cookie_file_beside(const std::string& settings_path);

namespace cookie_store {

// For web_request: a libcurl easy handle joins the shared store before it performs...
void attach(void* easy);
// ...and after it has performed, the cookies with an expiry go to the file when they changed.
void keep(void* easy);

// The lines of the cookie file after a save (cookie-file lines as libcurl lists them, sorted):
// every cookie with an expiry that the store holds (`held`), and of the file's present lines
// (`on_disk`) those another process saved since this one last saw the file (not among `seen`)
// naming no cookie held here (by domain, path and name). Session cookies, expired ones and
// lines that are no cookie go.
std::vector<std::string> file_lines(const std::vector<std::string>& held, const std::vector<std::string>& seen,
                                    const std::vector<std::string>& on_disk, std::time_t now);

}  // namespace cookie_store
}  // namespace quorvel
