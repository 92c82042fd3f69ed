#include "platform/sound_server.h"

namespace platform {

// No sound server to play on: the tones are dropped, as where a server does not answer.
void play_on_sound_server(Samples) {}

}  // namespace platform
