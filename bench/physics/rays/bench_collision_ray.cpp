// The game's segment test through a world of 2,000 geometries over a
// 20,000-face level mesh, against a brute-force loop that tries every face and
// every geometry with the same ray tests. Both answer the same rays; the set-up
// checks they give the same hits. The summary prints how many times faster the
// world's cast is.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "../../../tests/support/collision_mesh_fixture.h"
#include "core/math/geometry.h"
#include "physics/collision_ray.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "physics/ray_tests.h"
#include "support/bench_ratio.h"

namespace {

using qel::Vector3;

// Casts one fixed set of segments in two ways and times both. Scene fills the global multibody
// system with a wavy floor mesh and with spheres and boxes above it, and keeps its own pointers to
// them so that BruteForce can walk them directly. TheScene builds all this once for both
// benchmarks. SameHits compares the two answers before the timed loop of CollisionRayCast_World,
// which is skipped with an error if they differ; the baseline runs without that check.
constexpr int32_t kGeometries = 2000;
constexpr int32_t kGrid = 100;          // 100 x 100 quads: 20,000 faces
constexpr float kHalf = 1000.0f;
constexpr int32_t kRays = 256;
constexpr uint32_t kFlags = 0x1 | 0x2 | 0x80;   // test, mesh (mode bit 0), geometries

struct Segment {
    Vector3 start, end;
};

struct Scene {
    testsupport::TestMesh floor;
    const CollisionMesh* mesh = nullptr;
    std::vector<Segment> rays;
    std::vector<const Geometry*> geometries;

    Scene() {
        MultibodySystemImpl& world = GetMultibodySystem();
        world.Reset();
        const float step = 2.0f * kHalf / kGrid;
        // Heights stay within 20 of zero. Corners shared by neighbouring quads get the same
        // height, as the grid step is exactly 20, so the floor has no cracks for a ray to slip
        // through.
        auto height = [](float x, float y) { return 20.0f * std::sin(x * 0.01f) * std::cos(y * 0.013f); };
        for (int32_t i = 0; i < kGrid; ++i)
            for (int32_t j = 0; j < kGrid; ++j) {
                const float x0 = -kHalf + step * i, y0 = -kHalf + step * j, x1 = x0 + step, y1 = y0 + step;
                const Vector3 a(x0, y0, height(x0, y0)), b(x1, y0, height(x1, y0)), c(x1, y1, height(x1, y1)),
                    d(x0, y1, height(x0, y1));
                floor.AddTriangle(a, b, c);
                floor.AddTriangle(a, c, d);
            }
        floor.BuildTree(8);
        mesh = &floor.Finish();
        // The world is given pointers into this Scene, so the Scene must stay where it is while
        // the world uses the mesh.
        world.SetMeshGroup(0, &mesh, 1);
        std::mt19937 rng(12345);
        std::uniform_real_distribution<float> across(-kHalf, kHalf), up(30.0f, 250.0f), size(2.0f, 12.0f),
            slant(-120.0f, 120.0f);
        for (int32_t i = 0; i < kGeometries; ++i) {
            Geometry* g = world.CreateGeometry();
            if (g == nullptr) std::abort();
            const Vector3 at(across(rng), across(rng), up(rng));
            if (i % 2 == 0) g->InitSphere(size(rng), at);
            else g->InitBox(Vector3(size(rng), size(rng), size(rng)), at);
            geometries.push_back(g);
        }
        for (int32_t i = 0; i < kRays; ++i) {
            // Rays start above everything, as centres reach 250 and sizes 12, and end below the
            // lowest floor point of -20. Near the border a ray can pass the floor's edge: from x =
            // 900 with a slant of 120 it reaches x = 1000 at height 0.
            const Vector3 start(across(rng) * 0.9f, across(rng) * 0.9f, 300.0f);
            rays.push_back({start, Vector3(start.x + slant(rng), start.y + slant(rng), -60.0f)});
        }
    }
    // Empties the world before the floor mesh it points to is destroyed with the members.
    ~Scene() { GetMultibodySystem().Reset(); }
};

Scene& TheScene() {
    // Built on the first call, outside the timed loops, and shared by every later call.
    static Scene scene;
    return scene;
}

// Every face, then every geometry up to the face hit, with the ray tests the
// world's cast uses.
CollisionHit BruteForce(const Scene& s, const Segment& ray) {
    CollisionHit hit;
    const Vector3 delta = ray.end - ray.start;
    float best = 1.0f;
    const CollisionFace* faces = s.mesh->faces.Get();
    // Two triangles per quad, 20,000 in all; this must match what Scene adds to the floor.
    const int32_t faceCount = 2 * kGrid * kGrid;
    for (int32_t f = 0; f < faceCount; ++f) {
        Vector3 tri[3];
        s.mesh->GetFaceVertices(faces[f], tri);
        float t = best;
        Vector3 n;
        // delta is the whole segment, so t is a fraction of it. Keeping the smallest leaves the
        // nearest face; on a tie the later face wins.
        if (qel::RayIntersectTriangle(&t, &n, ray.start, delta, tri) && t <= best) {
            best = t;
            hit.kind = CollisionHit::kFace;
            hit.face = &faces[f];
            hit.normal = n;
        }
    }
    if (hit.kind == CollisionHit::kFace) {
        hit.position = ray.start + delta * best;
        hit.position.w = 0.0f;
    }
    // Geometries are tried only up to the face hit, so one that is hit lies in front of the face
    // and replaces it.
    const Vector3 to = hit.kind == CollisionHit::kFace ? hit.position : ray.end;
    const Vector3 d = to - ray.start;
    float fraction = 1.0f;
    const Geometry* nearest = nullptr;
    Vector3 normal;
    for (const Geometry* g : s.geometries)
        if (RayCastGeometry(fraction, normal, ray.start, d, *g, nullptr)) nearest = g;
    if (nearest != nullptr) {
        // Clears the face found earlier, since SameHits compares face pointers for geometry hits
        // too.
        hit = CollisionHit{};
        hit.kind = CollisionHit::kGeometry;
        hit.geometry = nearest;
        // fraction belongs to the shortened segment d, not to delta. With a face at 0.8 of the
        // ray, a fraction of 0.5 is a hit at 0.4 of the whole ray.
        hit.position = ray.start + d * fraction;
        hit.position.w = 0.0f;
        hit.normal = normal;
    }
    return hit;
}

// The two must agree on every ray before either is timed.
bool SameHits(const Scene& s) {
    int32_t faces = 0, geometries = 0;
    for (const Segment& ray : s.rays) {
        CollisionHit a;
        CollisionRayCast(kFlags, ray.start, ray.end, a, nullptr);
        const CollisionHit b = BruteForce(s, ray);
        const Vector3 d = a.position - b.position;
        // Kind, face and geometry must match exactly, while the positions may differ by 0.01
        // summed over the axes to allow for rounding.
        if (a.kind != b.kind || a.face != b.face || a.geometry != b.geometry ||
            std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z) > 1e-2f) {
            std::fprintf(stderr, "hits differ: kinds %d and %d\n", a.kind, b.kind);
            return false;
        }
        faces += a.kind == CollisionHit::kFace;
        geometries += a.kind == CollisionHit::kGeometry;
    }
    std::fprintf(stderr, "%d rays: %d face hits, %d geometry hits, the same both ways\n", kRays, faces, geometries);
    // Agreement on misses alone would prove nothing, so at least one hit of each kind is required.
    return geometries > 0 && faces > 0;
}

