// The game's side of the path-finding kit (platform/nav): starting and
// stopping it with the game's warning device, debug renderer and collider,
// handing each stream unit's navigation images and link groups to it when
// the unit's objects are set up, and taking them back at the unit's dump.
// Main thread only.
#pragma once
#include <cstdint>

#include "platform/nav/nav_kit.h"

struct StreamUnit;

// The game's warning device: one global object from the start (constant-
// initialised); the kit's warnings go to the navigation channel as
// "NavPower Warning: %s".
class BFXWarningLogDevice final : public PathLogDevice {
public:
    constexpr BFXWarningLogDevice() = default;
    void Write(const char* text) override;
};
BFXWarningLogDevice& GetBFXWarningLogDevice();

// Registers the kit's components with it; null takes the kit's standard set.
using NavComponentRegistration = void (*)();
// The game's registration: the standard components and the volume graphs
// (resource type 0x20000).
void NavRegisterGameComponents();

inline constexpr uint32_t kNavArenaSize = 0x200000;
// Starts the kit in a 2 MB arena from the default allocator, with the warning
// device, a QELRenderer and a QELCollider: the layer index the kit reports,
// -1 when it cannot start. A second start does nothing and answers the first's.
int32_t StartNavigationSystem(NavComponentRegistration registration);
bool NavigationSystemStarted();
// The layer the kit reported at start (-1 before).
int32_t NAV_GetKitLayer();
// Shuts the kit down: its renderer, collider and arena go.
void StopNavigationSystem();
// The shutdown list's two steps: every unit's navigation data back from the
// kit, then the kit itself.
void ReleaseNavigationData();
void ReleaseNavigationSystem();

// Units whose navigation data waits to be handed to the kit: a unit set up
// is listed once; NavAddUnitResources takes it off.
void NAV_AddPendingUnit(StreamUnit* unit);
bool NAV_IsUnitPending(const StreamUnit* unit);
// With the unit pending: its images not yet held go to the kit at `offset`
// minus the level's relocation vector, then its link groups and its planner
// obstacles. Otherwise nothing.
void NavAddUnitResources(StreamUnit* unit, const float offset[3]);
// The unit's planner obstacles, managed links, links and images go back.
void NavRemoveUnitResources(StreamUnit* unit);
// The unit's navigation offset: where its data was handed over, moved with
// the unit since; false while the kit does not hold it.
bool NAV_GetUnitOffset(const StreamUnit* unit, float out[3]);
// The unit's held images (and the links on their graphs) moved by `offset`.
void NAV_MoveUnitResources(StreamUnit* unit, const float offset[3]);
