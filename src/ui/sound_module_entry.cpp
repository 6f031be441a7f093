// quorvel-sound.so's one exported name.
#include "ui/sound_module.h"
#include "ui/sound_player.h"

extern "C" __attribute__((visibility("default"))) quorvel::SoundPlayer* quorvel_sound_player() {
    return new quorvel::EffectSoundPlayer();
}