void CollisionRayCast_World(benchmark::State& state) {
    Scene& s = TheScene();
    // The framework may call this function several times while it settles the iteration count; the
    // static runs the slow comparison once.
    static const bool agree = SameHits(s);
    if (!agree) {
        state.SkipWithError("the world's cast and the brute-force loop disagree");
        return;
    }
    for (auto _ : state) {
        for (const Segment& ray : s.rays) {
            CollisionHit hit;
            benchmark::DoNotOptimize(CollisionRayCast(kFlags, ray.start, ray.end, hit, nullptr));
        }
    }
    // Counts rays as items, so the reported rate is rays per second for both benchmarks.
    state.SetItemsProcessed(state.iterations() * kRays);
}

void Baseline_EveryFaceAndGeometry(benchmark::State& state) {
    Scene& s = TheScene();
    for (auto _ : state) {
        // Each iteration makes up to 256 * 22,000 = 5,632,000 ray tests.
        for (const Segment& ray : s.rays) benchmark::DoNotOptimize(BruteForce(s, ray));
    }
    state.SetItemsProcessed(state.iterations() * kRays);
}

BENCHMARK(CollisionRayCast_World);
BENCHMARK(Baseline_EveryFaceAndGeometry);

}  // namespace

int main(int argc, char** argv) {
    // The figure is a speed-up, so larger is better: 100 ms for the loop against 5 ms for the cast
    // gives 20.
    return bench_support::RunWithRatios(
        argc, argv,
        {{"CollisionRayCast_World", "Baseline_EveryFaceAndGeometry",
          "CollisionRayCast speed-up over the brute-force loop", "at least 20"}});
}
