// Runs arbitrary code as a compiled animation program on a processor: the
// start entry, a few updates and the stop entry, with queue plays, collected
// plays and the player queries reachable. A program that breaks a rule must
// stop with its line, never read or write outside its code or stacks.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "anim/anim_component.h"
#include "anim/expr_evaluator.h"
#include "core/memory/allocator.h"

namespace {

const AnimProgramHeader* s_program = nullptr;
AnimRequest s_requests[2];

struct CountingCollector : AnimPlayCollector {
    int32_t plays = 0;
    void Run(AnimProcessor&, const AnimQueueEntry*, int32_t count) override { plays += count; }
};
CountingCollector s_collector;

void Install() {
    AnimInstanceHooks hooks;
    hooks.getObjectProgram = [](const Instance*, const void*, int32_t index) {
        return index == 0 ? s_program : nullptr;
    };
    hooks.getObjectRequest = [](const Instance*, const void*, int32_t index) -> const AnimRequest* {
        return index >= 0 && index < 2 ? &s_requests[index] : nullptr;
    };
    ANIM_SetInstanceHooks(hooks);
    ANIM_RegisterPlayCollector(0, &s_collector);
    s_requests[1].playMode = kAnimPlayLoop;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 16 || size > (1u << 16)) return 0;
    static const bool installed = (Install(), true);
    (void)installed;
    const uint32_t codeWords = static_cast<uint32_t>((size - 12) / 4);
    // Code words and entries live in the engine's memory, as loaded programs do.
    qel::Allocator* heap = qel::GetDefaultAllocator();
    auto* entries = static_cast<uint32_t*>(heap->Alloc(12, qel::kMemTagMisc));
    auto* code = static_cast<uint32_t*>(heap->Alloc(codeWords * 4, qel::kMemTagMisc));
    auto* header = static_cast<AnimProgramHeader*>(heap->Alloc(sizeof(AnimProgramHeader), qel::kMemTagMisc));
    std::memcpy(entries, data, 12);
    std::memcpy(code, data + 12, codeWords * 4);
    header->entries = qel::Ref32<uint32_t>(entries);
    header->codeWords = codeWords;
    header->code = qel::Ref32<uint32_t>(code);
    s_program = header;
    {
        AnimProcessor processor;
        processor.StartProgram(0);
        for (int i = 0; i < 4; ++i) processor.Update();
        processor.StopProgram();
    }
    s_program = nullptr;
    heap->Free(header);
    heap->Free(code);
    heap->Free(entries);
    return 0;
}
