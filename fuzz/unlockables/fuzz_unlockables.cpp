// Feeds arbitrary bytes as the unlockables table (data item 200) through the
// resource loader, then has the reward system find, check and tally it and
// asks every query over every entry and a few indices outside them. A damaged
// table must read as smaller or empty, never outside its item; nothing may
// stay loaded afterwards.
//
// Input: the item's bytes, where an aligned word with its top bit set is a
// pointer slot holding the offset of its target in its low bits; the harness
// turns those into the section's fixups, as the demo builder writes them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../container/memory_file_system.h"
#include "data/fs/multi_file_system.h"
#include "data/res/resolve_object.h"
#include "data/res/resolve_section.h"
#include "data/save/profile_record.h"
#include "datagen/res_writer.h"
#include "data/save/reward_system.h"

namespace {

const bool s_verbose = std::getenv("VEMRA_FUZZ_VERBOSE") != nullptr;
void Report(const char* what, const char* why) {
    if (s_verbose) std::fprintf(stderr, "%s: %s\n", what, why);
}

std::vector<uint8_t> s_profile(kProfileRecordSize);
uint8_t* Profile() { return s_profile.data(); }

void Query() {
    const int32_t entries = static_cast<int32_t>(RewardSystem_Count(kUnlockEntries));
    for (int32_t n = -1; n <= entries + 1 && n < 4096; ++n) (void)IsUnlockEntryMet(n);
    for (int32_t k = -1; k <= kRewardKinds; ++k)
        for (int32_t c = -1; c <= kRewardCategories; ++c)
            (void)(RewardSystem_GetTotalTally(k, c) + RewardSystem_GetCollectedTally(k, c));
    for (uint32_t p = 0; p < kUnlockPairCount; ++p) {
        const auto pair = static_cast<UnlockablesPair>(p);
        const int32_t count = static_cast<int32_t>(RewardSystem_Count(pair));
        for (int32_t i = 0; i < count && i < 4096; ++i) {
            const uint8_t* e = RewardSystem_Entry(pair, i);
            if (!e) __builtin_trap();
            if (p >= kUnlockCinematics && p <= kUnlockGearImages) {
                const auto* extra = reinterpret_cast<const UnlockExtraRecord*>(e);
                for (const auto& text : extra->texts) (void)RewardSystem_Text(text);
            }
        }
        if (RewardSystem_Entry(pair, count) != nullptr) __builtin_trap();
    }
    const int32_t movies = static_cast<int32_t>(RewardSystem_Count(kUnlockMovies));
    for (int32_t i = -1; i <= movies && i < 4096; ++i) {
        const UnlockMovieRecord* movie = UnlockableMovies_GetEntry(i);
        if ((movie != nullptr) != UnlockableMovies_IsValidIndex(i)) __builtin_trap();
        if (!movie) continue;
        (void)RewardSystem_Text(movie->path);
        for (const auto& text : movie->texts) (void)RewardSystem_Text(text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static const bool ready = [] {
        InitResolveSections("");
        return true;
    }();
    (void)ready;
    SetResolveCorruptHandler([](const char* f, const char* why) { Report(f, why); });

    datagen::ResSectionSpec section;
    section.type = 7;
    section.subType = kUnlockablesItemSubType;
    section.id = 200;
    section.data.assign(data, data + size);
    for (uint32_t at = 0; at + 4 <= size; at += 4) {
        uint32_t word;
        std::memcpy(&word, data + at, 4);
        if ((word & 0x80000000u) && (word & 0x7FFFFFFFu) <= size) {
            section.table0.push_back({at, word & 0x7FFFFFFFu});
            datagen::PutWord(section.data, at, 0);
        }
    }
    datagen::ResFileSpec file;
    file.sections = {section};

    fuzzfs::MemoryFileSystem memory;
    memory.m_chunk = 1 + static_cast<uint32_t>(size % 997);
    memory.m_files["table.res"] = datagen::BuildResFile(file);
    memory.SetLanguageMask(0);
    qel::SetMultiFileSystemWrapper(&memory);

    ResolveObject* object = ResolveObject::Load("table.res", nullptr, nullptr, nullptr, nullptr, 2);
    if (!object) __builtin_trap();
    for (int i = 0; i < 2000000 && memory.GetStatus() == 1; ++i) memory.Process();
    if (memory.GetStatus() == 1) __builtin_trap();  // a stall

    // Progress with every bit set, then none, so every branch is reachable.
    RewardSystem_SetProgressSource(&Profile);
    for (uint8_t fill : {0xFF, 0x00}) {
        std::fill(s_profile.begin(), s_profile.end(), fill);
        RewardSystem_SetTableDataId(200);
        Query();
    }
    RewardSystem_Reset();

    while (object->Release() > 0) {
    }
    memory.Process();
    if (FirstResolveObject() != nullptr) __builtin_trap();
    qel::SetMultiFileSystemWrapper(nullptr);
    return 0;
}
