// The level's sound items (its propagation regions and their portals) from
// arbitrary bytes: a level section in the object-definition input form (its
// table-0 fixups, then the section) that passes the level record's check has
// its region graph checked as a unit load enters it; a graph that holds
// together is entered into a propagation manager, which locates listeners at
// every region and searches paths to 3D sources there, then removes it.
// Nothing may read outside the section.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../objectdef/objectdef_input.h"
#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "data/stream/level_record.h"
#include "sound/sound_params.h"
#include "sound/sound_propagation.h"
#include "sound/sound_voice.h"

namespace {

// A 3D source at a point, audible far enough to search every portal.
struct Source {
    Sound3DBlock block;
    SoundParams node;
    SoundVoice voice;
    explicit Source(const qel::Vector4& at) {
        block.flags = kSound3DOn | 1;
        block.values[0] = 100000.0f;
        block.position = at;
        node.own3D = &block;
        node.Recompute();
        voice.node = &node;
    }
};

qel::Vector4 Centre(const LevelSoundRegion& r) { return qel::Vector4(r.centre[0], r.centre[1], r.centre[2], 0.0f); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    objectdef_fuzz::Input input;
    if (!objectdef_fuzz::Split(data, size, input) || input.sectionSize < sizeof(LevelRecord)) return 0;
    auto* bytes = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(input.sectionSize, qel::kMemTagMisc));
    if (bytes == nullptr) return 0;
    std::memcpy(bytes, input.section, input.sectionSize);
    objectdef_fuzz::ApplyFixups(input, bytes);
    const auto* level = reinterpret_cast<const LevelRecord*>(bytes);
    std::string why;
    if (LevelRecord_Check(level, input.sectionSize, &why) && level->soundItems[0].count != 0) {
        PropagationUnit unit;
        unit.key = 1;
        unit.regions = reinterpret_cast<const LevelSoundRegion*>(level->soundItems[0].first.Get());
        unit.regionCount = static_cast<int32_t>(level->soundItems[0].count);
        unit.portals = reinterpret_cast<const LevelSoundPortal*>(level->soundItems[1].first.Get());
        unit.portalCount = static_cast<int32_t>(level->soundItems[1].count);
        if (SOUND_CheckRegionGraph(unit, qel::ArenaOffsetOf(bytes), input.sectionSize, &why)) {
            SoundPropagation propagation;
            propagation.AddUnit(unit);
            // A few regions are enough to walk every kind of path.
            const int32_t regions = unit.regionCount < 4 ? unit.regionCount : 4;
            // Each source's voice points at its own parameters: kept in place.
            std::vector<std::unique_ptr<Source>> sources;
            for (int32_t r = 0; r < regions; ++r) sources.push_back(std::make_unique<Source>(Centre(unit.regions[r])));
            for (const auto& s : sources) propagation.Register(&s->voice);
            for (int32_t r = 0; r < regions; ++r) {
                propagation.Update(Centre(unit.regions[r]));
                for (const auto& s : sources) {
                    qel::Vector4 direction;
                    float distance = 0.0f;
                    propagation.GetVirtualPosition(&s->voice, &direction, &distance);
                }
            }
            for (const auto& s : sources) propagation.Unregister(&s->voice);
            propagation.RemoveUnit(unit.key);
            if (propagation.HasUnits()) __builtin_trap();
        } else if (why.empty()) {
            __builtin_trap();   // a refusal names its reason
        }
    }
    qel::GetDefaultAllocator()->Free(bytes);
    return 0;
}
