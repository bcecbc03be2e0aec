// The reaction component: a level object switches between designer-made
// reaction states when contacts, damage, water, fire, time or the player's
// actions arrive. Each state sets the object's look and lists transitions; a
// transition fires when an event of its kind arrives over its thresholds,
// plays an animation, may set off a blast, may grant the object's reward and
// leads to the next state. The families that carry one pass every message
// through REACTION_HandleMessage after their own handling. Main thread only.
#pragma once
#include <cstdint>

#include "data/objects/reaction_data.h"
#include "instance/record/family_data.h"

struct Instance;

// Reaction events (bits of a 32-bit mask).
inline constexpr uint32_t kReactionEventAction = 0x1;
inline constexpr uint32_t kReactionEventContact = 0x400;
inline constexpr uint32_t kReactionEventBlastContact = 0x1000;
inline constexpr uint32_t kReactionEventWater = 0x2000;
inline constexpr uint32_t kReactionEventMessage48 = 0x4000;
inline constexpr uint32_t kReactionEventTime = 0x8000;
inline constexpr uint32_t kReactionEventFire = 0x40000;

inline constexpr int32_t kReactionAccumulators = 32;

struct ReactionComponent {
    const ReactionState* initial = nullptr;
    const ReactionState* current = nullptr;
    const ReactionState* pending = nullptr;    // entered when the fire animation ends
    uint32_t armed = 0;                        // union of the current state's transition masks
    uint32_t fired = 0;
    float lastAccumulated = 0.0f;
    float accumulators[kReactionAccumulators] = {};
    float damageSinceTick = 0.0f;
    float timeInState = 0.0f;                  // frame ticks
    const ReactionTransition* lastFired = nullptr;
    const ReactionTransition* lastFiredCopy = nullptr;
    uint32_t armedDamageTypes = 0;             // bit (type & 31) per listed damage type
    int32_t introLink = -1;
};

// Message 51's payload.
struct ReactionEventMessage {
    uint32_t mask;
    uint32_t extraMask;
    uint32_t word;     // option bits of the any-candidate choice
    float value;       // negative: any candidate; else the thresholded choice
};
static_assert(sizeof(ReactionEventMessage) == 16);

// The 8-byte save part (query 23, message 35).
struct ReactionSaveRecord {
    int32_t stateOffset;   // bytes from the first entry of the state list
    int32_t introLink;
};
static_assert(sizeof(ReactionSaveRecord) == 8);

struct PhysObjContactPair;
// Message 59's payload: the contacts of a body this step.
struct ReactionContactList {
    int32_t count;
    const PhysObjContactPair* pairs;
};

// What a choice fires with.
struct ReactionFireArgs {
    Instance* instance;
    uint32_t mask;
    uint32_t optionBits;   // bit 0: play no fire animation
    float value;
};

// Allocates and binds the component (null when the instance's intro grants a
// reward already collected: the instance is removed instead).
// The material byte of a sphere, box or capsule primitive's record (255 for
// other kinds or without a record).
struct InstancePrimitive;
uint8_t PHYSOBJ_PrimitiveMaterial(const InstancePrimitive& primitive);
ReactionComponent* REACTION_Create(Instance* instance);
void REACTION_Destroy(Instance* instance);
void REACTION_SetInitialState(Instance* instance, const ReactionState* state);
// Enters a state (null: the pending, else the current, else the initial one).
void REACTION_ApplyState(ReactionComponent* component, Instance* instance, const ReactionState* state);
bool REACTION_Fire(ReactionComponent* component, const ReactionFireArgs& args);
bool REACTION_FireNearest(ReactionComponent* component, Instance* instance, uint32_t mask, uint32_t optionBits,
                          float value, int32_t animArg);
bool REACTION_FireAny(ReactionComponent* component, const ReactionFireArgs& args);
bool REACTION_FireDamage(ReactionComponent* component, Instance* instance, int32_t damageType, float amount);
bool REACTION_FireTransition(ReactionComponent* component, Instance* instance, const ReactionTransition* transition);
// Adds value to the accumulator of mask's lowest set bit; the sum.
float REACTION_Accumulate(ReactionComponent* component, uint32_t mask, float value);
void REACTION_Tick(ReactionComponent* component, Instance* instance);
// Null when consumed, else the message.
ObjStateMessage* REACTION_HandleMessage(ReactionComponent* component, Instance* instance, ObjStateMessage* message);
uintptr_t REACTION_Query(ReactionComponent* component, Instance* instance, int32_t query);
bool REACTION_IsArmedFor(const ReactionComponent* component, const Instance* instance, uint32_t mask);

// The state at `offset` bytes into the instance's state list (query 232), or
// null with a diagnostic when it is not a whole record of the list.
const ReactionState* REACTION_StateAtOffset(Instance* instance, int32_t offset);
