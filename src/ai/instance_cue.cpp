#include "ai/instance_cue.h"

#include <cstring>

#include "ai/enemy_birth.h"
#include "core/memory/allocator.h"
#include "data/stream/level_record.h"
#include "instance/record/instance.h"
#include "script/script_caller.h"
#include "sound/bark_speaker.h"

namespace {

// Seconds to whole milliseconds; a delay that is no number, or negative, is 0.
uint32_t Milliseconds(float seconds) {
    const float ms = seconds * 1000.0f;
    if (!(ms > 0.0f)) return 0;
    return ms >= 4294967040.0f ? 0xFFFFFF00u : static_cast<uint32_t>(ms);
}

}  // namespace

const LevelIntroCue* INSTANCE_FindCue(const Instance* instance, const char* cueName) {
    const auto* intro = instance != nullptr ? static_cast<const LevelIntro*>(instance->intro) : nullptr;
    if (intro == nullptr || cueName == nullptr || intro->cues.IsNull()) return nullptr;
    // A name may fill its 16 bytes without a terminator; a longer one names none.
    if (std::strlen(cueName) > kLevelIntroCueNameBytes) return nullptr;
    const LevelIntroCueEntry* entries = intro->cues.Get();
    for (uint32_t i = 0; i < intro->cueCount; ++i)
        if (std::strncmp(entries[i].name, cueName, kLevelIntroCueNameBytes) == 0) return &entries[i].cue;
    return nullptr;
}

bool INSTANCE_PlayCue(Instance* instance, const LevelIntroCue& cue, const char*) {
    if (instance == nullptr) return false;
    if (cue.scriptFlag == 0) {
        auto* speaker = static_cast<BarkSpeaker*>(INSTANCE_GetComponentFromMap(instance, kComponentBarkSpeaker));
        if (speaker == nullptr) return false;
        BarkEntry entry;
        entry.Init(BarkDefinition{cue.id, cue.word, cue.delay, cue.sharedDelay}, instance);
        return speaker->TryPlayBark(cue.id, entry);
    }
    if (instance->scriptObject == nullptr) return false;
    // The record goes to the script by address: it must lie in the arena, and
    // lives for the call.
    auto* record = static_cast<uint32_t*>(qel::GetDefaultAllocator()->Alloc(4 * sizeof(uint32_t), qel::kMemTagMisc));
    if (record == nullptr) return false;
    const uint32_t words[4] = {cue.id, cue.word, Milliseconds(cue.delay), Milliseconds(cue.sharedDelay)};
    std::memcpy(record, words, sizeof words);
    qel::ScriptCaller(instance->scriptObject).CallCueFunction(cue.argument, qel::Ref32<void>(record));
    qel::GetDefaultAllocator()->Free(record);
    return true;
}

bool INSTANCE_PlayCue(Instance* instance, const char* cueName) {
    const LevelIntroCue* cue = INSTANCE_FindCue(instance, cueName);
    return cue != nullptr && INSTANCE_PlayCue(instance, *cue, cueName);
}
