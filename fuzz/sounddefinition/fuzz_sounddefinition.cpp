// Builds and updates a sound tree from arbitrary sound-definition data (the
// format of sound_definition_input.h), with the mixer on its no-sound output,
// the demo's sound info and waves: started, stepped through frames whose
// times, materials, inputs and commands the input's last bytes choose, then
// its item released while it plays. Nothing may read outside the item.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/memory/arena.h"
#include "data/res/dtp_data_section.h"
#include "datagen/sample_bank_writer.h"
#include "datagen/sound_info_writer.h"
#include "core/memory/allocator.h"
#include "sound/sound_owner.h"
#include "sound/sound_resource_types.h"
#include "sound/sound_system.h"
#include "sound/wave_section.h"

namespace {

constexpr uint32_t kItem = 0x0C01;

struct World {
    DTPDataSection table;
    qel::WaveSection waves;
    qel::SoundResourceType definitions;
    World() {
        SOUND_InitFMOD();
        SOUND_CreateOwnerList();
        // The sound info bank in the arena with its own fix-ups, as loaded.
        const datagen::ResSectionSpec bank = datagen::BuildSoundInfoBankSection(1, datagen::DemoSoundInfo());
        auto* info = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(bank.data.size(), qel::kMemTagMisc));
        std::memcpy(info, bank.data.data(), bank.data.size());
        for (const auto& f : bank.table0) {
            const uint32_t word = qel::ArenaOffsetOf(info + f.targetOffset);
            std::memcpy(info + f.patchOffset, &word, 4);
        }
        SOUND_InitSoundInfo(info, static_cast<uint32_t>(bank.data.size()));
        // A definition going away refreshes the sounds playing it first.
        RegisterResourceTypeHandler(kSoundResourceType, &definitions);
        qel::SetWaveSection(&waves);
        for (const datagen::ResSectionSpec& w : datagen::DemoWaveSections()) {
            bool skip = false;
            const int32_t at = waves.StartResource(w.id, 0, static_cast<uint32_t>(w.data.size()), &skip);
            waves.HandleResourceData(at, w.data.data(), static_cast<uint32_t>(w.data.size()), 0);
        }
    }
};

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    static World* world = new World;
    const size_t fixups = data[0] % 65;
    const size_t head = 1 + 4 * fixups;
    if (size < head + 8) return 0;
    const uint32_t bytes = static_cast<uint32_t>(size - head);
    bool skip = false;
    const int32_t at = world->table.StartTypedResource(kItem, 13, 0, bytes, &skip);
    if (skip) return 0;
    world->table.HandleResourceData(at, data + head, bytes, 0);
    auto* item = static_cast<uint8_t*>(world->table.GetBaseResourcePointer(at));
    for (size_t i = 0; i < fixups; ++i) {
        const uint32_t patch = U16(data + 1 + 4 * i), target = U16(data + 3 + 4 * i);
        if (uint64_t{patch} + 4 > bytes) continue;
        const uint32_t word = qel::ArenaOffsetOf(item + target % bytes);
        std::memcpy(item + patch, &word, 4);
    }
    ResSectionRecord record{};
    record.type = 7;
    record.id = kItem;
    record.dataSize = bytes;
    world->table.HandleResourceLoaded(at, record);
    // The input's last bytes steer the frames (they are also part of the item).
    const uint8_t* steer = data + size - 8;
    SoundHandle handle;
    SoundOwnerList::Get().StartSound(handle, static_cast<int32_t>(kItem), static_cast<float>(steer[0] % 4) * 0.1f);
    if (qel::SoundOwner* o = handle.Get()) {
        o->SetHeld(false);
        o->switchKey = steer[1];
        for (int i = 0; i < 7; ++i) o->inputs[i] = static_cast<float>(static_cast<int8_t>(steer[2 + (i % 6)])) / 16.0f;
    }
    for (int frame = 0; frame < 24; ++frame) {
        if (qel::SoundOwner* o = handle.Get()) {
            o->material = static_cast<uint16_t>(steer[(frame + 3) % 8] % 4);
            if (frame == 12) o->Stop(steer[7] % 8);
        }
        const float dt = frame % 5 == 4 ? -1.0f : static_cast<float>(steer[frame % 8] % 16) / 60.0f;
        SOUND_Update(dt);
    }
    // Released while it may still play: its sounds go before its bytes do.
    world->table.ReleaseResource(at);
    SOUND_StopAllOwners();
    SoundOwnerList::Get().Update(-1.0f);
    SoundOwnerList::Get().Clear();
    return 0;
}
