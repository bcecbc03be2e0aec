// Arbitrary player object data through the load check; data the check
// accepts then runs the state control (start, updates, a request, stop), so
// anything the check lets through that the runtime would read outside the
// section, or loop on, is found.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "game/player/player_object_check.h"
#include "game/player/state_control.h"

namespace {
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
    const uint8_t* bytes = data + 4 + size_t{count} * 8;
    const uint32_t length = static_cast<uint32_t>(size - 4 - size_t{count} * 8);
    if (length < sizeof(PlayerObjectData)) return 0;
    auto* block = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(length, qel::kMemTagMisc));
    std::memcpy(block, bytes, length);
    // Fixups inside the section only, as the loader applies them.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t patch = Load32(data + 4 + 8 * i);
        const uint32_t target = Load32(data + 8 + 8 * i);
        if (patch > length - 4 || target >= length) continue;
        const uint32_t ref = qel::ArenaOffsetOf(block + target);
        std::memcpy(block + patch, &ref, 4);
    }
    const auto* record = reinterpret_cast<const PlayerObjectData*>(block);
    std::string why;
    if (PLAYER_CheckObjectData(record, block, length, &why)) {
        PlayerStateControl control(nullptr, record);
        control.Start(nullptr);
        for (int i = 0; i < 4; ++i) control.Update(nullptr);
        if (Agent* agent = control.GetAgent(0)) {
            const SCTransition* out = nullptr;
            agent->HandleRequest(agent->current, 3, &out);
            if (out != nullptr) agent->ChangeState(out);
            agent->ChangeState(agent->TransitionByNumber(1));
            agent->HandleEvent(3);
        }
        control.OnAnimationEnd(0);
        control.OnAnimationEnd(1);
        control.Stop();
    }
    qel::GetDefaultAllocator()->Free(block);
    return 0;
}
