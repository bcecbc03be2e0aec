// A gear item's per-family data (family 35, src/objects/gear_item.*): one
// record for the family's own state and what the player code reads of a
// held item (its placement, a guided item's target, the scripts' stamp).
// It begins with the ObjState the family's messages run through, so nothing
// may write the record as anything else.
#pragma once
#include <cstdint>

#include "ai/game_time.h"
#include "data/objects/gear_object_data.h"
#include "game/player/item_record.h"
#include "instance/record/family_data.h"
#include "instance/record/instance_handle.h"

struct GrappleDevice;

// How a held item is placed each frame.
constexpr int32_t kGearModeNone = 0;
constexpr int32_t kGearModeMarker = 1;   // turned with the holder's aim marker
constexpr int32_t kGearModeAim = 2;      // turned toward the player's aim point; in slot 7, camera-held

// Use flags.
inline constexpr uint32_t kGearUseActive = 0x4000;
inline constexpr uint32_t kGearUseSecond = 0x100;
inline constexpr uint32_t kGearUseMarker = 0x200;
inline constexpr uint32_t kGearUseLaunched = 0x1000;   // launched by its holder
inline constexpr uint32_t kGearUseAny = 0xD300;        // query 315

struct GearData : ObjState {
    // The family's state.
    GearAnimPair currentAnim{0, -1};   // the pair playing
    uint32_t useFlags = 0;             // kGearUse...
    float cooldown = 0.0f;             // frame units until the next use
    uint32_t value92 = 0;
    int32_t phase = 0;                 // the kind's state (binoculars: 0 idle, 1 raising, 2 in use, 3 lowering)
    qel::InstanceHandle owner;         // who picked it up last; empty at birth (query 62)
    qel::InstanceHandle holder;        // what carries it; empty while it lies loose
    float factor = 1.0f;
    GrappleDevice* grappleAssist = nullptr;   // kind 3's assist record (game/player/grapple_rope.h)
    int16_t count = 0;                 // uses or ammunition left; -1 unlimited
    uint8_t keepBody = 0;              // 0: a sleeping body is removed
    uint8_t loose = 0;                 // lying in the world
    uint8_t owned = 0;                 // owned by the player's progress
    // The projectile its last use launched.
    qel::InstanceHandle launched;

    // What the held-item placement reads.
    int32_t mode = kGearModeNone;
    // Marker keys on the holder: where the item sits, and what turns it.
    uint8_t placeMarker = 0;
    uint8_t aimMarker = 0;
    // The player record of a guided item: what it flies at and the instance
    // it is linked to.
    qel::InstanceHandle target;
    qel::InstanceHandle linked;
    // The game time the item keeps for the scripts, which compare it with the
    // game clock (multiplayer data row 30 for the item in gear slot 4).
    GameTime stamp;
    // What query 51 answers: the item record the inventory files the item by
    // (its list, the count its HUD shows), kept fresh at each query.
    ItemRecord itemRecord;
};

// The family of gear items, guided ones among them.
constexpr uint16_t kGuidedItemFamily = kObjectFamilyGear;
