#include "settings/settings_reader.h"

#include <algorithm>
#include <ctime>
#include <mutex>
#include <new>
#include <optional>

#include <sys/stat.h>

#include "settings/profile_text.h"

namespace quorvel {
namespace {

// What tells one content of a file from another without reading it. A rename (every write of
// the client) gives a new inode; an edit in place changes size or change time.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const Identity& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

Identity identity_of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }

// File times advance in coarse steps (a clock tick, up to 2 s on some file systems), so an
// edit within the same step as the one before leaves the times as they were. A load is
// trusted only when the file's last change lay well before it; otherwise the next read loads
// again.
constexpr std::time_t kTimeStepSeconds = 2;

bool settled_at(const Identity& id, const timespec& now) {
    const std::time_t last = std::max(id.modified.tv_sec, id.changed.tv_sec);
    return now.tv_sec - last > kTimeStepSeconds;
}

}  // namespace

struct SettingsReader::State {
    std::mutex mutex;
    std::optional<Identity> identity;  // of the loaded file, when it can be trusted
    std::optional<SettingsSnapshot> snapshot;
    // The last section read from the snapshot and its part of the text: every user reads keys
    // of one section, so the rest of the file is passed over once per load.
    std::string section;
    std::optional<std::string_view> section_text;
    std::size_t loads = 0;
};

SettingsReader::SettingsReader(SettingsFile file, std::function<timespec()> clock)
    : file_(std::move(file)), clock_(std::move(clock)), state_(std::make_shared<State>()) {}

std::string SettingsReader::read_value(std::string_view section, std::string_view key) const {
    try {
        const std::string path = file_.path();
        struct stat st {};
        if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
        const Identity now_id = identity_of(st);

        std::lock_guard lock(state_->mutex);
        if (!state_->identity || !(*state_->identity == now_id)) {
            timespec now{};
            if (clock_) {
                now = clock_();
            } else {
                ::clock_gettime(CLOCK_REALTIME, &now);
            }
            // The old content goes before the new is read: never two copies of a large file.
            state_->section_text.reset();
            state_->snapshot.reset();
            state_->snapshot = file_.load();
            ++state_->loads;
            // The stat above came before the read: a change during the read gives another
            // identity at the next stat, so this load is at worst read again.
            if (state_->snapshot->state() == ReadState::ok && settled_at(now_id, now)) {
                state_->identity = now_id;
            } else {
                state_->identity.reset();
            }
        }
        if (!state_->section_text || state_->section != section) {
            state_->section_text = profile_text::section_text(state_->snapshot->text(), section);
            state_->section = section;
        }
        return profile_text::read_value(*state_->section_text, section, key);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::size_t SettingsReader::loads() const {
    std::lock_guard lock(state_->mutex);
    return state_->loads;
}

}  // namespace quorvel
