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
#include "data/objects/object_loaded.h"
#include "data/objects/object_tracker.h"
#include "data/res/res_format.h"
#include "objectdef_input.h"

namespace {

int s_failures = 0;
void CountFailure(const char*) { ++s_failures; }

uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 20)) return 0;
    const uint32_t count = Load32(data);
    if (count > 4096 || 4 + uint64_t{count} * 8 > size) return 0;
    const uint8_t* section = data + 4 + size_t{count} * 8;
    const uint32_t sectionSize = static_cast<uint32_t>(size - 4 - size_t{count} * 8);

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
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t patch = Load32(data + 4 + 8 * i);
        const uint32_t target = Load32(data + 8 + 8 * i);
        if (uint64_t{patch} + 4 > sectionSize || target >= sectionSize) continue;
        const uint32_t word = qel::ArenaOffsetOf(bytes + target);
        std::memcpy(bytes + patch, &word, 4);
    }
    objectSection.HandleResourceLoaded(index, ResSectionRecord{});
    const ObjectTrackerEntry* e = ObjectTracker_GetEntry(index);
    // Set up exactly when nothing was reported.
    if ((e->state == kObjectStateLoaded) != (s_failures == 0)) __builtin_trap();
    // A loaded definition may be the level-info bank: its level set is checked
    // as the global bank loader checks it, before anything indexes it.
    if (e->state == kObjectStateLoaded) {
        std::string why;
        if (!LevelInfoBank_Check(bytes, sectionSize, &why) && why.empty()) __builtin_trap();
    }
    objectSection.ReleaseResource(index);
    if (ObjectTracker_GetEntry(index)->state != kObjectStateFree) __builtin_trap();
    return 0;
}
