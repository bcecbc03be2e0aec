// The burn state of objects that can burn: catching fire, burning, flaring,
// burning down, going out, being doused and burning out, as the record's
// state table moves it; each change tells the owner's reaction component
// (message 51). While it burns an object shows two flames (effect id group
// 1024) and is a navigation box obstacle. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "instance/record/family_data.h"

struct BurnRecord;
struct Instance;

// The burn settings in a family's object data (28 bytes).
struct BurnSettings {
    float fuel;              // 0: the first burn value
    float burn[2];           // 4: read by the per-frame burning
    float heat;              // 12: what a neighbour receives (351)
    float flareCeiling;      // 16: the burn value a flare keeps at most
    float radius;            // 20: reach of the heat
    int16_t flags;           // 24: kBurnIgniteAtBirth, kBurnCatchAny, kBurnCatchHot
    uint16_t pad;
};
static_assert(sizeof(BurnSettings) == 28);
static_assert(offsetof(BurnSettings, flags) == 24);

inline constexpr uint16_t kBurnIgniteAtBirth = 0x8000;
inline constexpr uint16_t kBurnCatchAny = 0x4000;
inline constexpr uint16_t kBurnCatchHot = 0x2000;

enum BurnState : int32_t {
    kBurnNotBurning = 0,
    kBurnCatching = 1,
    kBurnBurning = 2,
    kBurnFlaring = 3,
    kBurnBurningDown = 4,
    kBurnOut = 5,
    kBurnOutAgain = 6,
    kBurnDoused = 7,
    kBurnSpent = 8,
};

// The events each change posts to the owner (message 51, {event, 0, 0, value}).
inline constexpr int32_t kBurnMessageReaction = 51;
inline constexpr uint32_t kBurnEventIgnite = 0x40000;
inline constexpr uint32_t kBurnEventDouse = 0x80000;
inline constexpr uint32_t kBurnEventPutOut = 0x100000;
inline constexpr uint32_t kBurnEventBurnDown = 0x200000;
inline constexpr uint32_t kBurnEventFlare = 0x400000;
struct BurnReactionMessage {
    int32_t event;
    int32_t a;
    int32_t b;
    int32_t value;
};

// Copies the settings into the instance's record (state 0, the burn value the
// fuel, old obstacle given back); bit 15 then sets states 0, 5 and 6 catching
// and ignites a burning-down object.
void BURN_Configure(Instance* instance, const BurnSettings* settings);
// Ignition: the flames (only without a reaction component, whose states show
// the fire), reaction event 0x40000, and the box obstacle around the current
// model's box primitives (none without one).
void BURN_Ignite(Instance* instance);
// The state table: an input code moves the state (unlisted codes do nothing).
void BURN_Input(Instance* instance, int32_t code);
// The fire message (313): positive sets it catching (and codes above 1 go to
// the table), negative douses, 0 puts it out.
void BURN_FireMessage(Instance* instance, int32_t value);
bool BURN_IsNotBurning(const Instance* instance);
bool BURN_IsBurning(const Instance* instance);
bool BURN_IsOut(const Instance* instance);
bool BURN_IsSpent(const Instance* instance);
// Ends the owner's flames (effect id group 1024).
void BURN_PutOutEffects(Instance* instance);
// The navigation layers a burning object's obstacle blocks. The general
// bank's layer list has no layout in the bank record yet, so every layer.
inline constexpr uint32_t kBurnObstacleLayers = 0xFFFFFFFFu;

// Message 351's payload: heat from a burning neighbour.
struct BurnHeatMessage {
    qel::Vector3 position;   // the sender's
    Instance* sender;
    float radius;            // the sender's reach
};
// Message 35's burn part: {type, remaining}.
struct BurnSaveRecord {
    uint32_t type;           // 1 burning, 2 burning down or out, 3 doused or spent, else 0
    float remaining;
};
static_assert(sizeof(BurnSaveRecord) == 8);
inline constexpr int32_t kBurnMessageRestore = 35;
inline constexpr int32_t kBurnMessageFire = 313;
inline constexpr int32_t kBurnMessageHeat = 351;

// Messages 313 (consumed), 351 (consumed) and 35 (restores from payload
// word 1, passed on); the message back when not consumed, null when it was.
ObjStateMessage* BURN_HandleMessage(Instance* instance, ObjStateMessage* message);
// The burn answers families OR into theirs (0 without a record).
uintptr_t BURN_Query(Instance* instance, int32_t query);
