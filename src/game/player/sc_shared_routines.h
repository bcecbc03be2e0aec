// Small routines the player's activities share: letting go of the current
// markup, the markup questions the animation programs ask, the meter, the
// turn target and the plane test.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "instance/instance_handle.h"

class Player;
struct Instance;
struct MarkupItem;

// The current markup item and the place along it become the previous ones
// (the item's owner hears that the player left it); the current and the next
// item become none. Without a current item only the previous one is dropped.
void Player_ReleaseMarkup(Player* player);

// The animation programs' markup questions (entries of the player's table
// of expression natives, player_expr_table.h): 47 the player hangs from a horizontal ledge (player flag
// 0x8000000 and the support level enough), 87 the player can go on along its
// markup (see the .cpp). A player without the records asked for answers false.
inline constexpr float kMarkupShortSegment = 158.02f;
inline constexpr float kMarkupShortSegmentSquared = 24971.904f;
inline constexpr uint32_t kPlayerFlagOnLedge = 0x8000000;
bool Anim_IsOnHorizontalLedge(const Player* player);
bool Anim_CanContinueAlongMarkup(const Player* player);
// The markup test the animation programs ask at entry 82: the player's
// current markup item is there and enabled.
bool Anim_MarkupQuery82(const Player* player);
// Whether segment `segment` of `item` is shorter than kMarkupShortSegment;
// false for a segment the item does not have.
bool Markup_SegmentIsShort(const MarkupItem* item, int32_t segment);
// Set by the markup code while the player may go on past a long segment.
extern bool g_markupContinueAllowed;

// The meter the HUD shows: the value kept between 0 and the maximum of its
// owner's object data (float at +1340), its fraction of that maximum (0 for
// a maximum that is not positive) and HUD flag 1 raised.
struct MeterDisplay {
    float fraction = 0.0f;
    uint32_t hudFlags = 0;
};
inline constexpr uint32_t kMeterObjectMaximum = 1340;
inline constexpr uint32_t kMeterHudChanged = 0x1;
MeterDisplay& Meter_Display();
// On the player's meter record.
void Meter_Add(Player* player, float x);

// The turn target angle, wrapped into [0, 2pi).
void Player_SetTurnTarget(Player* player, float x);

// Whether `point` lies within kPlaneNear of the plane (normal xyz, distance
// w: n . p + w = 0) along its normal.
inline constexpr float kPlaneNear = 363.4575f;
bool Plane_IsWithin(const qel::Vector3& point, const qel::Vector4& plane);

// ---- The prompt object shown at a markup the player may use ----
// An instance is kept out of the world: flag 0x200, second flag 0x200000,
// and either its object's first byte has bit 4 or its flags 0x8000.
bool Instance_IsSuppressed(const Instance* instance);
// A prompt slot (the agent's) and the request that fills it: which object,
// where, on which owner at which bone (negative: not attached) for which
// player.
struct PromptSlot {
    qel::InstanceHandle instance;
    int32_t state = 0;
};
struct PromptRequest {
    int32_t objectId = 0;
    qel::Vector3 position;
    Instance* owner = nullptr;
    int32_t bone = -1;
    const Player* player = nullptr;
};
// The prompt's event: 122 when the player's device is a pad that shows the
// same button for both prompt actions, else 123.
inline constexpr int32_t kPromptEventSharedButton = 122;
inline constexpr int32_t kPromptEventOwnButtons = 123;
// Births the prompt object at the owner when the slot holds no live
// instance, runs its event, places it, attaches it and lists the slot among
// the shown prompts. Nothing for a suppressed owner; an object id that is not
// loaded births nothing (reported once per id). The slot's instance.
Instance* Player_SpawnPrompt(PromptSlot& slot, const PromptRequest& request);
// The slots whose prompts are shown (each once).
int32_t PLAYER_PromptCount();
PromptSlot* PLAYER_Prompt(int32_t i);
void PLAYER_ClearPrompts();
