// Slope transitions of a refined route: consecutive points on areas that do
// not touch and whose surfaces differ by more than 50 degrees (a floor and
// the wall it meets, reached over a link or a gap) get the kit's paths
// through a bridge area between them in place of the points about the
// change.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_routing.h"
#include "ai/route_corners.h"
#include "instance/record/instance.h"

namespace {

constexpr float kPi = 3.14159265358979f;
const float kCos50 = std::cos(50.0f * kPi / 180.0f);
constexpr int32_t kPolylineNodes = 64;
// The object data's transition distance: how far into the bridge area the
// transition point is moved.
constexpr size_t kObjectTransitionDistance = 88;

qel::Vector3 V3(const float p[3]) { return qel::Vector3(p[0], p[1], p[2], 0.0f); }

bool Adjacent(NavAreaRef a, NavAreaRef b) {
    const int32_t edges = NAVKIT_AreaEdgeCount(a);
    for (int32_t e = 0; e < edges; ++e) {
        float s[3], t[3];
        NavAreaRef across;
        if (NAVKIT_AreaEdge(a, e, s, t, &across) && across.IsSet() && across == b) return true;
    }
    return false;
}

// The areas touch through no edge and their surfaces differ by more than
// 50 degrees.
bool AreasNeedTransition(NavAreaRef a, NavAreaRef b) {
    if (a == b || Adjacent(a, b)) return false;
    float na[3], nb[3];
    if (!NAVKIT_AreaNormal(a, na) || !NAVKIT_AreaNormal(b, nb)) return false;
    return na[0] * nb[0] + na[1] * nb[1] + na[2] * nb[2] < kCos50;
}

// A neighbour of `a` (through its edges in order) that touches `b`.
bool FindBridgeArea(NavAreaRef a, NavAreaRef b, NavAreaRef& out) {
    const int32_t edges = NAVKIT_AreaEdgeCount(a);
    for (int32_t e = 0; e < edges; ++e) {
        float s[3], t[3];
        NavAreaRef across;
        if (NAVKIT_AreaEdge(a, e, s, t, &across) && across.IsSet() && Adjacent(across, b)) {
            out = across;
            return true;
        }
    }
    return false;
}

// The point where a route crosses from `a` to `b` through a bridge area:
// the bridge's closest point to `at`, moved toward the bridge's centre by
// `distance`. False without a bridge.
bool FindTransitionPoint(NavAreaRef a, NavAreaRef b, const qel::Vector3& at, float distance, qel::Vector3& out) {
    NavAreaRef bridge;
    if (!FindBridgeArea(a, b, bridge)) return false;
    float closest[3], centre[3];
    const float p[3] = {at.x, at.y, at.z};
    if (!NAVKIT_ClosestPointInArea(bridge, p, closest) || !NAVKIT_AreaCentre(bridge, centre)) return false;
    out = RouteCursor::StepToward(V3(closest), V3(centre), distance);
    return true;
}

struct Transition {
    int32_t index = 0;
    qel::Vector3 point;
};

// The kit's path between two points on the layer: its nodes, or 0 when
// there is none.
int32_t FindPolyline(int32_t layer, const qel::Vector3& from, const qel::Vector3& to, NavPathNode* nodes) {
    const NavSearchParams params;
    const float a[3] = {from.x, from.y, from.z}, b[3] = {to.x, to.y, to.z};
    NavAreaRef startArea, goalArea;
    float closest[3];
    if (!NAVKIT_ClosestArea(layer, a, params, startArea, closest) ||
        !NAVKIT_ClosestArea(layer, b, params, goalArea, closest))
        return 0;
    const int32_t found = NAVKIT_FindPath(startArea, a, goalArea, b, params, nodes, kPolylineNodes);
    return found <= 0 ? 0 : std::min(found, kPolylineNodes);
}

}  // namespace

int32_t RoutePointBuffer::MergePolyline(const NavPathNode* nodes, int32_t nodeCount, int32_t first, int32_t last,
                                        bool withEnd) {
    int32_t appended = 0;
    first = std::max(first, 0);
    last = std::min(last, nodeCount - 1);
    for (int32_t e = first; e <= last; ++e) {
        const NavPathNode& node = nodes[e];
        const bool hasEdge = e + 1 < nodeCount;
        if (hasEdge) {
            const float* a = node.point;
            const float* b = nodes[e + 1].point;
            if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) continue;
        } else if (!withEnd || (count > 0 && qel::Vector3Equal(points[count - 1], V3(node.point)))) {
            continue;
        }
        const bool link = hasEdge && node.kind == kNavNodeLink && nodes[e + 1].kind == kNavNodeLink;
        const AreaHandle area(node.area);
        qel::Vector3 normal;
        area.GetNormal(normal);
        const int32_t before = count;
        if (!Append(V3(node.point), normal, area, link ? 1 : kRoutePointPlain, link ? node.link : 0)) {
            if (count >= kCapacity) break;
            continue;
        }
        if (count > before) ++appended;
    }
    ComputeSegments();
    return appended;
}

