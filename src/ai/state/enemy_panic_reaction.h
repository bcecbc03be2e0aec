// The panic choice a hit leaves for its end: a dive, backing away or
// cowering, by the panic record's chances. Main thread only.
#pragma once
#include <cstdint>

struct Instance;
struct EnemyThreatReactionComponent;

// What the roll `r` (taken modulo 100) picks: below the dive chance a dive;
// up to dive + backup chance backing away; up to dive + backup + idle
// chance cowering; above them nothing.
enum class EnemyPanicChoice : int32_t { kNone = 0, kDive = 1, kBackup = 2, kIdle = 3 };
EnemyPanicChoice ENEMY_ChoosePanicReaction(const EnemyThreatReactionComponent& record, uint32_t r);

// The panic a threat asks of the enemy with the panic record (the threat
// reaction component): a dive (ENEMY_TryPanicDive with `yaw`), or
// "PanicBackup" or "PanicIdle" fleeing along `yaw` turned by `angleRange`
// degrees to a random side. `yaw` is the heading from the threat to the
// enemy. True when a panic state was requested.
bool ENEMY_TryPanicReaction(Instance* instance, Instance* threat, const void* panicRecord, float yaw,
                            float angleRange);
