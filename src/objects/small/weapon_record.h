// A weapon instance's native record (families 0 and 39): the family's user
// data, made and zeroed by the family's init and freed at its release. It
// begins with the ObjState the weapon's states run through, so its flag word
// is the state's. The player code reads and writes it through the instance.
#pragma once
#include <cstdint>

#include "ai/game_time.h"
#include "core/containers/dyn_array.h"
#include "core/math/quat.h"
#include "core/math/vector.h"
#include "game/player/item_record.h"
#include "instance/record/family_data.h"
#include "instance/record/instance_handle.h"

struct Instance;
class Geometry;
namespace qel {
class SceneLight;
}

// Bits of the record's flag word.
namespace weapon_flag {
constexpr uint32_t kFalling = 0x4;
constexpr uint32_t kCollisionOn = 0x20;        // also: the parts are shown
constexpr uint32_t kStateBit = 0x1000;         // set and cleared by the states
constexpr uint32_t kTurning = 0x1000;          // a timed turn runs (cleared with duration 0)
constexpr uint32_t kEffectA = 0x8000;
constexpr uint32_t kLampOn = 0x10000;
constexpr uint32_t kLampLit = 0x18000;
constexpr uint32_t kAnimPending = 0x100000;    // an animation end is pending; the process's hold-and-remove
constexpr uint32_t kSettling = 0x200000;       // landed, turning toward its resting pose (cleared when a turn ends)
constexpr uint32_t kLampLight = 0x1000000;     // the lamp's dynamic light made; the glow attached
constexpr uint32_t kPickupDelay = 0x2000000;
}  // namespace weapon_flag

// The timed turn (query 76): turns the axis named by `attachIndex` (rows 0
// to 2 of the root matrix, 3 to 5 their negatives) onto `target`.
struct WeaponTimedTurn {
    int32_t attachIndex = 0;
    uint32_t words[2] = {0, 0};
    float duration = 0.0f;
    float elapsed = 0.0f;
    float radius = 0.0f;   // 0: the turn is never blocked
    qel::Quat start;
    qel::Quat goal;
    qel::Vector4 target;
};

// Where the weapon's anchor sits (query 65; message 33 moves it).
struct WeaponAnchor {
    qel::Vector3 offset;
};

inline constexpr int32_t kWeaponPickupGeometries = 4;

struct WeaponRecord : ObjState {
    uint32_t animPair = 0;            // the animation entry being played (set-up's pair word)
    int16_t value16 = -1;
    uint8_t attachMode = 255;         // the current attachment mode
    uint8_t attachByte = 0;
    int32_t subModels[2] = {0, 0};    // the two point slots reserved at birth (messages 312 / 443)
    uint32_t word0 = 0;
    float settle[2] = {-1.0f, -1.0f}; // the settle-out values
    uint32_t words1[2] = {0, 0};
    int32_t available = 0;            // what the weapon offers its holder (the descriptor's cap)
    uint32_t words2[2] = {0, 0};
    // Family 39: bit 0 of the object's flag byte, and the mask (all bits
    // set, the object's listed bits toggled).
    uint8_t rbFlag = 0;
    uint32_t rbMask = 0xFFFFFFFFu;

    WeaponAnchor anchor;              // query 65
    WeaponTimedTurn turn;             // query 76
    uint32_t value62 = 0;             // what query 62 answers to the player holding it
    // The shots the weapon has counted (query 87): the ammunition stored in
    // it (its ammoCount). Each discharge spends one; the dual-weapon balance
    // shares them between the two hands.
    int32_t shotCounter = 0;
    uint8_t active = 0;               // query 86's status byte
    uint8_t alternate = 0;            // the alternate blocks are in use

    float pickupDelay = 0.0f;         // seconds left while kPickupDelay is set
    qel::InstanceHandle holder;       // who carries it
    uint8_t owned = 0;                // counts as the player's own
    uint8_t variant = 0;              // 0 or 1: which idle
    uint8_t collisionOff = 0;
    uint8_t keepBody = 0;             // family 39: keep the rigid body while asleep
    uint32_t saved = 0;               // the flags restored from a save
    qel::SceneLight* lamp = nullptr;  // family 39's lamp
    float lampIntensity = 0.0f;       // query 75
    float heldFloats[2] = {0.0f, 0.0f};   // message 442

    // The hit volumes' switch.
    uint8_t hitVolumesActive = 0;
    int32_t hitCounters[2] = {0, 0};
    float hitFloats[2] = {-1.0f, -1.0f};
    uint32_t frameWord = 0;           // family 39: cleared each process
    uint32_t diagnostic = 0;

    // Falling: the vertical acceleration, the fall tuning and what the
    // header gives the fall.
    float acceleration = 0.0f;
    float fallTuning[2] = {0.0f, 0.0f};
    uint32_t launchWords[2] = {0, 0};
    float launchValue = 0.0f;

    GameTime nextUse;                 // a land mine's next trigger
    // The ammunition object of the shot being fired: its object data (the
    // descriptor blocks at 0x24 and 0xAC) and its size; null: none.
    const uint8_t* shotObject = nullptr;
    uint32_t shotObjectSize = 0;

    // Collision geometries made for the pickup (message 345 releases them).
    Geometry* pickupGeometries[kWeaponPickupGeometries] = {};
    int32_t pickupGeometryCount = 0;

    // What the player code reads of the weapon (queries 51 and 55): native
    // views of the object data's item block and of both descriptors, filled
    // at set-up and kept fresh at each query.
    ItemRecord itemRecord;
    ItemUseData useData[2];
    // The discharge: when the weapon last fired (the game's milliseconds,
    // measured against the object's delay), the shapes its shape shots made
    // (a shape shot fires only while the list is empty), and whether its
    // ammunition table was refused when it was set up.
    uint32_t lastFireTime = 0;
    qel::DynArray<Geometry*> shapes;
    uint8_t ammoRefused = 0;
    // Launches scripts asked of the weapon (NsWeaponBase::FireAt).
    int32_t launchCounter = 0;
};

// The instance's record, null without one.
WeaponRecord* WEAPON_GetRecord(const Instance* instance);
// Gives the instance a record it does not own (tests, a caller's own
// record); null takes it back. A family-made record is left to the family.
void WEAPON_SetRecord(Instance* instance, WeaponRecord* record);
