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

// The fade record an instance answers to query 75: a value moving from
// negative up to 0 (fading in) or from 0 up to 1 (fading out) at its rate per
// frame unit.
struct StateObjFade {
    float value = 0.0f;
    float rate = 0.0f;
};
// A flicker table: count keys of {red, green, blue, intensity}, one key per
// 4096 of its time, `period` of its time per frame.
struct StateObjFlickerTable {
    uint8_t count;
    uint8_t mode;
    int16_t period;
    int16_t keys[1][4];   // [count]
};
// The light an instance answers to query 64: its flicker table (null: none),
// whether it shines, and the colour the flicker writes (alpha 1) with its
// intensity.
struct StateObjLight {
    const StateObjFlickerTable* flicker = nullptr;
    uint8_t on = 0;
    float colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float intensity = 0.0f;
};
inline constexpr int32_t kStateObjQueryLight = 64;
inline constexpr int32_t kStateObjQueryFade = 75;
inline constexpr uint8_t kObjectDataLightFollowsFade = 0x20;
inline constexpr int32_t kStateObjFullLevel = 4096;

// Samples the table at the game clock and writes the light's colour and
// intensity scaled by level / 4096 (intensity at least 1.0). False, writing
// nothing, without a table or keys.
bool STATEOBJ_DriveFlicker(StateObjLight* light, float level);

// The timers, then the fade or flicker step, then the countdown that fades
// the object out and tells it (349) when the fade is full.
void STATEOBJ_Process(Instance* instance, GameTracker* gameTracker);
// The shared answers (flags, position, matrix, body readouts, the 224 marker
// point ...); others go to INSTANCE_DefaultQuery.
uintptr_t STATEOBJ_Query(Instance* instance, int32_t query);
// The global word query 322 answers the address of.
Instance* STATEOBJ_BodyOwnerWord();

// The plain state object's state function (family 4): 35 restores the family
// flag word from the saved block's first word; others go to the common tail.
struct ObjStateMessage;
uintptr_t STATEOBJ_StateFunction(Instance* instance, ObjStateMessage* message);
