#include "ui/sound_player.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QtGlobal>
#include <cstdio>

// Resources of a static library are brought in by name, outside any namespace.
static void init_sound_resources() { Q_INIT_RESOURCE(sounds); }

namespace quorvel {

EffectSoundPlayer::EffectSoundPlayer() { init_sound_resources(); }

EffectSoundPlayer::~EffectSoundPlayer() = default;

QUrl EffectSoundPlayer::builtin_sound() { return QUrl(QStringLiteral("qrc:/sounds/code_arrived.wav")); }

namespace {

QtMessageHandler g_previous_handler = nullptr;

// While the audio backend first looks for a sound server: a machine without one (a server, a
// session without sound) is no fault of the person's, and the backend's complaint about it
// would read like one. Every other message goes on as before.
void quiet_audio_backend(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("PulseAudioService:"))) return;
    if (g_previous_handler)
        g_previous_handler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

bool EffectSoundPlayer::audio_available() {
    // The backend connects once, at the first question; only that one is made quiet.
    static const bool backend_started = [] {
        g_previous_handler = qInstallMessageHandler(quiet_audio_backend);
        QMediaDevices::audioOutputs();
        qInstallMessageHandler(g_previous_handler);
        return true;
    }();
    (void)backend_started;
    return !QMediaDevices::audioOutputs().isEmpty();
}

QUrl EffectSoundPlayer::source_for(const QString& file) {
    const QFileInfo chosen(file);
    return !file.isEmpty() && chosen.isFile() && chosen.isReadable() ? QUrl::fromLocalFile(file) : builtin_sound();
}

void EffectSoundPlayer::play(const QString& file) {
    // Asked each time: an output plugged in later is used, one taken away is not tried.
    if (!audio_available()) {
        last_source_.clear();
        return;
    }
    if (!effect_) {
        effect_ = std::make_unique<QSoundEffect>();
        // A file that turns out not to be a sound this can play: the client's own, at once.
        QObject::connect(effect_.get(), &QSoundEffect::statusChanged, effect_.get(), [this] {
            if (effect_->status() != QSoundEffect::Error || effect_->source() == builtin_sound()) return;
            effect_->setSource(builtin_sound());
            last_source_ = builtin_sound();
            effect_->play();
        });
    }
    const QUrl source = source_for(file);
    if (effect_->source() != source) effect_->setSource(source);
    last_source_ = source;
    effect_->play();
}

std::unique_ptr<SoundPlayer> make_sound_player() { return std::make_unique<EffectSoundPlayer>(); }

}  // namespace quorvel
