// Feeds compiled script types through the resource-file loader: either the
// input as a whole resource file, or (most inputs) a valid file of linked types
// with the input's byte patches applied, so that the search starts inside the
// image checks. A broken image must be refused (reported, never read past its
// end); an accepted one must link, and objects of its types must be created
// and collected.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../container/memory_file_system.h"
#include "script_seed.h"
#include "data/fs/multi_file_system.h"
#include "data/res/resolve_object.h"
#include "data/save/unlockable_values.h"
#include "data/stream/scenario_manager.h"
#include "data/stream/unit_ref_values.h"
#include "script/garbage_collector.h"
#include "script/script_manager.h"
#include "script/script_object.h"
#include "script/script_section.h"
#include "script/script_type.h"
#include "ui/screens/ui_animation_natives.h"
#include "ui/screens/ui_menu_natives.h"
#include "ui/screens/ui_property_natives.h"
#include "ui/screens/ui_timeline_natives.h"
#include "ui/screens/ui_widget_natives.h"
#include "ui/ui_screens.h"

namespace {

int s_refused = 0;
void CountRefused(uint32_t, const char*) { ++s_refused; }
void IgnoreCorrupt(const char*, const char*) {}

// The start step of an object's UI property, widget, menu, timeline and
// animation members, which reads their records and member paths (starting the object itself would also run
// its script code).
void StartUiMembers(qel::ScriptObject* o) {
    const qel::ScriptTypeImage* image = o->GetType()->GetImage();
    const uint32_t rows = qel::CountedLength(image->nativeMembers);
    for (uint32_t i = 0; i < rows; ++i) {
        const qel::ScriptNativeRow& row = image->nativeMembers.Get()[i];
        qel::NativeScriptType* native = qel::NativeScriptType::FromId(row.typeWord);
        if (native == nullptr || uint64_t{row.offset} + native->GetValueSize() > image->dataSize) continue;
        if (dynamic_cast<qel::NtUIPropertyScriptType*>(native) != nullptr ||
            dynamic_cast<qel::NtUIWrapperScriptType*>(native) != nullptr ||
            dynamic_cast<qel::NtUIMenuFamilyScriptType*>(native) != nullptr ||
            dynamic_cast<qel::NtUITimelineScriptType*>(native) != nullptr ||
            dynamic_cast<qel::NtUIAnimationScriptType*>(native) != nullptr)
            native->StartMember(o->GetData() + row.offset, o, nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static const std::vector<uint8_t> seed = scriptfuzz::BuildSeed();
    // The value and object classes built beside their owners, as in the game.
    static const bool s_registered = [] {
        STREAM_RegisterScenarioClasses();
        STREAM_RegisterUnitRefClass();
        SAVE_RegisterUnlockableClasses();
        UI_RegisterScriptScreenClasses();
        return true;
    }();
    (void)s_registered;
    // A fresh script system per input: what one input leaves behind is found.
    CreateScriptManager();
    InitScriptSection();
    SetScriptImageFailureHandler(&CountRefused);
    SetResolveCorruptHandler(&IgnoreCorrupt);

    std::vector<uint8_t> file;
    if (size > 0 && (data[0] & 7) == scriptfuzz::kWholeFile) {
        file.assign(data + 1, data + size);
    } else {
        file = seed;
        for (size_t i = 1; i + 2 < size; i += 3) {
            const size_t at = (size_t{data[i]} | size_t{data[i + 1]} << 8) % file.size();
            file[at] ^= data[i + 2];
        }
    }

    fuzzfs::MemoryFileSystem memory;
    memory.m_chunk = 1 + static_cast<uint32_t>(size % 509);
    memory.m_files["s.res"] = file;
    memory.SetLanguageMask(0);
    qel::SetMultiFileSystemWrapper(&memory);
    ResolveObject* object = ResolveObject::Load("s.res", nullptr, nullptr, nullptr, nullptr, 2);
    if (!object) __builtin_trap();
    for (int i = 0; i < 2000000 && memory.GetStatus() == 1; ++i) memory.Process();

    // Objects of every linked type: data blocks from the initial values, the
    // UI members' start step, then a collection. They are not started: script
    // code reads and writes where its own values point, which no load-time
    // check can bound.
    qel::ScriptManager* manager = GetScriptManager();
    std::vector<qel::GCRoot> roots;
    for (qel::Package* p : manager->GetPackages())
        for (const qel::Package::Entry& e : p->GetEntries())
            if (qel::ScriptObject* o = manager->CreateObject(p->GetId(), e.scriptId)) {
                roots.emplace_back(o);
                if (o->GetData() != nullptr) StartUiMembers(o);
            }
    roots.clear();
    // Objects made as members of others are started, and one may be waiting
    // (the demo's players script waits while there are no players): their
    // threads hold them, so they finish first, as at the game's shutdown.
    manager->FinishAllThreads();
    // The scenario manager's records hold the scenario objects it made, as at
    // the game's shutdown.
    qel::ScenarioManager_Shutdown();
    qel::GetGarbageCollector()->CollectUntilStable();

    while (object->Release() > 0) {
    }
    memory.Process();
    qel::GetGarbageCollector()->CollectUntilStable();
    if (!manager->GetPackages().empty()) __builtin_trap();  // every type went with its file
    qel::SetMultiFileSystemWrapper(nullptr);
    DeleteScriptManager();
    qel::ReleaseGarbageCollector();
    if (qel::GetGarbageCollector()) __builtin_trap();  // objects outlived their types
    ShutdownScriptSection();
    return 0;
}
