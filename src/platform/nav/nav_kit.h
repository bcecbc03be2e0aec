// Our path-finding kit: navigation images (nav_format.h) read in place,
// layers of graphs of convex areas, closest-area and closest-point queries,
// reachability, polyline paths (A* over the edges between areas, then
// straightened), links between areas, box obstacles and volume graphs. Its
// run-time records live in the arena it is created in; it keeps no thread:
// its maintenance runs in NAVKIT_Update. Every function is main thread only
// and does nothing (or answers none) while the kit is not created.
//
// Handles (resources, links, obstacles, counted areas) carry a generation:
// one that outlived what it named, or the kit itself, answers as invalid.
#pragma once
#include <cstddef>
#include <cstdint>

// Where the kit writes its warnings (text ends in a newline). The base device
// drops them.
class PathLogDevice {
public:
    constexpr PathLogDevice() = default;
    virtual ~PathLogDevice() = default;
    virtual void Write(const char* text);
};

// A debug vertex: a position and a colour of four floats 0..1 (r, g, b, a).
struct NavDebugVertex {
    float position[3];
    float colour[4];
};

// How the kit draws its debug geometry.
class NavRenderer {
public:
    virtual void DrawLines(const NavDebugVertex* vertices, int32_t lineCount, uint32_t flags) = 0;
    virtual void DrawTriangles(const NavDebugVertex* vertices, int32_t triangleCount, uint32_t flags) = 0;
    virtual void DrawWorldText(const float point[3], const char* text, uint32_t colour) = 0;
    virtual void DrawScreenText(const char* text, uint32_t colour) = 0;
    virtual ~NavRenderer() = default;
};

// How the kit casts rays into the caller's world: true on a hit, with `to`
// moved to the hit point.
class NavCollider {
public:
    virtual bool RayCast(const float from[3], float to[3]) = 0;
    virtual ~NavCollider() = default;
};

// ---- the system ------------------------------------------------------------------

// The smallest arena the kit accepts.
inline constexpr size_t kNavKitMinArena = 64 * 1024;
inline constexpr int32_t kNavLayerCount = 32;
inline constexpr int32_t kNavGraphsPerLayer = 256;

