// The short sound that tells a person a code has arrived. The window reaches the player only
// through SoundPlayer, so that a test can stand in for it and count what is played.
#pragma once

#include <QString>
#include <QUrl>
#include <memory>

class QSoundEffect;

namespace quorvel {

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Plays the WAV file `file`, or the client's own sound when `file` is empty. Returns at
    // once; nothing is reported either way.
    virtual void play(const QString& file) = 0;
};

// The player the main window uses: Qt Multimedia's (below). The desktop client keeps Qt
// Multimedia in quorvel-sound.so, loaded when the first sound plays; a client without the
// module says so once and plays nothing. Elsewhere it is linked directly.
std::unique_ptr<SoundPlayer> make_sound_player();

// Qt Multimedia's QSoundEffect. On a machine without an audio output it does nothing and
// says nothing; a file of the person's that cannot be read or played gives way to the
// client's own sound, so that a code is never missed for a wrong path.
class EffectSoundPlayer : public SoundPlayer {
public:
    EffectSoundPlayer();
    ~EffectSoundPlayer() override;
    void play(const QString& file) override;

    // The client's own sound, built into the program.
    static QUrl builtin_sound();
    // What play(file) plays: the person's file when it can be read, else the client's own.
    static QUrl source_for(const QString& file);
    // An audio output exists, so play() sounds.
    static bool audio_available();
    // What the last play() played (empty when it did nothing).
    QUrl last_source() const { return last_source_; }

private:
    std::unique_ptr<QSoundEffect> effect_;
    QUrl last_source_;
};

}  // namespace quorvel
