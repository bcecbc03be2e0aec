// The "Personal Light" family: carried gear whose light drains a timer while
// on, follows whether a player carries it, blends between off (1) and on (0),
// and plays a transition animation whenever the light mode changes.
#pragma once
#include <cstdint>

struct Instance;

// Message ids the family posts to its own instance.
inline constexpr int32_t kPersonalLightMessageFadedIn = 327;    // the blend reached 0
inline constexpr int32_t kPersonalLightMessageDropped = 388;    // no holder any more
inline constexpr int32_t kPersonalLightMessageRanOut = 412;     // the on-time is spent
// The state-control property that says a player holds the light up.
inline constexpr int32_t kPersonalLightHeldProperty = 357;

inline constexpr uint32_t kPersonalLightOn = 0x4000;
inline constexpr uint32_t kPersonalLightAnimDone = 0x100000;   // cleared when a transition starts

// The instance's family data (Instance::familyData).
struct PersonalLightFamilyData {
    uint32_t flags = 0;            // kPersonalLightOn, kPersonalLightAnimDone
    int32_t transitionValue = 0;   // the last transition's value
    float remaining = 0.0f;        // on-time left, in frames
    uint32_t timer = 0;            // cleared when the on-time runs out
    int32_t holderState = 0;       // 0 none, 1 carried, 2 carried with the player's light setting
    float blend = 1.0f;            // 1 off, 0 fully on
};

// The scratch record of message 388.
struct PersonalLightDropMessage {
    int32_t a;
    int32_t b;
    int32_t one;
    Instance* parent;
    uint32_t holderWord;
};

struct PersonalLight {
    static void Process(Instance* instance);
    // 0 when off, else 2 when the level's light mode is set, else 1; then SetMode.
    static void UpdateMode(Instance* instance);
    // The same for a light whose on state is kept elsewhere (a carried gear
    // item's use flag): 0 when `on` is false, else 2 or 1 by the level.
    static void UpdateModeFor(Instance* instance, bool on);
    // Plays the transition between the current and the new mode (once).
    static void SetMode(Instance* instance, int32_t mode);
    // The one light mode of the game (0, 1 or 2).
    static int32_t CurrentMode();
    static void ResetMode(int32_t mode = 0);
    // The gadget table's set-up of the family: a light being born starts the
    // game's light mode afresh; one tearing down (instance flag 0x4000)
    // leaves it alone.
    static void GearSetup(Instance* instance);
};
