#include "objects/small/weapon_record.h"

#include <vector>

namespace {

struct Entry {
    const Instance* instance;
    WeaponRecord* record;
};
// Few weapons live at a time: a short list.
std::vector<Entry> s_records;

}  // namespace

WeaponRecord* WEAPON_GetRecord(const Instance* instance) {
    if (instance == nullptr) return nullptr;
    for (const Entry& e : s_records)
        if (e.instance == instance) return e.record;
    return nullptr;
}

void WEAPON_SetRecord(const Instance* instance, WeaponRecord* record) {
    if (instance == nullptr) return;
    for (auto it = s_records.begin(); it != s_records.end(); ++it) {
        if (it->instance != instance) continue;
        if (record != nullptr)
            it->record = record;
        else
            s_records.erase(it);
        return;
    }
    if (record != nullptr) s_records.push_back(Entry{instance, record});
}
