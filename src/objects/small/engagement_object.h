// Family 6, the engagement object: levers, handles, wheels, switches and
// props that play animations on command, offer the player engagement
// properties (query 85), can be grabbed through a physics joint, can burn and
// can carry a reaction component through which every message also passes.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ref32.h"
#include "data/objects/reaction_data.h"
#include "instance/record/family_data.h"
#include "objects/family/burn_state.h"
#include "objects/family/nav_obstacle.h"
#include "objects/family/object_physics.h"

class Joint;
struct GameTracker;
struct Instance;

inline constexpr int16_t kFamilyEngagement = 6;
inline constexpr uint32_t kEngageMessage297Anims = 8;

// A record the player's engagement code reads: its id (1..9999 selectable by
// message 434) and its entries, passed on untouched.
struct EngagementProperties {
    int32_t id;
    qel::Ref32<void> entries;
    uint32_t entryCount;
};
static_assert(sizeof(EngagementProperties) == 12);

// The part-variant list: for each mask one part of it is shown at random.
struct EngagementPartVariants {
    int32_t first;                                 // only a negative list is applied
    uint32_t count;
    qel::Ref32<qel::Ref32<uint32_t>> masks;        // [count]
};
static_assert(sizeof(EngagementPartVariants) == 12);

// The grab-joint descriptor: the model joint marker the joint is placed by,
// its limits and motors as authored (object_joints.h's conversion).
struct EngagementGrabJoint {
    uint8_t marker;                // 0: the model's joint marker record (query 373)
    uint8_t pad1[3];
    uint32_t flags;                // 4: JointDescription::flags
    float limits[3][2];            // 8
    float motors[3][2];            // 32
};
static_assert(sizeof(EngagementGrabJoint) == 56);

// The joint a grab makes from a descriptor: its marker, flags (enabled),
// limits and motors. Shared by every object that is grabbed by descriptor.
struct JointDescription;
JointDescription EngagementGrabJoint_Description(const EngagementGrabJoint& grab);

// The family's object data (offsets from the start of the object data).
struct EngagementRecord {
    uint16_t reserved0;
    uint16_t familyId;                                  // 2
    uint16_t tag;                                       // 4
    uint16_t reserved6;
    uint8_t playType;                                   // 8: INSTANCE_ApplyAnimPlayType
    uint8_t initialAnim;                                // 9: 255 none
    uint8_t afterUseAnim;                               // 10: 255 none
    uint8_t anim298;                                    // 11: 255 none
    uint32_t anim297Count;                              // 12
    uint8_t anims297[kEngageMessage297Anims];           // 16: 255 none
    float ratePerDistance;                              // 24: 0 = off
    qel::Ref32<PhysicsBodyRecord> descriptor;           // 28: query 217
    qel::Ref32<BurnSettings> burn;                      // 32
    qel::Ref32<float> burnPosition;                     // 36: four floats
    qel::Ref32<EngagementPartVariants> partVariants;    // 40
    qel::Ref32<ReactionState> initialState;             // 44
    qel::Ref32<ReactionState> states;                   // 48: the first record of the state list (query 232)
    qel::Ref32<ReactionTransition> transitions;         // 52: the first record of the transition list (233)
    int16_t answer374;                                  // 56
    uint16_t pad58;
    qel::Ref32<EngagementGrabJoint> grabJoint;          // 60
    uint8_t obstacle;                                   // 64: non-zero: a navigation obstacle
    uint8_t reserved65[3];
    float interactionRadius;                            // 68: how near a player interacts with it
    uint8_t reserved72[32];
    qel::Ref32<EngagementProperties> properties;        // 104
    uint32_t propertyCount;                             // 108
};
static_assert(sizeof(EngagementRecord) == 112);
static_assert(offsetof(EngagementRecord, anims297) == 16 && offsetof(EngagementRecord, ratePerDistance) == 24);
static_assert(offsetof(EngagementRecord, burn) == 32 && offsetof(EngagementRecord, initialState) == 44);
static_assert(offsetof(EngagementRecord, answer374) == 56 && offsetof(EngagementRecord, grabJoint) == 60);
static_assert(offsetof(EngagementRecord, obstacle) == 64 && offsetof(EngagementRecord, properties) == 104);
static_assert(offsetof(EngagementRecord, interactionRadius) == 68);

// What a save restores of the grab joint (208 bytes; present != 0).
struct EngagementGrabSettings {
    uint8_t present;
    uint8_t pad1[3];
    uint32_t flags;                // enable bits: limits 0-2, motors 3-5
    float limits[3][2];
    float motors[3][2];            // {velocity, maximum force}
    uint8_t reserved56[152];
};
static_assert(sizeof(EngagementGrabSettings) == 208);

// The family's user data.
struct EngagementObject : ObjState {
    qel::Vector3 lastPosition;
    uint32_t playAfterUse = 0;           // bit 0
    int8_t answer49 = 0;
    uint64_t damageTime = 0;
    int32_t damageType = 0;
    int16_t damageShorts[2] = {-1, -1};
    Joint* grabJoint = nullptr;
    EngagementGrabSettings grabSettings{};
    const EngagementProperties* properties = nullptr;
    NavObstacleRecord obstacle;
};

// The save record (query 23, message 35).
struct EngagementSaveRecord {
    uint32_t flags;                // the family flags without 0x400
    int16_t anim;                  // section 0's animation
    int16_t frame;
    int32_t playState;             // 0 held, 2 restarting, 1 running
    int32_t propertiesIndex;       // -1 none
    BurnSaveRecord burn;           // 16
    uint8_t reaction[8];           // 24: ReactionSaveRecord
    EngagementGrabSettings grab;   // 32
};
static_assert(sizeof(EngagementSaveRecord) == 240);
static_assert(offsetof(EngagementSaveRecord, burn) == 16 && offsetof(EngagementSaveRecord, grab) == 32);

// Message 119's payload.
struct EngagementPlaceMessage {
    Instance* other;
    int16_t segment;               // >= 0 a segment, negative a marker id
    int16_t screen;
    int16_t x, y, z;
    float blend;
};
// Message 358's payload: the grabbing instance.
struct EngagementGrabMessage {
    Instance* grabber;
};

// The row's init: birth, and tear-down with the instance's 0x4000 flag.
void ENGAGE_Init(Instance* instance, GameTracker* gameTracker);
void ENGAGE_Process(Instance* instance);
uintptr_t ENGAGE_Query(Instance* instance, int32_t query);
uintptr_t ENGAGE_StateMain(Instance* instance, ObjStateMessage* message);
// Message 434's lookup: the properties with `id` (1-9999) in a list of
// `count`; null, with a debug line naming the object, when none has it.
// The index of `properties` in a list of `count` (-1 when not in it or
// null), and the record at an index (null outside the list): how saves name
// the current choice.
int32_t ENGAGE_PropertiesIndex(const EngagementProperties* list, uint32_t count, const EngagementProperties* properties);
const EngagementProperties* ENGAGE_PropertiesAt(const EngagementProperties* list, uint32_t count, int32_t index);
const EngagementProperties* ENGAGE_FindProperties(const Instance* instance, const EngagementProperties* list,
                                                  uint32_t count, int32_t id);
// Shows one random part of each mask of the list and hides its others (only a
// list whose first word is negative, on an instance with no part hidden).
void ENGAGE_RandomizeParts(Instance* instance, const EngagementPartVariants* list);
