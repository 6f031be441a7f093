// The desktop client's player: Qt Multimedia's from quorvel-sound.so, loaded when the first
// sound plays, so that the start does not load Qt Multimedia. A missing module is told once;
// codes still arrive, only silently.
#include <dlfcn.h>
#include <unistd.h>

#include <QCoreApplication>

#include "files/program_directory.h"
#include "ui/message_box.h"
#include "ui/sound_module.h"
#include "ui/sound_player.h"

#ifndef QUORVEL_MODULES_FROM_BIN
#define QUORVEL_MODULES_FROM_BIN "../lib/quorvel"
#endif

namespace quorvel {
namespace {

class ModuleSoundPlayer : public SoundPlayer {
public:
    void play(const QString& file) override {
        if (!tried_) {
            tried_ = true;
            player_.reset(open());
        }
        if (player_) player_->play(file);
    }

private:
    // Beside the executable, else where the package puts it.
    static SoundPlayer* open() {
        const std::string dir = program_directory();
        std::string why = kSoundModuleName;
        for (const std::string& path :
             {dir + "/" + kSoundModuleName, dir + "/" + QUORVEL_MODULES_FROM_BIN + "/" + kSoundModuleName}) {
            if (dir.empty()) break;
            if (void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
                if (auto entry = reinterpret_cast<SoundModuleEntry>(::dlsym(handle, kSoundModuleEntry)))
                    return entry();  // the module stays loaded for the run
                ::dlclose(handle);
            } else if (const char* error = ::dlerror();
                       error && (why == kSoundModuleName || ::access(path.c_str(), F_OK) == 0)) {
                why = error;
            }
        }
        // After the handler that played: the box must not hold up the code's arrival.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [why] {
                message_box::show(
                    QCoreApplication::translate("SoundPlayer", "无法载入声音模块，收到验证码时不播放声音: %1")
                        .arg(QString::fromStdString(why)));
            },
            Qt::QueuedConnection);
        return nullptr;
    }

    bool tried_ = false;
    std::unique_ptr<SoundPlayer> player_;
};

}  // namespace

std::unique_ptr<SoundPlayer> make_sound_player() { return std::make_unique<ModuleSoundPlayer>(); }

}  // namespace quorvel
