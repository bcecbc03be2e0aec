#include "data/stream/script_unit_manager.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "core/memory/allocator.h"
#include "core/memory/ref32.h"
#include "core/tracker/game_tracker.h"
#include "data/stream/stream_unit.h"
#include "data/stream/unit_ref.h"
#include "script/core_base.h"
#include "script/script_data.h"
#include "script/script_manager.h"

namespace {
std::unique_ptr<VQScriptUnitManager> s_manager;

using qel::UnitRef;

// The owner the reference's handle names, or null once it is gone.
qel::ScriptObject* OwnerOf(const UnitRef* ref) {
    return static_cast<qel::ScriptObject*>(ref->ScriptHandle().Get());
}

// Raises a game-base event on one owner with a temporary reference to `unit`
// (in the arena, passed by address); event 22 takes no argument.
void RaiseOn(qel::ScriptObject* owner, uint32_t event, int32_t unit) {
    if (owner == nullptr) return;
    if (event == 22) {
        qel::RaiseScriptEvent(owner, qel::NsGameBaseType::Events(), event, 0, nullptr);
        return;
    }
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(UnitRef), qel::kMemTagMisc);
    auto* temp = new (block) UnitRef();
    temp->SetUnit(unit);
    const uint32_t args[1] = {qel::ArenaOffsetOf(temp)};
    qel::RaiseScriptEvent(owner, qel::NsGameBaseType::Events(), event, 1, args);
    temp->~UnitRef();
    qel::GetDefaultAllocator()->Free(block);
}

void RaiseUnitEvent(qel::ScriptObject* object, uint32_t event, int32_t argc, const uint32_t* args) {
    if (object != nullptr) qel::RaiseScriptEvent(object, qel::NsUnitType::Events(), event, argc, args);
}

// Every loaded slot's object, in slot order.
template <class F>
void ForEachLoadedUnitObject(F f) {
    for (int32_t i = 0; i < kStreamUnitSlotCount; ++i) {
        StreamUnit* unit = STREAM_GetUnitSlot(i);
        if (unit == nullptr || unit->loadState != kStreamUnitLoaded) continue;
        if (auto* object = unit->scriptRoot.Get<qel::ScriptObject>()) f(object);
    }
}
}  // namespace

// --- listeners ------------------------------------------------------------------

bool ScriptUnitListeners::IsListed(const UnitRef* ref) const {
    return std::find(m_refs.begin(), m_refs.end(), ref) != m_refs.end();
}

void ScriptUnitListeners::RemoveListener(UnitRef* ref) {
    auto it = std::find(m_refs.begin(), m_refs.end(), ref);
    if (it != m_refs.end()) m_refs.erase(it);
}

void ScriptUnitListeners::AddListener(UnitRef* ref) {
    if (ref == nullptr || IsListed(ref)) return;
    m_refs.push_back(ref);
    qel::GCRoot owner(OwnerOf(ref));  // the replay may drop the last other reference
    if (owner.Get() == nullptr) return;
    auto* object = owner.Get<qel::ScriptObject>();
    if (lastUnitB != 0) {
        const int32_t entered = lastUnitA, left = lastUnitB;
        RaiseOn(object, 18, entered);
        RaiseOn(object, 19, left);
    } else if (lastUnitA != 0) {
        RaiseOn(object, 20, lastUnitA);
    }
}

namespace {
// Raises the events on the owners of the references listed now; a reference
// that leaves the list while an earlier owner's handler runs is skipped, and
// one whose owner no longer resolves gets nothing.
void RaiseOnAll(const ScriptUnitListeners& listeners, const std::vector<UnitRef*>& snapshot,
                std::initializer_list<std::pair<uint32_t, int32_t>> events) {
    for (UnitRef* ref : snapshot) {
        if (!listeners.IsListed(ref)) continue;
        qel::GCRoot owner(OwnerOf(ref));
        for (const auto& [event, unit] : events) RaiseOn(owner.Get<qel::ScriptObject>(), event, unit);
    }
}
}  // namespace

void ScriptUnitListeners::UnitChanged(int32_t entered, int32_t left) {
    lastUnitA = entered;
    lastUnitB = left;
    const std::vector<UnitRef*> snapshot = m_refs;
    for (UnitRef* ref : snapshot) {
        if (!IsListed(ref)) continue;
        qel::GCRoot owner(OwnerOf(ref));
        RaiseOn(owner.Get<qel::ScriptObject>(), 18, entered);
        if (IsListed(ref)) RaiseOn(owner.Get<qel::ScriptObject>(), 19, left);
    }
}

