// What quorvel-sound.so offers the desktop client: Qt Multimedia's player (ui/sound_player.h).
#pragma once

namespace quorvel {
class SoundPlayer;
}

inline constexpr const char* kSoundModuleName = "quorvel-sound.so";
inline constexpr const char* kSoundModuleEntry = "quorvel_sound_player";
// A new player, which the caller owns.
using SoundModuleEntry = quorvel::SoundPlayer* (*)();
