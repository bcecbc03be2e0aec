/*
 * Runs the path-finding kit in one arena and passes it the navigation data of stream units. A unit
 * that is set up waits in the pending list until NavAddUnitResources gives its images, link groups
 * and, with the planner's feature flag on, its obstacles to the kit. The handles that come back
 * are kept in the unit's own level record, where NavRemoveUnitResources finds them to take
 * everything back. The offset used for each unit is kept beside this and follows later moves.
 */
#include "ai/nav_adapter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ai/managed_links.h"
#include "ai/planner_obstacles.h"
#include "ai/qel_renderer.h"
#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "platform/nav/nav_format.h"

namespace {

constinit BFXWarningLogDevice s_warningDevice;
// Also tells whether the system is started: non-null makes a second start return at once.
void* s_arena = nullptr;
QELRenderer* s_renderer = nullptr;
QELCollider* s_collider = nullptr;
int32_t s_layer = -1;
// The kit's debug selection: the planner object looked at and its index.
void* s_currentPlanner = nullptr;
int32_t s_selection = -1;

std::vector<StreamUnit*>& Pending() {
    static std::vector<StreamUnit*> s_pending;
    return s_pending;
}

// The offset each unit's data was handed over at, moved with the unit since.
struct UnitOffset {
    const StreamUnit* unit;
    float offset[3];
};
std::vector<UnitOffset>& Offsets() {
    static std::vector<UnitOffset> s_offsets;
    return s_offsets;
}

void Forget(const StreamUnit* unit) {
    std::vector<UnitOffset>& offsets = Offsets();
    offsets.erase(std::remove_if(offsets.begin(), offsets.end(), [unit](const UnitOffset& o) { return o.unit == unit; }),
                  offsets.end());
}

NavSearchParams GroupParams(const LevelNavLinkGroup& group) {
    NavSearchParams params;
    params.bidirectional = group.bidirectional != 0;
    params.areaFilter = 0;
    // Each non-zero entry sets the bit of its index: entries 0 and 3 give 0x9.
    for (int32_t i = 0; i < 16; ++i)
        if (group.areaFilter[i] != 0) params.areaFilter = static_cast<uint16_t>(params.areaFilter | (1u << i));
    params.cost = group.cost;
    params.type = group.type;
    params.linkParams[0] = group.params[0];
    params.linkParams[1] = group.params[1];
    return params;
}

// One group's link, managed; the group keeps the kit's link.
void AddLinkGroup(LevelNavLinkGroup& group, const float offset[3]) {
    // Fewer than two points make no link, two or three make a link from the first point to the
    // second, and four or more make one between two segments, points 0-1 and 2-3.
    const uint32_t points = std::min<uint32_t>(group.pointCount, 4);
    if (points < 2) return;
    NavLinkDesc desc;
    desc.layer = group.layer;
    desc.params = GroupParams(group);
    float at[4][3];
    for (uint32_t i = 0; i < points; ++i)
        for (int k = 0; k < 3; ++k) at[i][k] = group.points[i].position[k] + offset[k];
    bool enabled = false;
    if (points >= 4) {
        desc.segments = true;
        std::memcpy(desc.start[0], at[0], sizeof at[0]);
        std::memcpy(desc.start[1], at[1], sizeof at[1]);
        std::memcpy(desc.end[0], at[2], sizeof at[2]);
        std::memcpy(desc.end[1], at[3], sizeof at[3]);
        // One enabled point is enough for a segment link, while a point link goes by its first
        // point alone.
        for (uint32_t i = 0; i < 4; ++i) enabled = enabled || group.points[i].enabled != 0;
    } else {
        std::memcpy(desc.start[0], at[0], sizeof at[0]);
        std::memcpy(desc.end[0], at[1], sizeof at[1]);
        enabled = group.points[0].enabled != 0;
    }
    // A group that is off gets no link at all, so its link field is left as it was; while that is
    // 0, a jump helper naming the group has nothing to switch.
    if (!enabled) return;
    const NavLinkHandle link = NAVKIT_CreateLink(desc);
    if (link == 0) return;
    group.link = link;
    float start[3], end[3];
    NAVKIT_LinkPoints(link, start, end);
    // Kind 0 is not probed or switched by the managed-link check, which just drops the record once
    // the link is gone. The ends are the ones the kit reports, not the group's points. With the
    // table full the link still works, without a record.
    NAV_AddManagedLink(link, 0, qel::Vector3(start[0], start[1], start[2]), qel::Vector3(end[0], end[1], end[2]));
}

}  // namespace

