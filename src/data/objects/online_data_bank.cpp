// The OnlineDataBank ("onlinedatabank"): the checks and readers of its record
// and the tables that follow it.
#include "data/objects/online_data_bank.h"

#include "data/res/section_span.h"

// Works outward by record size: under 172 bytes nothing is read, from 172 to 183 just the
// death-reset table is checked, and from 184 the uber tables too. Each size test comes before the
// cast whose fields it covers.
bool OnlineDataBank_Check(const void* bank, uint32_t size, std::string* why) {
    if (bank == nullptr || size < sizeof(OnlineDataBankRecord)) return true;
    const auto* record = static_cast<const OnlineDataBankRecord*>(bank);
    const SectionSpan span(bank, size);
    if (!span.Holds(record->deathResets.Offset(), record->deathResetCount, sizeof(DeathResetEntry), 2)) {
        if (why != nullptr) *why = "death-reset table outside the bank";
        return false;
    }
    if (size < sizeof(OnlineDataBankUberRecord)) return true;
    const auto* uber = static_cast<const OnlineDataBankUberRecord*>(bank);
    bool inside = span.Holds(uber->uberObjects.Offset(), uber->uberObjectCount, sizeof(UberOnlineObjectEntry), 4);
    // Entries are read only once the array itself is known to lie inside, and the first section
    // list that leaves the bank ends the loop.
    for (uint32_t i = 0; inside && i < uber->uberObjectCount; ++i) {
        const UberOnlineObjectEntry& entry = uber->uberObjects.Get()[i];
        inside = span.Holds(entry.sections.Offset(), entry.sectionCount, sizeof(UberOnlineSectionEntry), 4);
    }
    if (!inside) {
        if (why != nullptr) *why = "uber-object table outside the bank";
        return false;
    }
    return true;
}

// The ids sit inside the record rather than behind a reference, so the size test is enough. A bank
// of 184 to 239 bytes gives null.
const OnlineDataBankTextIds* OnlineDataBank_TextIds(const void* bank, uint32_t size) {
    if (bank == nullptr || size < sizeof(OnlineDataBankTextRecord)) return nullptr;
    return &static_cast<const OnlineDataBankTextRecord*>(bank)->texts;
}

// 0 can mean a short bank or a stored 0; callers can't tell them apart.
uint16_t OnlineDataBank_ContentPackObjectId(const void* bank, uint32_t size) {
    if (bank == nullptr || size < sizeof(OnlineDataBankUberRecord)) return 0;
    return static_cast<const OnlineDataBankUberRecord*>(bank)->contentPackObjectId;
}

const UberOnlineObjectEntry* OnlineDataBank_UberObjects(const void* bank, uint32_t size, uint32_t* count) {
    *count = 0;
    if (bank == nullptr || size < sizeof(OnlineDataBankUberRecord)) return nullptr;
    const auto* record = static_cast<const OnlineDataBankUberRecord*>(bank);
    // A null table reports 0 entries whatever count the record stores.
    if (record->uberObjects.IsNull()) return nullptr;
    *count = record->uberObjectCount;
    return record->uberObjects.Get();
}

// `count` is written before any test, so it must not be null. The result points into the bank and
// lasts only as long as its data.
const DeathResetEntry* OnlineDataBank_DeathResets(const void* bank, uint32_t size, uint32_t* count) {
    *count = 0;
    if (bank == nullptr || size < sizeof(OnlineDataBankRecord)) return nullptr;
    const auto* record = static_cast<const OnlineDataBankRecord*>(bank);
    if (record->deathResets.IsNull()) return nullptr;
    *count = record->deathResetCount;
    return record->deathResets.Get();
}
