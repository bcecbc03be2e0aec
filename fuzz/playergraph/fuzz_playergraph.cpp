// Arbitrary player object data through the load check; data the check
// accepts then runs the state control (start, updates, a request, stop), so
// anything the check lets through that the runtime would read outside the
// section, or loop on, is found.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/memory/allocator.h"
#include "game/player/player_object_check.h"
#include "game/player/state_control.h"
#include "../objectdef/objectdef_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    objectdef_fuzz::Input input;
    if (!objectdef_fuzz::Split(data, size, input) || input.sectionSize < sizeof(PlayerObjectData)) return 0;
    const uint32_t length = input.sectionSize;
    auto* block = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(length, qel::kMemTagMisc));
    std::memcpy(block, input.section, length);
    objectdef_fuzz::ApplyFixups(input, block);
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
