/*
 * Gives scripts a four-byte scenario id that can be compared and resolved to the scenario's script
 * object. Bind places the two natives in the type's function rows, and they read self as the
 * address of the id, not as a real object. The value holds only the id, so each lookup asks the
 * scenario manager afresh.
 */
#include "data/stream/scenario_ref.h"

#include <cstring>
#include <vector>

#include "core/debug/debug_channels.h"
#include "script/gc_handle.h"
#include "script/native_args.h"
#include "data/stream/scenario_manager.h"
#include "script/script_type.h"

namespace qel {

namespace {

using Rows = std::vector<std::pair<uint32_t, uint32_t>>;

void ResultObject(Ref32<void> result, ScriptObject* object) {
    // Handed to script data: shaded so a running mark does not miss it.
    if (GC_GetPhase() == kGCPhaseMarking) ShadeGCObject(object);
    if (!result.IsNull()) StoreReference(static_cast<Ref32<GCObject>*>(result.Get()), static_cast<GCObject*>(object));
}


// --- NtScenarioRef ----------------------------------------------------------------

void ScenarioRefEquals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* other = ArgRef<int32_t>(argc, args, 0);
    if (self == nullptr || other == nullptr) {
        ResultB(result, false);
        return;
    }
    int32_t id;
    std::memcpy(&id, static_cast<const void*>(self), 4);
    ResultB(result, id == *other);
}

void GetScenario(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    int32_t id = 0;
    if (self != nullptr) std::memcpy(&id, static_cast<const void*>(self), 4);
    bool listed = false;
    // A listed scenario whose object was not made gives null without a log line; only an unlisted
    // id is logged.
    ScriptObject* object = ScenarioManager_FindScenario(id, &listed);
    if (!listed) QEL_DPRINTF(g_dcScriptLog, "Scenario not found: %d\n", id);
    ResultObject(result, object);
}


template <class F>
void Add(Rows& r, uint32_t row, F f) {
    r.emplace_back(row, RegisterNativeFunction(f));
}

}  // namespace

// --- NtScenarioRef type ----------------------------------------------------------

bool NtScenarioRefScriptType::Bind(ScriptType* type) {
    // Built on the first Bind only, so a later Bind reuses the same registered function ids.
    static const Rows rows = [] {
        Rows r;
        Add(r, 0, ScenarioRefEquals);
        Add(r, 1, GetScenario);
        return r;
    }();
    NativeScriptType::Bind(type);
    const uint32_t count = CountedLength(type->GetImage()->functions);
    for (const auto& [row, function] : rows)
        if (row < count) SetNative(row, function);
    return true;
}

// A null source constructs id 0.
void NtScenarioRefScriptType::ConstructValue(void* address, const void* source) {
    const int32_t none = 0;
    std::memcpy(address, source != nullptr ? source : &none, 4);
}

// Unlike construction, a null source leaves the destination unchanged.
void NtScenarioRefScriptType::CopyValue(void* destination, const void* source) {
    if (source != nullptr && destination != source) std::memmove(destination, source, 4);
}

}  // namespace qel
