// An online data bank for the UI tests that holds distinct text ids for the
// online errors and notices (a game without the bank has them all 0), put in
// place for the life of the object.
#pragma once
#include <cstdint>

#include "data/objects/global_banks.h"
#include "data/objects/online_data_bank.h"

class ScopedOnlineTexts {
public:
    // Ids from `first` on, in the record's field order.
    explicit ScopedOnlineTexts(int32_t first = 3000) {
        int32_t* ids = &m_record.texts.secondController;
        for (int32_t i = 0; i < static_cast<int32_t>(sizeof m_record.texts / 4); ++i) ids[i] = first + i;
        m_entry.dataSize = sizeof m_record;
        m_saved = GetGlobalBanks().onlineData;
        GetGlobalBanks().onlineData = GlobalBank{&m_entry, &m_record};
    }
    ~ScopedOnlineTexts() { GetGlobalBanks().onlineData = m_saved; }
    ScopedOnlineTexts(const ScopedOnlineTexts&) = delete;
    ScopedOnlineTexts& operator=(const ScopedOnlineTexts&) = delete;

private:
    alignas(8) OnlineDataBankTextRecord m_record{};
    ObjectTrackerEntry m_entry;
    GlobalBank m_saved;
};
