// The player side's answer when an instance crosses a stream signal. Least
// form: the player code that reacts to signals (music areas, unit hand-over)
// is not built; the crossing is logged on the stream channel.
#pragma once
#include <cstdint>

struct Instance;
struct LevelRecord;
struct LevelSignal;

void PLAYER_HandleStreamSignal(Instance* instance, LevelRecord* level, LevelSignal* signal, int32_t id);
