// Feeds arbitrary bytes to the object-loaded steps as an object section: the
// bytes go through the object section's start and data operations, the
// fixups named by the input are applied as the loader applies table 0 (inside
// the section only), and the section is finished and released. A definition
// that cannot be right must come back as a reported failure, never as a read or
// write outside the section; the tables later readers take from a loaded
// definition (keyed animations, gib chunks) are read as they read them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/arena.h"
#include "data/objects/level_info_bank.h"
#include "data/objects/menu_list_bank.h"
#include "data/objects/object_loaded.h"
#include "data/objects/object_tracker.h"
#include "data/res/res_format.h"
#include "game/player/player_object_check.h"
#include "instance/record/instance.h"
#include "objects/family/keyed_animations.h"
#include "objects/small/small_families.h"
#include "objectdef_input.h"

namespace {

int s_failures = 0;
void CountFailure(const char*) { ++s_failures; }

// A loaded carryable's keyed animation lists, read as a birth reads them: a
// list that is let through lies inside the object's data.
void KeyedAnimations(const ObjectTrackerEntry* e) {
    const auto* def = static_cast<const ObjectDefinition*>(e->objectData);
    Instance instance;
    instance.object = const_cast<ObjectTrackerEntry*>(e);
    instance.objectData = def->familyData.Get();
    OBJECT_CheckKeyedAnimations(&instance);
    const auto* begin = static_cast<const uint8_t*>(e->objectData);
    for (int32_t list = 0; list < 2; ++list) {
        const KeyedAnimSpan span = OBJECT_InstanceKeyedAnimations(&instance, list);
        if (span.count == 0) continue;
        const auto* at = reinterpret_cast<const uint8_t*>(span.entries);
        if (at < begin || at + size_t{span.count} * sizeof(KeyedAnimEntry) > begin + e->dataSize) __builtin_trap();
    }
}

// A loaded chunk object's chunk table, read as a gib reads it: a table that
// is let through lies inside the object's data with all its entries.
void GibChunks(const ObjectTrackerEntry* e) {
    const GibChunkObjectData* table = GIBCHUNK_Table(e);
    if (table == nullptr) return;
    const auto* begin = static_cast<const uint8_t*>(e->objectData);
    const auto* end = begin + e->dataSize;
    const auto* at = reinterpret_cast<const uint8_t*>(table);
    if (at < begin || at + sizeof *table > end || table->chunkCount < 0) __builtin_trap();
    if (table->chunkCount == 0) return;
    const auto* entries = reinterpret_cast<const uint8_t*>(table->chunks.Get());
    if (entries < begin || entries + size_t{sizeof(GibChunkEntry)} * static_cast<uint32_t>(table->chunkCount) > end)
        __builtin_trap();
    static volatile int32_t sink = 0;
    for (int32_t i = 0; i < table->chunkCount; ++i) sink = sink + table->chunks.Get()[i].firstBone;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    objectdef_fuzz::Input input;
    if (!objectdef_fuzz::Split(data, size, input)) return 0;
    const uint8_t* section = input.section;
    const uint32_t sectionSize = input.sectionSize;

    static ObjectSection objectSection;
    static bool installed = false;
    if (!installed) {
        STREAM_InstallObjectHooks();
        SetObjectLoadFailureHandler(&CountFailure);
        // As game initialisation does: a player object's data is checked
        // with its definition.
        PLAYER_InstallObjectDataCheck();
        installed = true;
    }
    ObjectTracker_Clear();
    s_failures = 0;

    bool skip = false;
    const int32_t index = objectSection.StartResource(2, 0, sectionSize, &skip);
    if (skip || index < 0) __builtin_trap();
    objectSection.HandleResourceData(index, section, sectionSize, 0);
    auto* bytes = static_cast<uint8_t*>(objectSection.GetBaseResourcePointer(index));
    objectdef_fuzz::ApplyFixups(input, bytes);
    objectSection.HandleResourceLoaded(index, ResSectionRecord{});
    const ObjectTrackerEntry* e = ObjectTracker_GetEntry(index);
    // Set up exactly when nothing was reported.
    if ((e->state == kObjectStateLoaded) != (s_failures == 0)) __builtin_trap();
    // A loaded definition may be the level-info bank: its level set is checked
    // as the global bank loader checks it, before anything indexes it.
    if (e->state == kObjectStateLoaded) {
        std::string why;
        if (!LevelInfoBank_Check(bytes, sectionSize, &why) && why.empty()) __builtin_trap();
        KeyedAnimations(e);
        GibChunks(e);
        // Or the menu list bank: a list that passes its check is read whole
        // by the screen table.
        why.clear();
        if (MenuListBank_Check(bytes, sectionSize, &why)) {
            uint32_t count = 0;
            const MenuListEntry* entries = MenuListBank_Entries(bytes, sectionSize, &count);
            static volatile int64_t sink = 0;
            for (uint32_t i = 0; i < count; ++i) sink = sink + entries[i].menuId + entries[i].scriptTypeId;
        } else if (why.empty()) {
            __builtin_trap();
        }
    }
    objectSection.ReleaseResource(index);
    if (ObjectTracker_GetEntry(index)->state != kObjectStateFree) __builtin_trap();
    return 0;
}
