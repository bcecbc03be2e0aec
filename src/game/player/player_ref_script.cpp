/*
 * Makes the NsPlayerRef script type and binds it to a compiled class. The registered factory
 * creates the type; Bind then attaches the natives, caches the class's function entries and its
 * events, and the static accessors read those caches. The caches are shared by the whole class, so
 * a later Bind replaces them.
 */
#include "game/player/player_ref_script.h"

#include <array>

#include "game/player/score_packets.h"
#include "instance/record/instance.h"
#include "instance/values/instance_values.h"
#include "script/native_args.h"
#include "script/script_type.h"

namespace qel {

namespace {

NativeScriptType* MakePlayerRef(const NativeTypeRow& row) { return new NsPlayerRef_ScriptType(row.package, row.name); }

Instance* BoundInstance(ScriptObject* self) {
    const auto* object = dynamic_cast<const NsInstance*>(self);
    return object != nullptr ? object->m_instance : nullptr;
}

std::array<ScriptFunctionEntry*, NsPlayerRef_ScriptType::kCachedEntries> s_entries{};
ScriptEventCache s_playerRefEvents;

}  // namespace

bool NsPlayerRef_ScriptType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    BindNatives(PlayerRefNatives());
    // Rows other parts of the player code add to the class by its name.
    BindNatives("NsPlayerRef");
    // Emptied first, so no pointer from an earlier image survives a new Bind.
    s_entries.fill(nullptr);
    const ScriptTypeImage* image = type != nullptr ? type->GetImage() : nullptr;
    const uint32_t count = image != nullptr ? CountedLength(image->functions) : 0;
    // Entry 0 is never cached. An image with 30 functions fills 1 to 29 and leaves the rest null.
    for (uint32_t n = 1; n < kCachedEntries; ++n) {
        if (n == 36 || n == 37 || n >= count) continue;
        // Points into the image's own table, so it is good only as long as the image is.
        s_entries[n] = &image->functions.Get()[n];
    }
    s_playerRefEvents.Cache(type, {507, 521});
    return true;
}

ScriptFunctionEntry* NsPlayerRef_ScriptType::CachedEntry(uint32_t n) { return n < kCachedEntries ? s_entries[n] : nullptr; }

const ScriptEventCache& NsPlayerRef_ScriptType::Events() { return s_playerRefEvents; }

void NsPlayerRef_AddReward(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const auto points = static_cast<uint32_t>(ArgI(argc, args, 0));
    PLAYER_ScriptReward(BoundInstance(self), points, BoundInstance(ArgRef<ScriptObject>(argc, args, 1)));
}

void NsPlayerRef_AddScoreEvent(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const auto points = static_cast<uint32_t>(ArgI(argc, args, 0));
    const auto* anchor = ArgRef<const NtAnchor>(argc, args, 1);
    // Without an anchor the event is still added, with null for its place.
    AddPlayerScoreEvent(BoundInstance(self), points, anchor != nullptr ? anchor->Get() : nullptr);
}

}  // namespace qel

void PLAYER_RegisterPlayerRefClass() { qel::RegisterNativeClassFactory("NsPlayerRef", &qel::MakePlayerRef); }
