#include "data/objects/online_data_bank.h"

#include "data/res/section_span.h"

bool OnlineDataBank_Check(const void* bank, uint32_t size, std::string* why) {
    if (bank == nullptr || size < sizeof(OnlineDataBankRecord)) return true;
    const auto* record = static_cast<const OnlineDataBankRecord*>(bank);
    const SectionSpan span(bank, size);
    if (!span.Holds(record->deathResets.Offset(), record->deathResetCount, sizeof(DeathResetEntry), 2)) {
        if (why != nullptr) *why = "death-reset table outside the bank";
        return false;
    }
    return true;
}

const DeathResetEntry* OnlineDataBank_DeathResets(const void* bank, uint32_t size, uint32_t* count) {
    *count = 0;
    if (bank == nullptr || size < sizeof(OnlineDataBankRecord)) return nullptr;
    const auto* record = static_cast<const OnlineDataBankRecord*>(bank);
    if (record->deathResets.IsNull()) return nullptr;
    *count = record->deathResetCount;
    return record->deathResets.Get();
}
