// Managed links: kit links the game keeps watching. A record of kind 1 is a
// link switched off while characters stood at its ends: each check probes
// its ends again and switches it back on, and lets the record go, once both
// are clear. The route service checks the table at the start of each of its
// steps. Main thread only.
#pragma once
#include <cstdint>

#include "ai/game_time.h"
#include "core/math/vector.h"
#include "instance/record/instance_handle.h"
#include "platform/nav/nav_kit.h"

inline constexpr int32_t kManagedLinkKindBlocked = 1;
inline constexpr int32_t kManagedLinkCapacity = 32;
inline constexpr uint32_t kManagedLinkRetryFrames = 60;
// The character probe at a blocked link's ends: the occupancy test's radius and height.
inline constexpr float kManagedLinkProbeRadius = 1264.2f;
inline constexpr float kManagedLinkProbeHeight = 316.05f;

struct ManagedLink {
    qel::InstanceHandle instances[2];
    int32_t kind = 0;
    GameTime retry;
    NavLinkHandle link = 0;
    qel::Vector3 start;
    qel::Vector3 end;

    // Holds neither an instance nor a link.
    bool IsClear() const;
    void Clear();
};

struct ManagedLinkTable {
    int32_t count = 0;
    ManagedLink records[kManagedLinkCapacity];

    ManagedLinkTable();
};
// Every record cleared and the count 0.
void ManagedLinkTable_Init(ManagedLinkTable& table);
ManagedLinkTable& NAV_GetManagedLinks();

// Appends a record for the link; with the table full the link stays as it
// is, unmanaged, and a diagnostic says so. False then.
bool NAV_AddManagedLink(NavLinkHandle link, int32_t kind, const qel::Vector3& start, const qel::Vector3& end,
                        Instance* first = nullptr, Instance* second = nullptr);
// Every record of the link cleared (the link itself is the caller's).
void NAV_RemoveManagedLinks(NavLinkHandle link);

// Whether a character stands at the point (within `radius` across and
// `height` above or below it); `label` names the place in diagnostics.
using ManagedLinkProbe = bool (*)(const qel::Vector3& point, float radius, float height, const char* label);
// The probe the check uses; null restores the state code's occupancy test.
void NAV_SetManagedLinkProbe(ManagedLinkProbe probe);
// The check: every record whose retry time has passed is due again 60
// frames on; a kind 1 record whose link still exists is enabled and cleared
// when both ends are clear, else its link is switched off; a record whose
// link is gone is cleared. Cleared records at the end of the table go.
void NAV_CheckManagedLinks();
