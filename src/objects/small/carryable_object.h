// Carryable objects (family 50): rigid objects that players and other
// instances pick up, carry, hand over, stow, take out, drop and throw. The
// player code drives them with messages and reads their engagement
// properties (query 85); the object switches its physics between held,
// dynamic and stowed, rides on its holder's bone, lends a player holder a
// physics-proxy preset and passes every message on to its burn record and
// reaction component. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "data/objects/keyed_anim_table.h"
#include "data/objects/object_definition.h"
#include "game/combat/radial_damage.h"
#include "instance/record/family_data.h"
#include "instance/record/instance_handle.h"
#include "objects/small/engagement_object.h"
#include "objects/family/nav_obstacle.h"

struct GameTracker;
struct Instance;
struct LaunchData;
struct BurnSettings;
struct ReactionState;
struct PhysicsProxyPreset;

inline constexpr uint16_t kCarryNoAttachKey = 0x8000;   // bit 15 of the attach key: none

// The family's object data (offsets from the start of the object data, the
// family header first). The aim height factor of throws sits at +20: the
// header's tag owns +4.
struct CarryObjectRecord {
    ObjectFamilyHeader header;                      // 0: family 50
    uint8_t handOverNotify;                         // 8: 2 tells a player's controller of hand-overs
    uint8_t pad9[3];
    uint16_t attachKey;                             // 12: kCarryNoAttachKey none
    int16_t holderSegment;                          // 14: messages 380, 391, 393
    float mass;                                     // 16: > 0 sets the body's mass
    float aimHeight;                                // 20: throws aim this much higher (x 0.7)
    uint8_t computedOffset;                         // 24: attach with a computed offset
    uint8_t noHoldAnim;                             // 25: no holding animation on a player
    uint8_t placeOnJoint;                           // 26: a hand-over to a non-player places on its joint record
    uint8_t obstacle;                               // 27: a navigation obstacle while not held
    int16_t useAnimation;                           // 28: the item's animation-list entry a player's use plays
    uint16_t spare30;
    uint32_t spare32[3];
    qel::Ref32<PhysicsBodyRecord> descriptor;       // 44: query 217
    uint32_t spare48;
    float throwParams[4];                           // 52: near distance, aim distance, far speed, near speed
    float aimThrowParams[4];                        // 68: the same while a player holder aims
    float pitch;                                    // 84
    float lead;                                     // 88
    uint32_t spare92;
    float maxLead;                                  // 96
    uint32_t spare100[2];
    qel::Ref32<BurnSettings> burn;                  // 108
    qel::Ref32<ReactionState> initialState;         // 112
    qel::Ref32<PhysicsProxyPreset> proxyPreset;     // 116: lent to a holding player
    qel::Ref32<ReactionState> states;               // 120: query 232
    qel::Ref32<ReactionState> transitions;          // 124: query 233
    KeyedAnimTable animations[2];                   // 128: keyed lists a player plays; 136 the second
    uint32_t spare144[6];
    qel::Ref32<EngagementProperties> properties;    // 168
    uint32_t propertyCount;                         // 172
};
static_assert(sizeof(CarryObjectRecord) == 176);
static_assert(offsetof(CarryObjectRecord, attachKey) == 12 && offsetof(CarryObjectRecord, mass) == 16 &&
              offsetof(CarryObjectRecord, computedOffset) == 24 && offsetof(CarryObjectRecord, descriptor) == 44);
static_assert(offsetof(CarryObjectRecord, throwParams) == 52 && offsetof(CarryObjectRecord, aimThrowParams) == 68 &&
              offsetof(CarryObjectRecord, pitch) == 84 && offsetof(CarryObjectRecord, maxLead) == 96);
static_assert(offsetof(CarryObjectRecord, burn) == 108 && offsetof(CarryObjectRecord, proxyPreset) == 116 &&
              offsetof(CarryObjectRecord, properties) == 168);
static_assert(offsetof(CarryObjectRecord, useAnimation) == 28 && offsetof(CarryObjectRecord, animations) == 128);

