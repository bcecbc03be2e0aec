/*
 * Keeps a fixed table of kit links to watch and checks each one again at intervals. Adding appends
 * at the end, while removing and checking clear records in place and then shorten the table from
 * its end, so live records do not move. The count therefore covers cleared gaps too: with five
 * records, clearing the third leaves the count at 5 until the last two are clear as well.
 */
#include "ai/managed_links.h"

#include "ai/point_blocker.h"
#include "core/debug/debug_channels.h"

namespace {

ManagedLinkTable s_table;

bool OccupancyTest(const qel::Vector3& point, float radius, float height, const char* label) {
    Instance* blocker = nullptr;
    const bool blocked = ENEMY_FindPointBlocker(&blocker, point, nullptr, radius, height);
    if (blocked) QEL_DPRINTF(g_dcPlanner, "%s blocked at (%.1f, %.1f, %.1f)\n", label, point.x, point.y, point.z);
    return blocked;
}

ManagedLinkProbe s_probe = &OccupancyTest;

}  // namespace

bool ManagedLink::IsClear() const {
    return instances[0].Get() == nullptr && instances[1].Get() == nullptr && link == 0;
}

// The end points keep their old values, which IsClear does not look at.
void ManagedLink::Clear() {
    instances[0] = qel::InstanceHandle{};
    instances[1] = qel::InstanceHandle{};
    kind = 0;
    retry = GameTime{};
    link = 0;
}

ManagedLinkTable::ManagedLinkTable() { ManagedLinkTable_Init(*this); }

void ManagedLinkTable_Init(ManagedLinkTable& table) {
    for (ManagedLink& record : table.records) record.Clear();
    table.count = 0;
}

ManagedLinkTable& NAV_GetManagedLinks() { return s_table; }

bool NAV_AddManagedLink(NavLinkHandle link, int32_t kind, const qel::Vector3& start, const qel::Vector3& end,
                        Instance* first, Instance* second) {
    ManagedLinkTable& table = s_table;
    // Gaps count towards the capacity, as a cleared record in the middle is not used again.
    if (table.count >= kManagedLinkCapacity) {
        QEL_DPRINTF(g_dcPlanner, "Managed link table full (%d links): link %u stays unmanaged\n", kManagedLinkCapacity,
                    link);
        return false;
    }
    ManagedLink& record = table.records[table.count++];
    record.Clear();
    record.instances[0].Set(first);
    record.instances[1].Set(second);
    record.kind = kind;
    record.link = link;
    record.start = start;
    record.end = end;
    return true;
}

void NAV_RemoveManagedLinks(NavLinkHandle link) {
    // Zero marks a record without a link, so matching it would wipe records that hold just
    // instances.
    if (link == 0) return;
    for (int32_t i = 0; i < s_table.count; ++i)
        if (s_table.records[i].link == link) s_table.records[i].Clear();
    while (s_table.count > 0 && s_table.records[s_table.count - 1].IsClear()) --s_table.count;
}

void NAV_SetManagedLinkProbe(ManagedLinkProbe probe) { s_probe = probe != nullptr ? probe : &OccupancyTest; }

void NAV_CheckManagedLinks() {
    ManagedLinkTable& table = s_table;
    const GameTime now = g_enemyTime;
    for (int32_t i = 0; i < table.count; ++i) {
        ManagedLink& record = table.records[i];
        if (record.link == 0 || now < record.retry) continue;
        // Set before any test, so a link that stays blocked is not probed on every call: checked
        // at frame 100, it is due again at 160.
        record.retry = now.Plus(kManagedLinkRetryFrames);
        // Runs for every kind, so records that are not probed still leave the table once the kit
        // has dropped their link.
        if (!NAVKIT_LinkExists(record.link)) {
            record.Clear();
            continue;
        }
        if (record.kind != kManagedLinkKindBlocked) continue;
        // Both ends are probed even if the first is blocked, so the diagnostics name each blocked
        // end.
        const bool startBlocked =
            s_probe(record.start, kManagedLinkProbeRadius, kManagedLinkProbeHeight, "managed link start");
        const bool endBlocked = s_probe(record.end, kManagedLinkProbeRadius, kManagedLinkProbeHeight, "managed link end");
        if (!startBlocked && !endBlocked) {
            NAVKIT_EnableLink(record.link, true);
            // Ends the watch only; the link itself stays in the kit, switched on.
            record.Clear();
        } else {
            NAVKIT_EnableLink(record.link, false);
        }
    }
    while (table.count > 0 && table.records[table.count - 1].IsClear()) --table.count;
}
