/*
 * Turns the raw data of the four player banks into bounds-checked views and looks entries up in
 * them. Each lookup goes through PlayerBank_Get, which picks the override or the loaded bank and
 * has PlayerBank_Check validate it anew, so no view is cached here. The overrides and the last
 * reported block are unguarded static state. Returned entries point into the bank's own data, so
 * they must not outlive it.
 */
#include "data/objects/player_banks.h"

#include "core/debug/debug_channels.h"
#include "data/objects/global_banks.h"
#include "data/objects/object_definition.h"
#include "data/res/section_span.h"

namespace {

// Keeps the caller's pointer, not a copy: the data must stay alive until the override is replaced
// or removed.
struct Override {
    bool set = false;
    const void* data = nullptr;
    uint32_t size = 0;
};
// Indexed by PlayerBankKind, so a kind has to pass ValidKind first.
Override s_override[4];

// Lets a check set the reason and return an empty view in one statement; `why` may be null.
PlayerBankView Fail(std::string* why, const char* text) {
    if (why) *why = text;
    return {};
}

const GlobalBank* LoadedBank(PlayerBankKind kind) {
    GlobalBanks& banks = GetGlobalBanks();
    switch (kind) {
        case kPlayerBankCharacters: return &banks.playerCharacters;
        case kPlayerBankWeapons: return &banks.playerWeapons;
        case kPlayerBankArtifacts: return &banks.playerArtifacts;
        case kPlayerBankRelics: return &banks.playerRelics;
    }
    return nullptr;
}

// Once per bank data block: the readers check the bank on every use.
void ReportCutCharacters(const void* data, uint32_t count, uint32_t fits) {
    // Address of the last block reported; repeated checks of that block stay quiet.
    static const void* s_reported = nullptr;
    if (s_reported == data) return;
    s_reported = data;
    QEL_DPRINTF(g_dcResource, "playercharactersbank: %u characters listed, %u fit in the bank; the rest are ignored\n",
                count, fits);
}

bool ValidKind(PlayerBankKind kind) { return kind >= kPlayerBankCharacters && kind <= kPlayerBankRelics; }

}  // namespace

// Checks from the outside in: definition, record, entry array, then modifier rows. Each level is
// read only after the one holding it has passed.
PlayerBankView PlayerBank_Check(const void* data, uint32_t size, PlayerBankKind kind, std::string* why) {
    if (!ValidKind(kind)) return Fail(why, "no such bank");
    if (!data || size < sizeof(ObjectDefinition)) return Fail(why, "too short for its object definition");
    const SectionSpan span(data, size);
    const qel::Ref32<void> recordRef = static_cast<const ObjectDefinition*>(data)->ownTables;
    if (recordRef.IsNull()) return {};   // a bank without a record has no entries
    // Both record layouts are 16 bytes, so this one test covers the character record as well.
    if (!span.Holds(recordRef.Offset(), 1, sizeof(PlayerBankRecord), 4)) return Fail(why, "bank record outside the bank");
    uint32_t count = 0;
    qel::Ref32<uint8_t> entries;
    if (kind == kPlayerBankCharacters) {
        const auto* record = static_cast<const PlayerCharacterBankRecord*>(recordRef.Get());
        count = record->count;
        entries = record->entries;
    } else {
        const auto* record = static_cast<const PlayerBankRecord*>(recordRef.Get());
        count = record->count;
        entries = record->entries;
    }
    const uint32_t stride = kPlayerBankEntrySize[kind];
    // A character count past the bank's data keeps the entries that fit.
    if (kind == kPlayerBankCharacters && count != 0 && span.Holds(entries.Offset(), 0, stride, 4) &&
        !span.Holds(entries.Offset(), count, stride, 4)) {
        // Division drops a partial entry: with 100 bytes left and a stride of 36, 2 characters are
        // kept.
        const uint32_t fits = span.Remaining(entries.Offset()) / stride;
        ReportCutCharacters(data, count, fits);
        count = fits;
    }
    // Tests the reduced character count again; in the other banks an oversized count rejects the
    // whole bank.
    if (!span.Holds(entries.Offset(), count, stride, 4)) return Fail(why, "bank entries outside the bank");
    if (kind == kPlayerBankArtifacts || kind == kPlayerBankRelics) {
        for (uint32_t i = 0; !entries.IsNull() && i < count; ++i) {
            const auto* entry = reinterpret_cast<const PlayerTreasureEntry*>(entries.Get() + static_cast<size_t>(i) * stride);
            // Such an entry has no rows to check, matching the empty list its Modifiers() returns.
            if (entry->modifiers.IsNull() || entry->modifierCount == 0) continue;
            if (!span.Holds(entry->modifiers.Offset(), entry->modifierCount, sizeof(PlayerAmmoModifier), 4))
                return Fail(why, "modifier rows outside the bank");
        }
    }
    PlayerBankView view;
    // A zero count for a null array keeps Entry() from computing an address from a null base.
    view.count = entries.IsNull() ? 0 : count;
    view.entries = entries.Get();
    view.entrySize = stride;
    return view;
}

PlayerBankView PlayerBank_Get(PlayerBankKind kind) {
    if (!ValidKind(kind)) return {};
    const Override& o = s_override[kind];
    // An override that fails its check gives an empty view; the loaded bank is not used in its
    // place.
    if (o.set) return PlayerBank_Check(o.data, o.size, kind);
    const GlobalBank* bank = LoadedBank(kind);
    // The entry is needed as well as the data, because it holds the size the check relies on.
    if (bank == nullptr || bank->entry == nullptr || bank->data == nullptr) return {};
    return PlayerBank_Check(bank->data, bank->entry->dataSize, kind);
}

void PlayerBank_Override(PlayerBankKind kind, const void* data, uint32_t size) {
    if (!ValidKind(kind)) return;
    // Null data resets the slot, clearing `set`. Non-null data with size 0 still counts as an
    // override and reads as an empty bank.
    s_override[kind] = data ? Override{true, data, size} : Override{};
}

const PlayerCharacterEntry* PlayerBank_Character(int32_t index) {
    return static_cast<const PlayerCharacterEntry*>(PlayerBank_Get(kPlayerBankCharacters).Entry(index));
}
const PlayerWeaponEntry* PlayerBank_WeaponAt(int32_t index) {
    return static_cast<const PlayerWeaponEntry*>(PlayerBank_Get(kPlayerBankWeapons).Entry(index));
}
// The id is used directly as the index into the bank.
const PlayerTreasureEntry* PlayerBank_Artifact(int32_t id) {
    return static_cast<const PlayerTreasureEntry*>(PlayerBank_Get(kPlayerBankArtifacts).Entry(id));
}
const PlayerTreasureEntry* PlayerBank_Relic(int32_t id) {
    return static_cast<const PlayerTreasureEntry*>(PlayerBank_Get(kPlayerBankRelics).Entry(id));
}

// Fetches the view once, so the bank is checked once per search and not per entry. Keys are 16-bit
// unsigned, so a negative `key` or one above 65535 matches nothing.
const PlayerWeaponEntry* PlayerBank_FindWeapon(int32_t key) {
    const PlayerBankView view = PlayerBank_Get(kPlayerBankWeapons);
    const PlayerWeaponEntry* found = nullptr;
    for (uint32_t i = 0; i < view.count; ++i) {
        const auto* entry = static_cast<const PlayerWeaponEntry*>(view.Entry(static_cast<int32_t>(i)));
        // No early exit, so later duplicates win: with keys 5, 7, 5 a search for 5 returns entry
        // 2.
        if (entry->key == key) found = entry;
    }
    return found;
}
