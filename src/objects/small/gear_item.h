// Gear items (family 35): equipment that lies in the world, is picked up and
// carried by a player or an enemy, used with a count and a cooldown, dropped
// and saved with the owner's progress. Each object names a row of the kind
// table, whose routines run on top of the generic ones. The family's record
// is GearData (game/player/gear_data.h), the object data GearObjectRecord
// (data/objects/gear_object_data.h). Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "data/objects/gear_object_data.h"
#include "game/gear/gear_data.h"
#include "instance/record/family_data.h"

struct GameTracker;
struct Instance;

using GearInitRoutine = void (*)(Instance* instance, GameTracker* gameTracker);
using GearProcessRoutine = void (*)(Instance* instance);
using GearMessageRoutine = uintptr_t (*)(Instance* instance, ObjStateMessage* message);
using GearQueryRoutine = uintptr_t (*)(Instance* instance, int32_t query);

// A row of the kind table. A null routine, or the generic routine itself, is
// not called.
struct GearKindRow {
    const char* name;
    GearInitRoutine init;          // at birth and at tear-down (instance flag 0x4000)
    GearProcessRoutine process;
    GearMessageRoutine message;    // null: PHYSOBJ_HandleMessage
    GearQueryRoutine query;        // null: GEAR_BaseQuery
};
// The row of a kind; null outside the table.
const GearKindRow* GEAR_KindRow(int32_t kind);

// The family row's handlers and init.
void GEAR_Init(Instance* instance, GameTracker* gameTracker);
void GEAR_Process(Instance* instance);
uintptr_t GEAR_Query(Instance* instance, int32_t query);
// The state the family enters at birth: the enter message builds the loose
// item's body, every other message goes to the kind's message routine.
uintptr_t GEAR_StateFunction(Instance* instance, ObjStateMessage* message);

// The generic message routine and query of every kind.
uintptr_t PHYSOBJ_HandleMessage(Instance* instance, ObjStateMessage* message);
uintptr_t GEAR_BaseQuery(Instance* instance, int32_t query);

// Kind 0: runs the process of the instance's own kind (never itself); a
// kind outside the table does nothing.
void GEAR_UnknownProcess(Instance* instance);
// Kind 1.
void GEAR_BinocularsProcess(Instance* instance);
void GEAR_BinocularsInit(Instance* instance, GameTracker* gameTracker);
uintptr_t GEAR_BinocularsMessage(Instance* instance, ObjStateMessage* message);
uintptr_t GEAR_BinocularsQuery(Instance* instance, int32_t query);
// Kind 2: a use heals a player holder that is not at full health while uses
// remain (a count of -1 never runs out) and the cooldown is 0.
uintptr_t GEAR_HealthpackHandleMessage(Instance* instance, ObjStateMessage* message);
// Kind 4.
void GEAR_StickyBombSetup(Instance* instance, GameTracker* gameTracker);
// Kind 5.
uintptr_t GEAR_PersonalLightMessage(Instance* instance, ObjStateMessage* message);

// The fade of the holder and of both instances of each current entry of its
// 18 inventory lists becomes `value`; the holder's fade flag is cleared.
void GEAR_SetHolderInventoryFade(Instance* holder, float value);

// The use counter the selected item of a player holder counts down each frame.
int32_t& GEAR_UseCounter();

// The family's record of an instance; null for other objects.
GearData* GEAR_Get(const Instance* instance);
// Its object data when the whole record lies inside the object; else null.
const GearObjectRecord* GEAR_Record(const Instance* instance);

// What a use of the held item launches (its launch record of kind 4): one
// projectile from the origin bone, aimed at the holder's aim target when that
// lies within the range. The projectile, or null when nothing was launched.
Instance* PHYSOBJ_LaunchHeldObject(Instance* instance, Instance* holder);

// The save block (query 23, message 35).
struct GearSaveBlock {
    int16_t count;
    uint8_t attached;   // 1 when attached to a parent; restored as the owned byte
    uint8_t pad;
};
static_assert(sizeof(GearSaveBlock) == 4);

// Message 43: where the body goes and how it moves; components that are not
// finite are left as they are.
struct GearPlaceMessage {
    qel::Vector3 position;
    qel::Vector3 linearVelocity;
    qel::Vector3 angularVelocity;
    qel::Vector3 force;
};

// The trace keys: ` count N loose 0|1 cooldown F`.
void GEAR_TraceText(const Instance* instance, char* out, size_t size);

// The player's ring is drawn only while the gear display option is 1.0; a ring
// whose owner decides its display (or one tearing down: the same flag) is left.
void GEAR_ApplyRingDisplay(Instance* instance);
