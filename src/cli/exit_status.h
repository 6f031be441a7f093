// What quorvel-cli's exit status tells a script (documented in its manual page and --help).
#pragma once

namespace quorvel::cli {

enum class ExitStatus : int {
    ok = 0,
    refused = 1,        // the service said no (its message on stderr), or a local file failed
    usage = 2,          // a wrong command line
    login = 3,          // not logged in, a wrong password, or no password in the store
    service = 4,        // the service could not be reached, or failed
    no_code = 5,        // no code within the time
    partial = 6,        // some numbers of a command of several succeeded, others did not
    interrupted = 130,  // Ctrl-C (or SIGTERM): ended cleanly, every number in the history
};

// The status of a command over several numbers: ok when all `asked` succeeded, `failure` when
// none did, partial in between.
inline ExitStatus over_numbers(int succeeded, int asked, ExitStatus failure) {
    if (succeeded >= asked) return ExitStatus::ok;
    return succeeded == 0 ? failure : ExitStatus::partial;
}

}  // namespace quorvel::cli
