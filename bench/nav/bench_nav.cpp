// Path finding between 1,000 random point pairs on a generated 100 x 100
// grid of square areas: the closest area of both points, the path and its
// straightening, against the baseline, Detour's dtNavMeshQuery
// (findNearestPoly, findPath, findStraightPath) over the same squares. Before
// timing, both answer every pair once: the counters give the pairs whose
// reachability differs and the largest difference of the straightened
// lengths (per cent of the baseline's). The ratio line is our time over
// Detour's (goal: at most 1.0).
#include <benchmark/benchmark.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "datagen/nav_image_writer.h"
#include "platform/nav/nav_kit.h"
#include "support/bench_ratio.h"

namespace {

// Builds the same flat grid in two path finding libraries and times both on one fixed list of
// point pairs. Kit and Detour hold each library's set-up and teardown, while KitLength and
// DetourLength turn a pair into a single float, negative when there is no path, so that the
// answers can be compared directly. KitPaths has both sides answer the list before its timed loop
// and reports the differences as counters; DetourPaths times the baseline alone. The result
// buffers are allocated once per benchmark call and reused for every pair.
constexpr int32_t kSide = 100;
constexpr float kCell = 100.0f;
constexpr int32_t kPairs = 1000;
constexpr int32_t kMaxNodes = 2048;

struct Pair {
    float a[3];
    float b[3];
};

// The fixed seed and the generator's 32-bit wrap-around give both benchmarks the same pairs on
// each run.
std::vector<Pair> Pairs() {
    uint32_t x = 12345u;
    auto next = [&x] {
        x = x * 1103515245u + 12345u;
        // Bits 8 to 23 become a fraction below 1, then a coordinate in [0, 10000): 32768 gives 0.5
        // and so 5000. No point falls outside the grid.
        return static_cast<float>((x >> 8) & 0xFFFF) / 65536.0f * kSide * kCell;
    };
    std::vector<Pair> pairs(kPairs);
    for (Pair& p : pairs) {
        p.a[0] = next(), p.a[1] = next(), p.a[2] = 0.0f;
        p.b[0] = next(), p.b[1] = next(), p.b[2] = 0.0f;
    }
    return pairs;
}

// ---- ours ----

struct Kit {
    std::unique_ptr<uint64_t[]> arena{new uint64_t[(2u << 20) / 8]};
    datagen::Bytes image;
    std::unique_ptr<uint64_t[]> held;
    // The NAVKIT_ calls take no instance, so they work on shared state and two Kits must not live
    // at once.
    Kit() {
        NAVKIT_Create(arena.get(), 2u << 20);
        NAVKIT_RegisterStandardComponents();
        NAVKIT_Start();
        datagen::NavImageSpec spec;
        spec.graphs = {datagen::NavGridGraph(0, 0, kSide, kSide, kCell)};
        image = datagen::BuildNavImage(spec);
        // Copied into 8-byte words for their alignment. The size is rounded up, so 17 bytes take 3
        // words. It is a member because the resource is used for as long as the kit runs.
        held.reset(new uint64_t[image.size() / 8 + 1]);
        std::copy(image.begin(), image.end(), reinterpret_cast<uint8_t*>(held.get()));
        NAVKIT_AddResource(held.get(), static_cast<uint32_t>(image.size()), nullptr, 0.0f, 0);
    }
    // The body runs before the members are freed, so the kit shuts down while its arena and
    // resource memory still exist.
    ~Kit() { NAVKIT_Destroy(); }
};

// The straightened length, or -1 when there is no path.
float KitLength(const Pair& p, std::vector<NavPathNode>& nodes) {
    NavAreaRef a, b;
    float q[3];
    const NavSearchParams params;
    // Both calls write q and nothing reads it: the path below runs between the pair's own points.
    if (!NAVKIT_ClosestArea(0, p.a, params, a, q) || !NAVKIT_ClosestArea(0, p.b, params, b, q)) return -1.0f;
    const int32_t n = NAVKIT_FindPath(a, p.a, b, p.b, params, nodes.data(), kMaxNodes);
    if (n < 0) return -1.0f;
    float length = 0.0f;
    // The second bound keeps the reads inside the buffer should n exceed kMaxNodes. A single node
    // gives length 0, which still counts as reachable.
    for (int32_t i = 1; i < n && i < kMaxNodes; ++i)
        length += std::hypot(nodes[i].point[0] - nodes[i - 1].point[0], nodes[i].point[1] - nodes[i - 1].point[1]);
    return length;
}

// ---- the baseline: Detour is y-up, so our (x, y, z) is its (x, z, y) ----

struct Detour {
    dtNavMesh* mesh = nullptr;
    // Stays null when a build step fails, which is how the benchmarks detect a missing baseline.
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    Detour() {
        const int32_t verts = (kSide + 1) * (kSide + 1);
        std::vector<unsigned short> v(static_cast<size_t>(verts) * 3);
        for (int32_t r = 0; r <= kSide; ++r)
            for (int32_t c = 0; c <= kSide; ++c) {
                unsigned short* at = &v[static_cast<size_t>(r * (kSide + 1) + c) * 3];
                // With cs at 1 below, a vertex unit is a world unit. The largest coordinate, 100 *
                // 100 = 10000, fits the 16 bits.
                at[0] = static_cast<unsigned short>(c * kCell);
                at[1] = 0;
                at[2] = static_cast<unsigned short>(r * kCell);
            }
        constexpr int nvp = 4;
        // Each square takes 8 entries: 4 corner indexes, then the neighbour across each edge, with
        // 0xFFFF for none.
        std::vector<unsigned short> polys(static_cast<size_t>(kSide * kSide) * 2 * nvp, 0xFFFF);
        for (int32_t r = 0; r < kSide; ++r)
            for (int32_t c = 0; c < kSide; ++c) {
                unsigned short* p = &polys[static_cast<size_t>(r * kSide + c) * 2 * nvp];
                auto vi = [](int32_t rr, int32_t cc) { return static_cast<unsigned short>(rr * (kSide + 1) + cc); };
                auto pi = [](int32_t rr, int32_t cc) {
                    return rr < 0 || cc < 0 || rr >= kSide || cc >= kSide ? static_cast<unsigned short>(0xFFFF)
                                                                         : static_cast<unsigned short>(rr * kSide + cc);
                };
                // Our squares' corners the other way round: seen from above in
                // y-up space that is the winding Detour takes.
                p[0] = vi(r, c), p[1] = vi(r + 1, c), p[2] = vi(r + 1, c + 1), p[3] = vi(r, c + 1);
                // Entry 4 + k is the neighbour across the edge from corner k to the next, so this
                // order must follow the winding above. Square (0, 0) has corners 0, 101, 102, 1
                // and neighbours none, 100, 1, none.
                p[4] = pi(r, c - 1), p[5] = pi(r + 1, c), p[6] = pi(r, c + 1), p[7] = pi(r - 1, c);
            }
        // Detour's default filter passes a polygon only if it has a flag bit set, so zeros here
        // would close every square.
        std::vector<unsigned short> flags(static_cast<size_t>(kSide * kSide), 1);
        std::vector<unsigned char> areas(static_cast<size_t>(kSide * kSide), 0);
        dtNavMeshCreateParams params{};
        params.verts = v.data();
        params.vertCount = verts;
        params.polys = polys.data();
        params.polyFlags = flags.data();
        params.polyAreas = areas.data();
        params.polyCount = kSide * kSide;
        params.nvp = nvp;
        params.walkableHeight = 180.0f;
        params.walkableRadius = 30.0f;
        params.walkableClimb = 40.0f;
        params.bmin[0] = params.bmin[1] = params.bmin[2] = 0.0f;
        params.bmax[0] = params.bmax[2] = kSide * kCell;
        params.bmax[1] = 1.0f;
        params.cs = 1.0f;
        params.ch = 1.0f;
        params.buildBvTree = true;
        unsigned char* data = nullptr;
        int size = 0;
        if (!dtCreateNavMeshData(&params, &data, &size)) return;
        mesh = dtAllocNavMesh();
        // With DT_TILE_FREE_DATA the mesh owns the data once init succeeds and frees it itself.
        if (dtStatusFailed(mesh->init(data, size, DT_TILE_FREE_DATA))) return;
        query = dtAllocNavMeshQuery();
        // The node pool is larger than the 10,000 squares, so a search cannot run out of nodes.
        query->init(mesh, 65535);
    }
    ~Detour() {
        // The query refers to the mesh, so it goes first. Both calls accept the null left by a
        // failed build.
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
};

float DetourLength(Detour& d, const Pair& p, std::vector<dtPolyRef>& path, std::vector<float>& straight) {
    const float a[3] = {p.a[0], p.a[2], p.a[1]}, b[3] = {p.b[0], p.b[2], p.b[1]};
    // Half sizes of the search box, height in the middle. The points lie on the grid itself, so a
    // small box finds their square.
    const float extents[3] = {2.0f, 4.0f, 2.0f};
    dtPolyRef from = 0, to = 0;
    float na[3], nb[3];
    d.query->findNearestPoly(a, extents, &d.filter, &from, na);
    d.query->findNearestPoly(b, extents, &d.filter, &to, nb);
    if (from == 0 || to == 0) return -1.0f;
    int count = 0;
    d.query->findPath(from, to, na, nb, &d.filter, path.data(), &count, kMaxNodes);
    // When the goal cannot be reached or the buffer fills up, findPath still returns a partial
    // path. Checking its last polygon turns both cases into no path.
    if (count == 0 || path[static_cast<size_t>(count - 1)] != to) return -1.0f;
    int points = 0;
    d.query->findStraightPath(na, nb, path.data(), count, straight.data(), nullptr, nullptr, &points, kMaxNodes);
    float length = 0.0f;
    for (int i = 1; i < points; ++i)
        length += std::hypot(straight[i * 3] - straight[(i - 1) * 3], straight[i * 3 + 2] - straight[(i - 1) * 3 + 2]);
    return length;
}

void KitPaths(benchmark::State& state) {
    const std::vector<Pair> pairs = Pairs();
    Kit kit;
    Detour detour;
    std::vector<NavPathNode> nodes(kMaxNodes);
    std::vector<dtPolyRef> path(kMaxNodes);
    std::vector<float> straight(kMaxNodes * 3);
    int32_t mismatched = 0;
    double worst = 0.0;
    for (const Pair& p : pairs) {
        const float ours = KitLength(p, nodes);
        // A failed Detour build counts as no path for each pair, so it shows up as mismatches
        // instead of a null access.
        const float theirs = detour.query != nullptr ? DetourLength(detour, p, path, straight) : -1.0f;
        if ((ours < 0) != (theirs < 0)) ++mismatched;
        // Pairs that only one side can reach are left out, and a zero baseline length is never
        // divided by. 1010 against 1000 gives 1 per cent.
        if (ours >= 0 && theirs > 0) worst = std::max(worst, std::fabs(ours - theirs) / theirs * 100.0);
    }
    for (auto _ : state)
        for (const Pair& p : pairs) benchmark::DoNotOptimize(KitLength(p, nodes));
    state.counters["reachability_mismatches"] = mismatched;
    state.counters["max_length_diff_pct"] = worst;
}

void DetourPaths(benchmark::State& state) {
    const std::vector<Pair> pairs = Pairs();
    Detour detour;
    if (detour.query == nullptr) {
        state.SkipWithError("Detour could not build the grid");
        return;
    }
    std::vector<dtPolyRef> path(kMaxNodes);
    std::vector<float> straight(kMaxNodes * 3);
    for (auto _ : state)
        for (const Pair& p : pairs) benchmark::DoNotOptimize(DetourLength(detour, p, path, straight));
}

BENCHMARK(KitPaths)->Unit(benchmark::kMillisecond);
BENCHMARK(DetourPaths)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The first two strings are the names of the benchmarks registered above, so they must change
    // together.
    return bench_support::RunWithRatios(
        argc, argv, {{"KitPaths", "DetourPaths", "kit paths time / Detour's", "at most 1.0", true}});
}
