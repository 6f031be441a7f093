/*
 * Sizes the catalogue's four arrays together and guards the login's two texts with one mutex.
 * Separate calls to token() and user_name() can straddle a new login; login() rules that out by
 * copying both under one lock.
 */
#include "session/session_state.h"

#include <utility>

namespace quorvel {

ProjectTable::ProjectTable(std::size_t size) { resize(size); }

void ProjectTable::resize(std::size_t size) {
    row_numbers.assign(size, 0);
    names.assign(size, std::string());
    ids.assign(size, std::string());
    prices.assign(size, std::string());
}

SessionState::SessionState(std::size_t project_rows) : projects(project_rows) {}

std::string SessionState::token() const {
    std::lock_guard lock(login_mutex_);
    return token_;
}

std::string SessionState::user_name() const {
    std::lock_guard lock(login_mutex_);
    return user_name_;
}

LoginTexts SessionState::login() const {
    std::lock_guard lock(login_mutex_);
    return {token_, user_name_};
}

void SessionState::set_login(std::string token, std::string user_name) {
    {
        std::lock_guard lock(login_mutex_);
        // Swapping allocates nothing, so readers wait only for an exchange of contents.
        std::swap(token_, token);
        std::swap(user_name_, user_name);
    }
    // The old texts are released here, outside the lock.
}

}  // namespace quorvel
