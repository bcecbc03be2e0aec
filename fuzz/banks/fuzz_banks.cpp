// The global data banks from arbitrary bytes: the input is a bank's object
// section in the object-definition target's form (fixups, then the section),
// fixed up into the arena as the loader does, and every bank check runs over
// it as the game runs them: the general bank (then its difficulty tables and
// mode list are read as game initialisation reads them, and its font and
// viewport tables), the online data bank (its death resets, uber-object
// entries and content-pack object), the level-info bank and the four player
// banks (every entry of each view). What a check lets through lies inside
// the section.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../objectdef/objectdef_input.h"
#include "core/memory/allocator.h"
#include "data/objects/general_bank.h"
#include "data/objects/level_info_bank.h"
#include "data/objects/online_data_bank.h"
#include "data/objects/player_banks.h"
#include "game/progress/difficulty.h"

namespace {

const uint8_t* g_begin = nullptr;
const uint8_t* g_end = nullptr;

// A span the checks let through must lie inside the section.
void Inside(const void* p, size_t bytes) {
    if (bytes == 0) return;
    const auto* at = static_cast<const uint8_t*>(p);
    if (at == nullptr || at < g_begin || at > g_end || static_cast<size_t>(g_end - at) < bytes) __builtin_trap();
    volatile uint8_t touch = at[0];
    touch = at[bytes - 1];
    (void)touch;
}

void General(const uint8_t* bytes, uint32_t size) {
    const auto* bank = reinterpret_cast<const GeneralBankRecord*>(bytes);
    std::string why;
    if (!GeneralBank_Check(bank, size, &why)) {
        if (why.empty()) __builtin_trap();
        return;
    }
    Inside(bank->fontIds.Get(), size_t{bank->fontCount} * 4);
    Inside(bank->modes.Get(), size_t{bank->modeCount} * sizeof(GeneralBankModeEntry));
    Inside(bank->difficulty.Get(), size_t{bank->difficultyCount} * sizeof(GeneralBankDifficultyEntry));
    for (uint32_t i = 0; i < bank->difficultyCount; ++i) {
        const GeneralBankDifficultyEntry& e = bank->difficulty.Get()[i];
        Inside(e.variants.Get(), size_t{e.variantCount} * sizeof(DifficultyVariant));
        Inside(e.slotLimits.Get(), size_t{e.slotLimitCount} * sizeof(GeneralBankSlotLimit));
    }
    GAME_LoadDifficultyTables(bank);
    if (GameTuning_GetDifficultyTable().size() != bank->difficultyCount) __builtin_trap();
    GAME_LoadDifficultyTables(nullptr);
}

void Online(const uint8_t* bytes, uint32_t size) {
    std::string why;
    if (!OnlineDataBank_Check(bytes, size, &why)) {
        if (why.empty()) __builtin_trap();
        return;
    }
    uint32_t count = 0;
    Inside(OnlineDataBank_DeathResets(bytes, size, &count), size_t{count} * sizeof(DeathResetEntry));
    Inside(OnlineDataBank_UberObjects(bytes, size, &count), size_t{count} * sizeof(UberOnlineObjectEntry));
    (void)OnlineDataBank_ContentPackObjectId(bytes, size);
}

void Player(const uint8_t* bytes, uint32_t size) {
    for (PlayerBankKind kind : {kPlayerBankCharacters, kPlayerBankWeapons, kPlayerBankArtifacts, kPlayerBankRelics}) {
        const PlayerBankView view = PlayerBank_Check(bytes, size, kind);
        for (uint32_t i = 0; i < view.count; ++i) Inside(view.Entry(static_cast<int32_t>(i)), view.entrySize);
        if (view.Entry(static_cast<int32_t>(view.count)) != nullptr) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    objectdef_fuzz::Input input;
    if (!objectdef_fuzz::Split(data, size, input)) return 0;
    // The section in the arena, exactly its size, so a read past it is caught.
    auto* bytes = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(input.sectionSize ? input.sectionSize : 4, qel::kMemTagMisc));
    if (bytes == nullptr) return 0;
    if (input.sectionSize) std::memcpy(bytes, input.section, input.sectionSize);
    objectdef_fuzz::ApplyFixups(input, bytes);
    g_begin = bytes;
    g_end = bytes + input.sectionSize;
    General(bytes, input.sectionSize);
    Online(bytes, input.sectionSize);
    std::string why;
    if (const LevelSetRecord* set = LevelInfoBank_Check(bytes, input.sectionSize, &why))
        Inside(set->objectives.Get(), size_t{set->objectiveCount} * sizeof(LevelObjectiveScreenEntry));
    Player(bytes, input.sectionSize);
    qel::GetDefaultAllocator()->Free(bytes);
    return 0;
}
