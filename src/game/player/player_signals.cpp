#include "game/player/player_signals.h"

#include "core/debug/debug_channel.h"
#include "core/debug/debug_channels.h"

void PLAYER_HandleStreamSignal(Instance* instance, LevelRecord*, LevelSignal*, int32_t id) {
    if (instance == nullptr) return;
    QEL_DPRINTF(g_dcStream, "signal %d crossed\n", static_cast<int>(id));
}
