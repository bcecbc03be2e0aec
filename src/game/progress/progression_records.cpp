// The progress record operations that read the world: the units resident
// when a list is taken, and the characters' unlock bits.
#include "game/progress/progression_records.h"

#include "data/objects/player_banks.h"
#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "data/stream/stream_unit.h"
#include "game/player/player_progress.h"

void PlayerCharacter_SetUnlocked(int32_t id, int32_t player, bool on) {
    const PlayerBankView bank = PlayerBank_Get(kPlayerBankCharacters);
    for (int32_t c = static_cast<int32_t>(bank.count) - 1; c >= 0; --c) {
        const auto* entry = static_cast<const PlayerCharacterEntry*>(bank.Entry(c));
        if (entry->id != id) continue;
        // The table's flag bits hold 128 characters; a later index is refused there.
        PlayerProgressData::GetLevelTable(player).SetFlag(c, on);
        return;
    }
}