// The device, renderer and collider are the caller's; the kit keeps pointers.
void NAVKIT_SetLogDevice(PathLogDevice* device);
PathLogDevice* NAVKIT_GetLogDevice();
void NAVKIT_SetRenderer(NavRenderer* renderer);
NavRenderer* NAVKIT_GetRenderer();
void NAVKIT_SetCollider(NavCollider* collider);
NavCollider* NAVKIT_GetCollider();
// Formats a warning and writes it to the device.
void NAVKIT_Warn(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Builds the kit in `arena` (kept until NAVKIT_Destroy); false when it is too
// small or the kit exists.
bool NAVKIT_Create(void* arena, size_t size);
bool NAVKIT_Exists();
// Component registration: the standard components (the navigation graphs,
// type kNavTypeNavGraph), or one component and its resource types.
void NAVKIT_RegisterStandardComponents();
bool NAVKIT_RegisterComponent(uint32_t component);
bool NAVKIT_RegisterResourceType(uint32_t type);
// Starts the kit: the layer index it reports (0).
int32_t NAVKIT_Start();
// Every resource, link and obstacle goes; the arena is the caller's again.
void NAVKIT_Destroy();
void NAVKIT_SetDebugLayerMask(uint32_t mask);
uint32_t NAVKIT_GetDebugLayerMask();
// The per-frame maintenance: obstacles made, moved or destroyed since the
// last update, and graphs added since, are brought up to date.
void NAVKIT_Update(float seconds);
// Draws the areas and links of the layers in the debug mask (bits 0-31)
// through the renderer.
void NAVKIT_DebugDraw();
// A ray through the installed collider; false without one.
bool NAVKIT_CastRay(const float from[3], float to[3]);

// ---- resources -------------------------------------------------------------------

using NavResourceHandle = int32_t;   // -1 none
// Adds an image of `size` bytes, read and written in place (byte swaps, the
// added bit, area words) and kept by the kit until removed: graphs are moved
// by `rotation` (radians about z) and then `position`, layers by
// `layerOffset`. Each refusal is a warning and leaves the kit as it was; -1
// when the image is refused whole.
NavResourceHandle NAVKIT_AddResource(void* image, uint32_t size, const float position[3], float rotation,
                                     int32_t layerOffset);
bool NAVKIT_RemoveResource(NavResourceHandle resource);
bool NAVKIT_HoldsResource(NavResourceHandle resource);
// Moves the resource's graphs, volumes and the link ends on its graphs.
void NAVKIT_MoveResource(NavResourceHandle resource, const float offset[3]);
int32_t NAVKIT_GraphCount();
int32_t NAVKIT_AreaCount();
int32_t NAVKIT_LayerGraphCount(int32_t layer);
bool NAVKIT_LayerLoaded(int32_t layer);
// The layer's agent radius, step height and height (from its first graph).
bool NAVKIT_LayerAgent(int32_t layer, float out[3]);

// ---- areas and queries -------------------------------------------------------------

// A reference to an area, good while its graph is held.
struct NavAreaRef {
    uint32_t graph = 0;   // 0 none
    uint32_t area = 0;
    bool IsSet() const { return graph != 0; }
    friend bool operator==(const NavAreaRef& a, const NavAreaRef& b) { return a.graph == b.graph && a.area == b.area; }
};

// What a query or link may use. An area passes when none of its flags is in
// `areaFilter`, its mover mask is 0 or meets `moverMask`, and no obstacle
// blocks it (paths only); a link when it is enabled and its type is 0 or
// meets `moverMask`.
struct NavSearchParams {
    uint32_t moverMask = 0xFFFFFFFFu;
    uint16_t areaFilter = 0;
    // Links made with these parameters.
    bool bidirectional = false;
    float cost = 0.0f;           // added to the link's length
    uint32_t type = 0;           // the movers that may take it; 0 every mover
    uint32_t linkParams[2] = {0, 0};
};

bool NAVKIT_AreaValid(NavAreaRef area);
// The area of `layer` nearest the point (3D distance to the area, whose
// height is taken above or below the point), and that nearest point.
bool NAVKIT_ClosestArea(int32_t layer, const float point[3], const NavSearchParams& params, NavAreaRef& out,
                        float closest[3]);
bool NAVKIT_ClosestPointInArea(NavAreaRef area, const float point[3], float out[3]);
bool NAVKIT_AreaNormal(NavAreaRef area, float out[3]);
bool NAVKIT_AreaCentre(NavAreaRef area, float out[3]);
// The area's edges (counter-clockwise seen from above): how many (0 for a
// missing area), and edge i's start and end vertex and the area across it
// (unset when none).
int32_t NAVKIT_AreaEdgeCount(NavAreaRef area);
bool NAVKIT_AreaEdge(NavAreaRef area, int32_t edge, float start[3], float end[3], NavAreaRef* neighbour);
uint16_t NAVKIT_AreaFlags(NavAreaRef area);
int32_t NAVKIT_AreaLayer(NavAreaRef area);
bool NAVKIT_AreaBlocked(NavAreaRef area);
// Up to `capacity` areas reachable from `from` (over areas and links as a
// path may use them) whose closest point lies within `radius` of the point,
// nearest first; the count found.
int32_t NAVKIT_ReachableAreas(NavAreaRef from, const float point[3], float radius, const NavSearchParams& params,
                              NavAreaRef* out, int32_t capacity);

// Where a probe over the mesh stopped: its end point and area, the edge of
// that area it stopped at (-1 when it ran its whole length) and the part of
// its length it did not cover.
struct NavProbeHit {
    float point[3] = {0, 0, 0};
    NavAreaRef area;
    int32_t stopEdge = -1;
    float remaining = 0.0f;
};
// Walks from `from` (over `start`) along `direction` for `distance`, area to
// area across shared edges, taking the direction's footprint on the ground
// (distance along the direction itself); it stops at an edge with no area
// beyond, or whose area `params` refuses. False for a missing area, point or
// direction, or a negative or non-finite distance.
bool NAVKIT_ProbeArea(NavAreaRef start, const float from[3], const float direction[3], float distance,
                      const NavSearchParams& params, NavProbeHit& out);

// A path node: kind 0 a waypoint of the straightened polyline (the first
// the start, the last the goal), 1 the place where it enters an area that
// carries flags, 2 a link's end (two in a row: where it is taken and where
// it leaves).
inline constexpr uint8_t kNavNodeWaypoint = 0;
inline constexpr uint8_t kNavNodeArea = 1;
inline constexpr uint8_t kNavNodeLink = 2;
struct NavPathNode {
    uint8_t kind = kNavNodeWaypoint;
    uint16_t areaFlags = 0;
    float point[3] = {0, 0, 0};
    NavAreaRef area;
    uint32_t link = 0;
};
// The path from `start` in `startArea` to `goal` in `goalArea`: the node count
// (the first `capacity` written), or -1 when the goal cannot be reached.
int32_t NAVKIT_FindPath(NavAreaRef startArea, const float start[3], NavAreaRef goalArea, const float goal[3],
                        const NavSearchParams& params, NavPathNode* out, int32_t capacity);

// Counted areas: an id that keeps naming its area while counted, and
// answers invalid once the area's graph is gone. 0 is the empty id; the
// count has 24 bits.
using NavAreaId = uint32_t;
// A new count on the area (0 when it is not valid or the table is full).
NavAreaId NAVKIT_AcquireArea(NavAreaRef area);
void NAVKIT_RetainArea(NavAreaId id);
void NAVKIT_ReleaseArea(NavAreaId id);
bool NAVKIT_AreaIdValid(NavAreaId id);
NavAreaRef NAVKIT_AreaOfId(NavAreaId id);
uint32_t NAVKIT_AreaIdCount(NavAreaId id);

// ---- links -------------------------------------------------------------------------

using NavLinkHandle = uint32_t;   // 0 none
// From a point, or a segment, to another, on `layer`: each end attaches to
// the nearest area passing the filter within the layer's agent height
// (at least 100); 0 when an end finds none.
struct NavLinkDesc {
    float start[2][3] = {};
    float end[2][3] = {};
    bool segments = false;   // start[1] and end[1] are used
    int32_t layer = 0;
    NavSearchParams params;
};
NavLinkHandle NAVKIT_CreateLink(const NavLinkDesc& desc);
bool NAVKIT_LinkExists(NavLinkHandle link);
bool NAVKIT_EnableLink(NavLinkHandle link, bool enabled);
bool NAVKIT_LinkEnabled(NavLinkHandle link);
bool NAVKIT_RemoveLink(NavLinkHandle link);
int32_t NAVKIT_LinkCount();
// The link's start and end (the segments' middles).
bool NAVKIT_LinkPoints(NavLinkHandle link, float start[3], float end[3]);
bool NAVKIT_LinkParams(NavLinkHandle link, NavSearchParams& out);

// ---- obstacles and volumes -------------------------------------------------------------

using NavObstacleHandle = uint32_t;   // 0 none
// A box (centre, half extents, orientation {x, y, z, w}) that blocks the areas
// it overlaps from the next update on.
NavObstacleHandle NAVKIT_CreateBoxObstacle(const float centre[3], const float halfExtents[3], const float quat[4]);
bool NAVKIT_DestroyObstacle(NavObstacleHandle obstacle);
int32_t NAVKIT_ObstacleCount();

int32_t NAVKIT_VolumeGraphCount();
// The resource's volume numbered `index`: switched on or off; false when it has none.
bool NAVKIT_SetVolumeEnabled(NavResourceHandle resource, uint32_t index, bool enabled);
bool NAVKIT_VolumeEnabled(NavResourceHandle resource, uint32_t index, bool& enabled);
