// The player's script class (NsPlayerRef): an instance object bound to a
// player's instance, with the natives of the player that are built so far:
// 13 rewards points at an instance's place, 14 adds a score event at an
// anchor. The natives find their player through the object's instance; an
// object bound to no player does nothing. Main thread only.
#pragma once
#include <cstdint>

#include "core/memory/ref32.h"
#include "script/native_classes.h"
#include "script/script_dispatcher.h"

namespace qel {

class NsPlayerRef : public NsInstance {
public:
    explicit NsPlayerRef(ScriptType* type) : NsInstance(type) {}
};

class NsPlayerRefType : public NsInstanceType {
public:
    using NsInstanceType::NsInstanceType;
    // Its own rows only: the instance rows and events stay the instance type's.
    bool Bind(ScriptType* type) override;

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new NsPlayerRef(type); }
};

// Native 13 (int points, instance object): PLAYER_ScriptReward at the
// instance object's instance.
void NsPlayerRef_AddReward(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
// Native 14 (int points, anchor): AddPlayerScoreEvent at the anchor.
void NsPlayerRef_AddScoreEvent(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);

}  // namespace qel

// Joins the native class registry (before the native types are registered).
void PLAYER_RegisterPlayerRefClass();
