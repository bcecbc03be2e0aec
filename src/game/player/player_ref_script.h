// The player's script class (NsPlayerRef): an instance object bound to a
// player's instance, with its natives by index (0-35 and 38-40; 36 and 37
// are not natives). The natives find their player through the object's
// instance: an object bound to no player, or to one driven from the
// partner's machine where a native changes the game, does nothing or answers
// the default each names. Main thread only.
#pragma once
#include <cstdint>

#include "core/memory/ref32.h"
#include "script/native_classes.h"
#include "script/script_dispatcher.h"

class Player;

namespace qel {

struct ScriptFunctionEntry;

class NsPlayerRef : public NsInstance {
public:
    explicit NsPlayerRef(ScriptType* type) : NsInstance(type) {}
    // Natives 31-33: Player::Kill with limbo type 0, 9 (animation event 144
    // first) or 11 (event 145 first), then a LimboPacket to the partner when
    // the player has a network id. Nothing for a partner's replica.
    void SendToLimboNone();
    void SendToLimboFire();
    void SendToLimboPoison();
};

class NsPlayerRef_ScriptType : public NsInstanceType {
public:
    using NsInstanceType::NsInstanceType;
    // Its own rows only: the instance rows and events stay the instance type's.
    // Also caches, for firing its events, function-table entries 1-35 and
    // 38-40 and the events 507 and 521 (entries and events the compiled type
    // does not have stay empty).
    bool Bind(ScriptType* type) override;
    static constexpr uint32_t kCachedEntries = 41;
    // The cached entry n (null when not cached or past the table).
    static ScriptFunctionEntry* CachedEntry(uint32_t n);
    static const ScriptEventCache& Events();

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new NsPlayerRef(type); }
};
using NsPlayerRefType = NsPlayerRef_ScriptType;

// The natives by index, (row, registered native) pairs.
const NativeRowList& PlayerRefNatives();

// Native 13 (int points, instance object): PLAYER_ScriptReward at the
// instance object's instance.
void NsPlayerRef_AddReward(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
// Native 14 (int points, anchor): AddPlayerScoreEvent at the anchor.
void NsPlayerRef_AddScoreEvent(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
// Native 5: the maximum of the player's health component; 1 when the object
// is not bound to a player or its player has none.
void PlayerRef_GetMaxHealth(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
// Native 11: NsInstance::PostMessage520.
void PlayerRef_Post520(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
// Native 12 (anchor): the anchor's position becomes the player's anchor
// target; nothing without a player or an anchor.
void PlayerRef_SetAnchorTarget(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
// Native 26's body, shared with the multiplayer data's pool row: the amount
// added to pool counter 0 (clamped) and animation event 148; nothing without
// a player or an inventory.
void PlayerRef_AddPool(Player* player, int32_t amount);
// Native 27's: the inventory's pool fraction; 0 without a player or an
// inventory.
float PlayerRef_GetPoolFraction(const Player* player);
// Native 30: the player's index in the player manager's list; -1 without one.
void PlayerRef_GetPlayerIndex(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);

namespace NsInstanceNatives {
// Message 520 (no data) to the object's instance; the handler's answer is the
// result (0, null, without an instance).
uintptr_t PostMessage520(ScriptObject* self);
}  // namespace NsInstanceNatives

}  // namespace qel

// Joins the native class registry (before the native types are registered).
void PLAYER_RegisterPlayerRefClass();
