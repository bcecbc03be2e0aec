// The process and query shared by the physical object families: the plain
// state object's (family 4) own, the tail of other families' processes and
// the fallback of most families' queries. Main thread only.
#pragma once
#include <cstdint>

struct GameTracker;
struct Instance;

// Family flag bits the shared process reads.
inline constexpr uint32_t kStateObjFading = 0x8000;
inline constexpr uint32_t kStateObjLightOn = 0x40000;
inline constexpr uint32_t kStateObjFlicker = 0x1000000;
inline constexpr uint32_t kStateObjCountdown = 0x2000000;
inline constexpr int32_t kStateObjMessageFadedOut = 349;
inline constexpr float kStateObjFadeOutRate = 128.0f;   // fade value per frame unit once the timer ran out

// The timers, then the fade or flicker step, then the countdown that fades
// the object out and tells it (349) when the fade is full.
void STATEOBJ_Process(Instance* instance, GameTracker* gameTracker);
// The shared answers (flags, position, matrix, body readouts, the 224 marker
// point ...); others go to INSTANCE_DefaultQuery.
uintptr_t STATEOBJ_Query(Instance* instance, int32_t query);
// The global word query 322 answers the address of.
Instance* STATEOBJ_BodyOwnerWord();
