#include "game/player/player_ref_script.h"

#include "game/player/score_packets.h"
#include "instance/record/instance.h"
#include "instance/values/instance_values.h"
#include "script/native_args.h"

namespace qel {

namespace {

NativeScriptType* MakePlayerRef(const NativeTypeRow& row) { return new NsPlayerRefType(row.package, row.name); }

Instance* BoundInstance(ScriptObject* self) {
    const auto* object = dynamic_cast<const NsInstance*>(self);
    return object != nullptr ? object->m_instance : nullptr;
}

}  // namespace

bool NsPlayerRefType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    BindNatives({{13, RegisterNativeFunction(NsPlayerRef_AddReward)},
                 {14, RegisterNativeFunction(NsPlayerRef_AddScoreEvent)}});
    // Rows other parts of the player code add to the class by its name.
    BindNatives("NsPlayerRef");
    return true;
}

void NsPlayerRef_AddReward(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const auto points = static_cast<uint32_t>(ArgI(argc, args, 0));
    PLAYER_ScriptReward(BoundInstance(self), points, BoundInstance(ArgRef<ScriptObject>(argc, args, 1)));
}

void NsPlayerRef_AddScoreEvent(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const auto points = static_cast<uint32_t>(ArgI(argc, args, 0));
    const auto* anchor = ArgRef<const NtAnchor>(argc, args, 1);
    AddPlayerScoreEvent(BoundInstance(self), points, anchor != nullptr ? anchor->Get() : nullptr);
}

}  // namespace qel

void PLAYER_RegisterPlayerRefClass() { qel::RegisterNativeClassFactory("NsPlayerRef", &qel::MakePlayerRef); }
