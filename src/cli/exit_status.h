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
    partial = 6,        // some numbers of a rental or a blacklisting succeeded, others did not
    released = 7,       // the service released the number, or does not know it
    interrupted = 130,  // Ctrl-C (or SIGTERM): ended cleanly, every number in the history
};

// The status of a command over several numbers: ok when all `asked` succeeded, `failure` when
// none did, partial in between.
inline ExitStatus over_numbers(int succeeded, int asked, ExitStatus failure) {
    if (succeeded >= asked) return ExitStatus::ok;
    return succeeded == 0 ? failure : ExitStatus::partial;
}

// The worse of two statuses, for a command whose parts ended differently: interrupted, then
// a login, the service, a refusal, a released number, no code, partial, ok.
inline ExitStatus worst(ExitStatus a, ExitStatus b) {
    const auto rank = [](ExitStatus s) {
        switch (s) {
        case ExitStatus::ok: return 0;
        case ExitStatus::partial: return 1;
        case ExitStatus::no_code: return 2;
        case ExitStatus::released: return 3;
        case ExitStatus::refused: return 4;
        case ExitStatus::service: return 5;
        case ExitStatus::login: return 6;
        case ExitStatus::usage: return 7;
        case ExitStatus::interrupted: return 8;
        }
        return 8;
    };
    return rank(a) >= rank(b) ? a : b;
}

}  // namespace quorvel::cli