void ScriptUnitListeners::LevelLoaded(int32_t unit) {
    lastUnitA = unit;
    lastUnitB = 0;
    RaiseOnAll(*this, m_refs, {{20, unit}});
}

void ScriptUnitListeners::LoadingClosed(int32_t unit) {
    lastUnitA = unit;
    lastUnitB = 0;
    RaiseOnAll(*this, m_refs, {{21, unit}});
}

void ScriptUnitListeners::MovieDone() { RaiseOnAll(*this, m_refs, {{22, 0}}); }
void VQScriptUnitManager::RaiseMovieStopped() {
    if (ScriptUnitListeners* listeners = GetScriptUnitListeners()) listeners->MovieDone();
}

// --- the manager ------------------------------------------------------------------

void VQScriptUnitManager::NotifyUnitsOfObject(int32_t code) {
    const uint32_t args[1] = {static_cast<uint32_t>(code)};
    ForEachLoadedUnitObject([&](qel::ScriptObject* o) { RaiseUnitEvent(o, 17, 1, args); });
}

void VQScriptUnitManager::NotifyUnitsOfValue(int32_t value) {
    const uint32_t args[1] = {static_cast<uint32_t>(value)};
    ForEachLoadedUnitObject([&](qel::ScriptObject* o) { RaiseUnitEvent(o, 18, 1, args); });
}

VQScriptUnitManager* CreateScriptUnitManager() {
    if (!s_manager) s_manager = std::make_unique<VQScriptUnitManager>();
    return s_manager.get();
}
VQScriptUnitManager* GetScriptUnitManager() { return s_manager.get(); }
void DestroyScriptUnitManager() { s_manager.reset(); }
ScriptUnitListeners* GetScriptUnitListeners() { return s_manager ? &s_manager->listeners : nullptr; }

void SCRIPT_BroadcastUnitEvent16(int32_t a, uint8_t b, float c, bool d) {
    uint32_t args[4] = {static_cast<uint32_t>(a), b, 0, d ? 1u : 0u};
    std::memcpy(&args[2], &c, 4);
    ForEachLoadedUnitObject([&](qel::ScriptObject* o) { RaiseUnitEvent(o, 16, 4, args); });
}

void SCRIPT_RaiseCurrentUnitEvent(int32_t value) {
    const StreamUnit* unit = STREAM_GetStreamUnitWithID(gGT.currentUnitId);
    const uint32_t args[1] = {static_cast<uint32_t>(value)};
    if (unit != nullptr) RaiseUnitEvent(unit->scriptRoot.Get<qel::ScriptObject>(), 9, 1, args);
}

// --- the stream unit's object -----------------------------------------------------

void STREAM_CreateUnitScriptObject(StreamUnit* unit) {
    qel::ScriptManager* manager = GetScriptManager();
    if (manager == nullptr || unit == nullptr || unit->scriptRoot.Get() != nullptr) return;
    qel::ScriptDtpStructRef* data = nullptr;
    // Levels name no unit class of their own: every unit gets the default one.
    qel::ScriptObject* object = manager->CreateUnitObject(0, unit, unit->level, unit->scriptRoot, &data);
    if (object == nullptr) return;
    if (unit->scriptData != nullptr) unit->scriptData->Release();
    unit->scriptData = data;
    unit->scriptObject = object;
    object->StartObject();
}

void SCRIPT_ReleaseStreamUnitObject(StreamUnit* unit) {
    if (unit == nullptr) return;
    if (auto* object = unit->scriptRoot.Get<qel::ScriptObject>()) {
        object->StopObject();
        // A script may keep the object: it must not reach the reused slot.
        if (auto* unitObject = dynamic_cast<qel::NsUnit*>(object)) unitObject->m_unit = nullptr;
    }
    unit->scriptRoot.Release();
    unit->scriptObject = nullptr;
    if (unit->scriptData != nullptr) {
        // References scripts still hold no longer name the freed level data.
        unit->scriptData->SetRecord(nullptr);
        unit->scriptData->Release();
        unit->scriptData = nullptr;
    }
}
