// The world references scripts keep as plain values: an instance by intro
// unique id ("instanceref"), a markup item by markup id ("markup"), an anchor
// ("anchor"), a level marker ("marker") and a model marker ("modelmarker").
// Their sizes are the contract with compiled member offsets, so each layout is
// fixed and 32-bit: references into the engine arena are Ref32s and script
// objects are held by collector handle. Main thread only.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "core/memory/ref32.h"
#include "script/gc_handle.h"
#include "script/native_script_type.h"
#include "script/script_sequence.h"

class AnchorRef;
struct MarkupItem;

namespace qel {
class IAnchor;
class ScriptObject;
}  // namespace qel

// "instanceref": the intro unique id; 0 = none.
struct NtInstanceRef {
    uint32_t introUniqueID;
};
static_assert(sizeof(NtInstanceRef) == 4 && alignof(NtInstanceRef) == 4);

// "markup": where the markup id lives (an s32 in script data) and the object
// whose instance or unit the markup belongs to (empty: unit markup, or none).
struct NtMarkup {
    qel::Ref32<int32_t> id;
    qel::GCHandle owner;

    // The id, or 0 without one.
    int32_t MarkupId() const;
    // The item the value names: FindMarkup (id, the owner instance's intro
    // unique id, else 0). Null without id or item.
    MarkupItem* GetMarkupItem() const;
};
static_assert(sizeof(NtMarkup) == 8 && alignof(NtMarkup) == 4);

// "anchor": the anchor holder, allocated in the engine arena; 0 = empty.
struct NtAnchor {
    qel::Ref32<AnchorRef> holder;

    // The held anchor holder, or null.
    AnchorRef* Get() const { return holder.Get(); }
    // Replaces what the value holds with `anchor` (owned from here; null
    // empties the value).
    void Set(qel::IAnchor* anchor);
};
static_assert(sizeof(NtAnchor) == 4 && alignof(NtAnchor) == 4);

// "marker": the level marker id; the second word is not read.
struct NtMarker {
    int32_t id;
    uint32_t unused;
};
static_assert(sizeof(NtMarker) == 8 && alignof(NtMarker) == 4);

// "modelmarker": three words; the third is the marker key.
struct NtModelMarker {
    int32_t words[3];
};
static_assert(sizeof(NtModelMarker) == 12 && alignof(NtModelMarker) == 4);

// The value sizes above against the native type table; false (logged on
// "ScriptCritical") when a row disagrees.
bool INSTANCE_CheckValueRows();

// The comparison the reference values share: a non-zero first word equal to the
// other value's first word.
bool NativeRef_Equals(const void* value, const void* other);

// The markup values alive now (construction to destruction; copies made by
// assignment are not added). Memory only.
qel::DynArray<NtMarkup*>& NtMarkup_GetRegistry();

// True when player `player` exists and holds a target markup item, the value
// names an item, both items come from markup sources and the sources' markup
// ids are equal. The value is a temporary: it is destroyed (unregistered)
// before returning.
bool IsPlayerTargetMarkup(int32_t player, NtMarkup* value);

// What a script waits on until the instance of an intro exists.
class ScriptInstanceRefIsUnBindableSequence : public qel::ScriptSequence {
public:
    explicit ScriptInstanceRefIsUnBindableSequence(uint32_t introUniqueID) : m_introUniqueID(introUniqueID) {}
    const char* GetTypeName() const override { return "ScriptInstanceRefIsUnBindableSequence"; }
    // Running while active and the instance does not exist.
    bool IsRunning() const override;
    void Stop() override { m_active = false; }
    void Update(float) override {}

private:
    bool m_active = true;
    uint32_t m_introUniqueID;
};

namespace InstanceRef {
// Births the instance of an intro on demand (see the .cpp for the rules); true
// when it was introduced.
bool Birth(uint32_t introUniqueID);
// The instance is live, its unit is loaded and the instance lives in it.
bool InUnit(uint32_t introUniqueID, int32_t unitId);
}  // namespace InstanceRef

// The native types of the five values, for the rows of the registry table
// whose class names them; null for other rows.
qel::NativeScriptType* INSTANCE_CreateValueType(const qel::NativeTypeRow& row);
