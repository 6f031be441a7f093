#include "session/session_state.h"

#include <limits>
#include <utility>

namespace quorvel {

ProjectTable::ProjectTable(std::size_t size) { resize(size); }

void ProjectTable::resize(std::size_t size) {
    texts_.clear();
    ends_.assign(3 * size, 0);
    empty_rows_ = size;
}

bool ProjectTable::append(std::string_view name, std::string_view id, std::string_view price) {
    const std::size_t limit = std::numeric_limits<std::uint32_t>::max();
    if (texts_.size() + name.size() + id.size() + price.size() > limit) return false;
    for (const std::string_view text : {name, id, price}) {
        texts_ += text;
        ends_.push_back(static_cast<std::uint32_t>(texts_.size()));
    }
    return true;
}

void ProjectTable::reserve(std::size_t rows, std::size_t bytes) {
    texts_.reserve(texts_.size() + bytes);
    ends_.reserve(ends_.size() + 3 * rows);
}

void ProjectTable::shrink_to_fit() {
    // A copy costs as much memory again for a moment: only for a sixteenth or more unused.
    if (texts_.capacity() - texts_.size() > texts_.size() / 16) texts_.shrink_to_fit();
    if (ends_.capacity() - ends_.size() > ends_.size() / 16) ends_.shrink_to_fit();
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
