// What the instance model asks of the game above it: saves, sounds, health,
// the families that keep data of their own, composite objects, the network
// session and the players. The game's libraries depend on this one, so the
// game installs the table at start-up (GAME_InstallInstanceHooks); an entry
// left null does nothing and answers null, 0 or false.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct MarkupItem;
struct ObjectTrackerEntry;
namespace qel {
class IAnchor;
}

// The spline state a save keeps of an intro.
struct SavedSplineState {
    uint16_t flags = 0;
    int16_t frame = 0;
    int16_t clipStart = 0;
    int16_t clipEnd = 0;
};

struct InstanceGameHooks {
    // Saves: the dead-intro list and the records kept of an intro.
    bool (*isIntroDead)(uint32_t introUniqueId) = nullptr;
    void (*markIntroDead)(uint32_t introUniqueId) = nullptr;
    void (*clearIntroDead)(uint32_t introUniqueId) = nullptr;
    void (*removeIntroRecord)(uint32_t introUniqueId) = nullptr;
    bool (*hasInstanceRecord)(uint32_t introUniqueId) = nullptr;
    // The saved state words of an intro (behind the record's head) and their
    // byte count; null without a state record.
    const uint8_t* (*savedStateWords)(uint32_t introUniqueId, int32_t* bytes) = nullptr;
    // False without a spline record.
    bool (*savedSplineState)(uint32_t introUniqueId, SavedSplineState* out) = nullptr;

    // Sounds: the component of an object with sounds made at birth, a
    // command to all its sounds, and its release (sounds let go, component
    // gone) when the instance goes.
    void (*createSounds)(Instance* instance) = nullptr;
    void (*commandSounds)(Instance* instance, int32_t command) = nullptr;
    void (*releaseSounds)(Instance* instance) = nullptr;

    // Health: the component an object's health record describes.
    void (*createHealth)(Instance* instance) = nullptr;
    void (*destroyHealth)(Instance* instance) = nullptr;

    // The families that keep data of their own: released with the instance.
    void (*familyRelease)(Instance* instance) = nullptr;

    // Composite objects: the section count (-1: not a composite), a
    // section's live instance (null outside the sections), and a client
    // settling the sections that have not entered a state yet.
    int32_t (*compositeSectionCount)(Instance* instance) = nullptr;
    Instance* (*compositeSection)(Instance* instance, int32_t section) = nullptr;
    void (*settleCompositeSections)(Instance* instance) = nullptr;

    // Network: the local controller of a host's spawn, the announcement of
    // an instance born on demand, a warp (false: the host's packet moves it
    // instead), and an object animation passed to the partner.
    void (*createSpawnController)(Instance* instance, const ObjectTrackerEntry* object, const Instance* generator,
                                  const qel::Vector3& position) = nullptr;
    void (*announceBirthOnDemand)(Instance* instance, bool networked) = nullptr;
    bool (*beforeWarp)(Instance* instance, const qel::IAnchor* anchor) = nullptr;
    // A player's placement by a warp: its motion stops with the move (none:
    // the instance is only moved).
    void (*placePlayer)(Instance* instance, const qel::Vector3& position) = nullptr;
    void (*broadcastAnimation)(Instance* instance, uint32_t requestWord, uint8_t packed, int32_t objectId) = nullptr;

    // Players and enemies: what the instance carries is let go; the player's
    // target markup; players forgetting markup items whose records lie in
    // [begin, end); the markup a player is attached to; the enemies' shared
    // record released with the instance globals.
    void (*releaseCarried)(Instance* instance) = nullptr;
    const MarkupItem* (*playerTargetMarkup)(int32_t player) = nullptr;
    void (*forgetPlayerMarkup)(uintptr_t begin, uintptr_t end) = nullptr;
    MarkupItem* (*playerAttachedMarkup)(Instance* instance) = nullptr;
    void (*releaseSharedEnemyRecord)() = nullptr;
};

void INSTANCE_SetGameHooks(const InstanceGameHooks& hooks);
const InstanceGameHooks& INSTANCE_GetGameHooks();

// The save's dead-intro list through the table; false without it.
bool INSTANCE_IsIntroDead(uint32_t introUniqueId);