void BFXWarningLogDevice::Write(const char* text) {
    QEL_DPRINTF(g_dcPlanner, "NavPower Warning: %s", text != nullptr ? text : "");
}

BFXWarningLogDevice& GetBFXWarningLogDevice() { return s_warningDevice; }

void NavRegisterGameComponents() {
    NAVKIT_RegisterStandardComponents();
    NAVKIT_RegisterComponent(kNavComponentVolume);
    NAVKIT_RegisterResourceType(kNavTypeVolumeGraph);
}

int32_t StartNavigationSystem(NavComponentRegistration registration) {
    if (s_arena != nullptr) return s_layer;
    NAVKIT_SetLogDevice(&GetBFXWarningLogDevice());
    // The renderer and collider are handed over before the kit is created.
    s_renderer = new QELRenderer();
    s_collider = new QELCollider();
    NAVKIT_SetRenderer(s_renderer);
    NAVKIT_SetCollider(s_collider);
    s_arena = qel::GetDefaultAllocator()->Alloc(kNavArenaSize, qel::kMemTagMisc);
    if (s_arena == nullptr || !NAVKIT_Create(s_arena, kNavArenaSize)) {
        QEL_DPRINTF(g_dcPlanner, "The path-finding kit could not be made in its %u-byte arena\n", kNavArenaSize);
        // Copes with a half-made start: it frees the arena if there is one, deletes the renderer
        // and collider and leaves the state ready for another try.
        StopNavigationSystem();
        return -1;
    }
    // Components are registered between creating and starting the kit. A caller's function
    // replaces the standard set instead of adding to it, so it has to register the standard
    // components itself, as NavRegisterGameComponents does.
    if (registration != nullptr) registration();
    else NAVKIT_RegisterStandardComponents();
    s_layer = NAVKIT_Start();
    s_currentPlanner = nullptr;
    s_selection = -1;
    // Two bits per layer: layer 3 sets bits 3 and 19, a mask of 0x80008.
    NAVKIT_SetDebugLayerMask((1u << (s_layer + 16)) | (1u << s_layer));
    return s_layer;
}

bool NavigationSystemStarted() { return NAVKIT_Exists(); }
int32_t NAV_GetKitLayer() { return s_layer; }

void StopNavigationSystem() {
    // The kit goes first, while its arena still exists, and the renderer and collider are detached
    // before they are deleted.
    NAVKIT_Destroy();
    s_currentPlanner = nullptr;
    s_selection = -1;
    if (s_arena != nullptr) qel::GetDefaultAllocator()->Free(s_arena);
    s_arena = nullptr;
    NAVKIT_SetRenderer(nullptr);
    NAVKIT_SetCollider(nullptr);
    delete s_renderer;
    delete s_collider;
    s_renderer = nullptr;
    s_collider = nullptr;
    s_layer = -1;
    NAVKIT_SetLogDevice(nullptr);
    Pending().clear();
    Offsets().clear();
    // The managed records hold handles of the kit just destroyed, so they go with it.
    ManagedLinkTable_Init(NAV_GetManagedLinks());
}

// Belongs before StopNavigationSystem when units stay loaded: stopping does not touch the level
// records, and an image whose handle is not -1 would be skipped when its unit is added to a new
// kit.
void ReleaseNavigationData() {
    for (int32_t i = 0; i < kStreamUnitSlotCount; ++i) {
        StreamUnit* unit = STREAM_GetUnitSlot(i);
        if (unit != nullptr && unit->InUse()) NavRemoveUnitResources(unit);
    }
    Pending().clear();
}

void ReleaseNavigationSystem() { StopNavigationSystem(); }

void NAV_AddPendingUnit(StreamUnit* unit) {
    if (unit != nullptr && !NAV_IsUnitPending(unit)) Pending().push_back(unit);
}

bool NAV_IsUnitPending(const StreamUnit* unit) {
    const std::vector<StreamUnit*>& pending = Pending();
    return std::find(pending.begin(), pending.end(), unit) != pending.end();
}