const RoutePointBuffer& EnemyRouting::RefineSlopes(RoutePointBuffer& out, const RoutePointBuffer& in,
                                                   int32_t maxPoints) const {
    if (in.count >= maxPoints) return in;
    const Instance* owner = Owner();
    const EnemyObjectDataRecord* object = ENEMY_GetObjectDataRecord(owner);
    float transitionDistance = 0.0f;
    if (object != nullptr)
        std::memcpy(&transitionDistance, reinterpret_cast<const uint8_t*>(object) + kObjectTransitionDistance,
                    sizeof transitionDistance);
    const EnemyDataBlock* block = ENEMY_GetData(owner);
    const int32_t layer = block != nullptr ? block->navLayer.layer : 0;
    // 2: the transitions.
    static Transition s_transitions[RoutePointBuffer::kCapacity];
    int32_t count = 0;
    for (int32_t i = 1; i < in.count && count < RoutePointBuffer::kCapacity; ++i) {
        if (!in.areas[i - 1].IsValid() || !in.areas[i].IsValid()) continue;
        const NavAreaRef a = in.areas[i - 1].Area(), b = in.areas[i].Area();
        if (!AreasNeedTransition(a, b)) continue;
        if (!FindTransitionPoint(a, b, in.points[i], transitionDistance, s_transitions[count].point)) continue;
        s_transitions[count].index = i;
        ++count;
    }
    if (count == 0) return in;
    // 3: each transition's window replaced by the paths through it.
    out.ReleaseHandles();
    out.count = 0;
    static NavPathNode s_first[kPolylineNodes], s_second[kPolylineNodes];
    auto copy = [&](int32_t i) { return out.Append(in.points[i], in.normals[i], in.areas[i], in.kinds[i], in.links[i]); };
    int32_t resume = 0;
    int32_t windowEnd = 0;
    bool chainedIn = false;
    bool stopped = false;
    for (int32_t t = 0; t < count && !stopped; ++t) {
        const int32_t m = s_transitions[t].index;
        const int32_t w0 = m - std::min(m, 2);
        const int32_t w1 = m + std::min(2, in.count - m - 1);
        windowEnd = w1;
        // b
        int32_t copied = 0;
        for (int32_t i = resume; i < w0; ++i, ++copied) {
            if (out.count + 1 >= maxPoints || !copy(i)) {
                stopped = true;
                break;
            }
        }
        if (stopped) break;
        // c
        qel::Vector3 start = in.points[w0];
        const bool fromTransition = chainedIn && copied == 0 && out.count > 0;
        if (fromTransition) {
            start = s_transitions[t].point;
            --out.count;
        }
        // d
        qel::Vector3 end = in.points[w1];
        int32_t nextResume = w1 + 1;
        chainedIn = false;
        if (t + 1 < count) {
            const int32_t n = s_transitions[t + 1].index;
            if (n - std::min(n, 2) <= w1) {
                end = s_transitions[t + 1].point;
                nextResume = n + 1;
                chainedIn = true;
            }
        }
        resume = nextResume;
        // e
        const int32_t firstCount = fromTransition ? 0 : FindPolyline(layer, start, s_transitions[t].point, s_first);
        const int32_t secondCount = FindPolyline(layer, s_transitions[t].point, end, s_second);
        if (secondCount == 0 || (!fromTransition && firstCount == 0)) continue;   // the window's points are dropped
        if (out.count + firstCount + secondCount + 1 >= maxPoints) {
            stopped = true;
            break;
        }
        if (firstCount > 1) out.MergePolyline(s_first, firstCount, 0, firstCount - 2, false);
        out.MergePolyline(s_second, secondCount, 0, secondCount - 1, true);
    }
    // 4: the tail.
    if (out.count > 0) out.normals[out.count - 1] = in.normals[windowEnd];
    for (int32_t i = resume; i < in.count && out.count < maxPoints; ++i)
        if (!copy(i)) break;
    out.ComputeSegments();
    return out;
}