// Carry state bits.
inline constexpr uint32_t kCarryHeld = 0x1;
inline constexpr uint32_t kCarryStowed = 0x2;
inline constexpr uint32_t kCarryHanded = 0x4;
inline constexpr uint32_t kCarryTakenOut = 0x10;

// Physics modes.
inline constexpr int32_t kCarryModeHeld = 1;
inline constexpr int32_t kCarryModeDynamic = 2;
inline constexpr int32_t kCarryModeStowed = 3;

// Where the object sits on its holder when attached by a computed offset.
struct CarryAttachOffset {
    uint32_t kind = 0;
    uint32_t key = 0;
    float position[3] = {};
    float angles[3] = {};
};
static_assert(sizeof(CarryAttachOffset) == 32);

// The family's user data.
struct CarryableObject : ObjState {
    uint32_t carry = 0;
    qel::InstanceHandle holder;
    int16_t holderSegment = -1;
    CarryAttachOffset offset;
    uint16_t modelKey = 0;                           // 0 none
    const EngagementProperties* properties = nullptr;
    int32_t noPickupUntil = 0;                       // game time (milliseconds)
    NavObstacleRecord obstacle;
    // Set (ObjectData_EnableCheck): a player carrying it drops it when its
    // state's carry check (property 327) says no.
    uint32_t releaseCheck = 0;
};
// The carried object's release check on.
void ObjectData_EnableCheck(CarryableObject* record);

// The save record (query 23, message 35).
struct CarrySaveRecord {
    uint32_t flags;
    uint32_t carry;
    int32_t holderIntro;           // -2 none
    int32_t holderSegment;
    CarryAttachOffset offset;      // 16
    int32_t propertiesIndex;       // 48: -1 none
    uint8_t burn[8];               // 52: BurnSaveRecord
    uint8_t reaction[8];           // 60: ReactionSaveRecord
};
static_assert(sizeof(CarrySaveRecord) == 68);
static_assert(offsetof(CarrySaveRecord, offset) == 16 && offsetof(CarrySaveRecord, burn) == 52);

// The payload of pick-up (380), take-out (393) and take (391): the reaction
// value at +12, the instance at +16.
struct CarryPickupMessage {
    uint32_t words[3];
    float value;
    Instance* picker;
};
// Hand-over (358): the instance at word 1 (the receiver's payload names the
// giver and the previous holder).
struct CarryHandOverMessage {
    Instance* from;
    Instance* to;
};
// The payload of the impulse message (60).
struct CarryImpulseMessage {
    qel::Vector3 point;
    qel::Vector3 direction;
    qel::Vector3 unused;
    qel::Vector3 magnitude;
};

// The family row's handlers and init (birth, and tear-down with the
// instance's 0x4000 flag).
void CARRY_Init(Instance* instance, GameTracker* gameTracker);
void CARRY_Process(Instance* instance);
uintptr_t CARRY_Query(Instance* instance, int32_t query);
uintptr_t CARRY_StateMain(Instance* instance, ObjStateMessage* message);

// Each mode starts by destroying the instance's physics: 1 held (static
// geometries, every primitive off), 2 dynamic (a body, held-only primitives
// off), 3 stowed (held and body primitives off).
void CARRY_SetPhysicsMode(Instance* instance, int32_t mode);
void CARRY_AttachToHolder(Instance* holder, Instance* instance, int16_t segment);
void CARRY_Release(Instance* instance);
// The throw toward the holder's facing (raised for a player), with the
// object's throw parameters; zero without a holder.
qel::Vector3& CARRY_ComputeThrowVelocity(Instance* holder, qel::Vector3& out, Instance* instance);
// Places the object at the holder's joint record (query 373: its position
// and rotation; the body follows); false without one.
bool CARRY_PlaceOnJointRecord(Instance* holder, Instance* instance, const void* record);
void CARRY_ReattachSaved(Instance* instance, Instance* holder, int16_t segment);

// The trace keys: `carry B body 0|1 asleep 0|1`.
void CARRY_TraceText(const Instance* instance, char* out, size_t size);

// The instance's family data, or null for other objects.
CarryableObject* CARRY_Get(const Instance* instance);
