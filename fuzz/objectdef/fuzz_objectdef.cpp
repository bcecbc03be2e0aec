// Feeds arbitrary bytes to the object-loaded steps as an object section: the
// bytes go through the object section's start and data operations, the
// fixups named by the input are applied as the loader applies table 0 (inside
// the section only), and the section is finished and released. A definition
// that cannot be right must come back as a reported failure, never as a read or
// write outside the section.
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
#include "objectdef_input.h"

namespace {

int s_failures = 0;
void CountFailure(const char*) { ++s_failures; }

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