void NavAddUnitResources(StreamUnit* unit, const float offset[3]) {
    if (unit == nullptr || !NAV_IsUnitPending(unit)) return;
    std::vector<StreamUnit*>& pending = Pending();
    // Taken off the list before the other tests, so a unit without navigation data, or one that
    // arrives while no kit exists, stops waiting too and has to be queued again to be added.
    pending.erase(std::remove(pending.begin(), pending.end(), unit), pending.end());
    LevelRecord* level = unit->level;
    if (!NAVKIT_Exists() || !LevelRecord_HasNavigation(level, unit->levelSize)) return;
    float at[3];
    // The level's stored relocation is taken off the offset: 100 with a relocation of 30 places
    // the data at 70. A null offset counts as zero and gives -30. Images, links and obstacles all
    // use this one result, which keeps them aligned.
    for (int k = 0; k < 3; ++k) at[k] = (offset != nullptr ? offset[k] : 0.0f) - level->navRelocation[k];
    const LevelList<LevelNavImage> images = LevelRecord_NavImages(level, unit->levelSize);
    for (uint32_t i = 0; i < images.count; ++i) {
        LevelNavImage& image = images.first.Get()[i];
        // A handle of -1 means the kit does not hold the image; any other value is skipped so that
        // it is not added twice.
        if (image.image.IsNull() || image.handle != -1) continue;
        image.handle = NAVKIT_AddResource(image.image.Get(), image.size, at, 0.0f, 0);
    }
    const LevelList<LevelNavLinkGroup> groups = LevelRecord_NavLinkGroups(level, unit->levelSize);
    for (uint32_t i = 0; i < groups.count; ++i) AddLinkGroup(groups.first.Get()[i], at);
    if (PLANNER_FeatureFlag() != 0) PLANNER_RegisterUnitObstacles(unit, at);
    // Drops an older entry first, so a unit has one offset and NAV_GetUnitOffset cannot return an
    // outdated one.
    Forget(unit);
    Offsets().push_back(UnitOffset{unit, {at[0], at[1], at[2]}});
}

void NavRemoveUnitResources(StreamUnit* unit) {
    if (unit == nullptr) return;
    std::vector<StreamUnit*>& pending = Pending();
    pending.erase(std::remove(pending.begin(), pending.end(), unit), pending.end());
    // The pending entry and the offset go before the level is looked at, so a unit without
    // navigation data is forgotten as well.
    Forget(unit);
    LevelRecord* level = unit->level;
    if (!LevelRecord_HasNavigation(level, unit->levelSize)) return;
    if (PLANNER_FeatureFlag() != 0) PLANNER_UnregisterUnitObstacles(unit);
    const LevelList<LevelNavLinkGroup> groups = LevelRecord_NavLinkGroups(level, unit->levelSize);
    for (uint32_t i = 0; i < groups.count; ++i) {
        LevelNavLinkGroup& group = groups.first.Get()[i];
        if (group.link == 0) continue;
        // Managed records are found by handle and a handle of 0 is ignored, so this comes before
        // the group's link is zeroed.
        NAV_RemoveManagedLinks(group.link);
        NAVKIT_RemoveLink(group.link);
        group.link = 0;
    }
    const LevelList<LevelNavImage> images = LevelRecord_NavImages(level, unit->levelSize);
    for (uint32_t i = 0; i < images.count; ++i) {
        LevelNavImage& image = images.first.Get()[i];
        if (image.handle == -1) continue;
        NAVKIT_RemoveResource(image.handle);
        // Back to -1, so a later add hands the image over again and a second removal passes it by.
        image.handle = -1;
    }
}

// With no entry for the unit, `out` is left untouched.
bool NAV_GetUnitOffset(const StreamUnit* unit, float out[3]) {
    for (const UnitOffset& o : Offsets()) {
        if (o.unit != unit) continue;
        std::memcpy(out, o.offset, sizeof o.offset);
        return true;
    }
    return false;
}

void NAV_MoveUnitResources(StreamUnit* unit, const float offset[3]) {
    if (unit == nullptr || offset == nullptr) return;
    // The argument is a step, not a new position: a stored 70 moved by 5 becomes 75. The images in
    // the kit are moved by the same step.
    for (UnitOffset& o : Offsets())
        if (o.unit == unit)
            for (int k = 0; k < 3; ++k) o.offset[k] += offset[k];
    const LevelList<LevelNavImage> images = LevelRecord_NavImages(unit->level, unit->levelSize);
    for (uint32_t i = 0; i < images.count; ++i) {
        const LevelNavImage& image = images.first.Get()[i];
        if (image.handle != -1) NAVKIT_MoveResource(image.handle, offset);
    }
}
