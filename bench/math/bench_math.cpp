// The engine's maths routines against plain baselines in the same run. The
// summary prints each one's time as a ratio to its baseline (below 1.0 = faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <math.h>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/math/geometry.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/scalar.h"

using namespace qel;

namespace {

// Both sides of a comparison must process the same number of items, because the summary divides
// whole-batch times. The count also feeds SetItemsProcessed, so the reported rate is per call and
// not per batch.
constexpr int kCount = 1024;

// Pairs are stored as (y, x), the argument order of atan2. The fixed seed lets the two arctangent
// benchmarks each build their own copy and still time identical data, and the signed range covers
// all four quadrants.
std::vector<std::pair<float, float>> MakeAtanInputs() {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(-100.0f, 100.0f);
    std::vector<std::pair<float, float>> v(kCount);
    for (auto& p : v) p = {d(rng), d(rng)};
    return v;
}

// Inputs are built before the timed loop, so only the calls and the summing are measured. Summing
// makes each result count, and DoNotOptimize keeps the compiler from dropping the sum and the work
// behind it.
void FastAtan2_Batch(benchmark::State& state) {
    const auto inputs = MakeAtanInputs();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const auto& [y, x] : inputs) sum += FastAtan2(y, x);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void Baseline_StdAtan2f_Batch(benchmark::State& state) {
    const auto inputs = MakeAtanInputs();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const auto& [y, x] : inputs) sum += ::atan2f(y, x);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(FastAtan2_Batch);
BENCHMARK(Baseline_StdAtan2f_Batch);

struct Rotation {
    Quat q;
    Vector3 v;
};

// The fixed seed gives both rotation benchmarks the same data within one build. Constructor
// arguments have no specified evaluation order, so another compiler may assign the drawn numbers
// to different components.
std::vector<Rotation> MakeRotations() {
    std::mt19937 rng(2);
    std::normal_distribution<float> n;
    std::vector<Rotation> v(kCount);
    for (auto& r : v) {
        r.q = Quat(n(rng), n(rng), n(rng), n(rng));
        // Four independent normal draws, once scaled to unit length, spread evenly over all
        // orientations, so no rotation axis is favoured.
        QuatNormalize(r.q);
        r.v = Vector3(n(rng), n(rng), n(rng));
    }
    return v;
}

void QuatRotateVector_Batch(benchmark::State& state) {
    const auto rotations = MakeRotations();
    for (auto _ : state) {
        Vector3 sum;
        for (const auto& r : rotations) {
            Vector3 out;
            QuatRotateVector(r.q, out, r.v);
            sum = sum + out;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// The matrix is rebuilt for each vector, so this time covers the conversion as well as the
// transform. It is the cost of rotating one vector per quaternion, not of reusing one matrix for
// many vectors.
void Baseline_MatrixFromQuatTransform_Batch(benchmark::State& state) {
    const auto rotations = MakeRotations();
    for (auto _ : state) {
        Vector3 sum;
        for (const auto& r : rotations) {
            Matrix4 m;
            Matrix4FromQuat(m, r.q);
            Vector3 out;
            Matrix4TransformVector(out, m, r.v);
            sum = sum + out;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(QuatRotateVector_Batch);
BENCHMARK(Baseline_MatrixFromQuatTransform_Batch);

struct RayCase {
    Vector3 origin, direction;
    Vector3 tri[3];
};

// Origins lie at z from 1 to 3 and vertices within 0.2 of z = 0, with rays heading down. As
// direction z is exactly -1, t equals the drop in height, so a hit falls between about 0.8 and
// 3.2, well inside the limit of 10. The sideways scatter gives a mix of hits and misses.
std::vector<RayCase> MakeRays() {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<RayCase> v(kCount);
    for (auto& c : v) {
        c.origin = Vector3(d(rng), d(rng), 2.0f + d(rng));
        c.direction = Vector3(d(rng) * 0.3f, d(rng) * 0.3f, -1.0f);
        c.tri[0] = Vector3(d(rng), d(rng), d(rng) * 0.2f);
        c.tri[1] = Vector3(d(rng), d(rng), d(rng) * 0.2f);
        c.tri[2] = Vector3(d(rng), d(rng), d(rng) * 0.2f);
    }
    return v;
}

// Textbook two-sided ray/triangle test (edge vectors, determinant, barycentrics).
bool ReferenceRayTriangle(const Vector3& o, const Vector3& d, const Vector3 tri[3], float maxT, float& t) {
    // Worked example: origin (0.25, 0.25, 2), direction (0, 0, -1) and triangle (0,0,0), (1,0,0),
    // (0,1,0) give det = 1, u = 0.25, v = 0.25 and t = 2, a hit.
    const Vector3 e1 = tri[1] - tri[0], e2 = tri[2] - tri[0];
    Vector3 p;
    Vector3Cross(p, d, e2);
    const float det = Vector3Dot(e1, p);
    // A determinant near zero means the ray runs parallel to the triangle's plane or the triangle
    // has no area. Leaving here also protects the division below. Taking the absolute value
    // accepts both facings.
    if (std::fabs(det) < 1e-8f) return false;
    const float inv = 1.0f / det;
    const Vector3 s = o - tri[0];
    const float u = Vector3Dot(s, p) * inv;
    if (u < 0.0f || u > 1.0f) return false;
    Vector3 q;
    Vector3Cross(q, s, e1);
    const float v = Vector3Dot(d, q) * inv;
    if (v < 0.0f || u + v > 1.0f) return false;
    // t is written once the barycentric tests pass, even if the range check then rejects it, so
    // callers should read it only when the result is true. It is measured in lengths of d, which
    // need not be normalised.
    t = Vector3Dot(e2, q) * inv;
    return t >= 0.0f && t <= maxT;
}

void RayIntersectTriangle_Batch(benchmark::State& state) {
    const auto rays = MakeRays();
    for (auto _ : state) {
        int hits = 0;
        for (const auto& r : rays) {
            // Reset for each ray to 10, the same limit the baseline passes as maxT.
            float t = 10.0f;
            Vector3 n;
            hits += RayIntersectTriangle(&t, &n, r.origin, r.direction, r.tri);
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void Baseline_ReferenceRayTriangle_Batch(benchmark::State& state) {
    const auto rays = MakeRays();
    for (auto _ : state) {
        int hits = 0;
        for (const auto& r : rays) {
            float t = 0.0f;
            hits += ReferenceRayTriangle(r.origin, r.direction, r.tri, 10.0f, t) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(RayIntersectTriangle_Batch);
BENCHMARK(Baseline_ReferenceRayTriangle_Batch);

struct SegmentPair {
    Vector3 p1, q1, p2, q2;
};

// The segment distance and the crossing benchmarks all draw from this one seeded set. The crossing
// tests use the same 3D segments.
std::vector<SegmentPair> MakeSegments() {
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> d(-10.0f, 10.0f);
    std::vector<SegmentPair> v(kCount);
    for (auto& s : v) s = {Vector3(d(rng), d(rng), d(rng)), Vector3(d(rng), d(rng), d(rng)), Vector3(d(rng), d(rng), d(rng)),
                           Vector3(d(rng), d(rng), d(rng))};
    return v;
}

// Plain closest points of two segments in double precision, clamping each
// parameter in turn.
double ReferenceSegmentDistance(const SegmentPair& s) {
    // Returns the squared distance. Both segments need a non-zero length, since a and e are
    // divisors. Example: (0,0,0)-(2,0,0) against (3,1,0)-(3,3,0) gives sP = 1.5 clamped to 1, then
    // tP = -0.5, so tP becomes 0 and sP is recomputed as 1; the result is 2.
    const double d1[3] = {s.q1.x - s.p1.x, s.q1.y - s.p1.y, s.q1.z - s.p1.z};
    const double d2[3] = {s.q2.x - s.p2.x, s.q2.y - s.p2.y, s.q2.z - s.p2.z};
    const double r[3] = {s.p1.x - s.p2.x, s.p1.y - s.p2.y, s.p1.z - s.p2.z};
    const auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const double a = dot(d1, d1), e = dot(d2, d2), f = dot(d2, r), c = dot(d1, r), b = dot(d1, d2);
    const double denom = a * e - b * b;
    // For parallel segments denom vanishes and many points are equally good on the infinite lines,
    // so sP starts at 0 and the steps below settle tP.
    double sP = denom > 1e-12 ? std::clamp((b * f - c * e) / denom, 0.0, 1.0) : 0.0;
    double tP = (b * sP + f) / e;
    // Once tP is pinned to an end of the second segment, the earlier sP no longer fits, so it is
    // solved again for that endpoint and clamped.
    if (tP < 0.0) {
        tP = 0.0;
        sP = std::clamp(-c / a, 0.0, 1.0);
    } else if (tP > 1.0) {
        tP = 1.0;
        sP = std::clamp((b - c) / a, 0.0, 1.0);
    }
    double dist = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double k = (r[i] + d1[i] * sP) - d2[i] * tP;
        dist += k * k;
    }
    return dist;
}

void SegmentClosestPoints_Batch(benchmark::State& state) {
    const auto segments = MakeSegments();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const auto& s : segments) {
            Vector3 c1, c2;
            sum += SegmentClosestPoints(c1, c2, s.p1, s.q1, s.p2, s.q2);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void Baseline_ReferenceSegmentDistance_Batch(benchmark::State& state) {
    const auto segments = MakeSegments();
    for (auto _ : state) {
        double sum = 0.0;
        for (const auto& s : segments) sum += ReferenceSegmentDistance(s);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(SegmentClosestPoints_Batch);
BENCHMARK(Baseline_ReferenceSegmentDistance_Batch);

// Plain ground-plane crossing test by the signs of four orientations.
bool ReferenceSegmentsCross(const SegmentPair& s) {
    // Twice the signed area of triangle abc in the xy plane: positive when c lies left of the line
    // from a to b, zero when it lies on it.
    const auto orient = [](const Vector3& a, const Vector3& b, const Vector3& c) {
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    };
    const float o1 = orient(s.p1, s.q1, s.p2), o2 = orient(s.p1, s.q1, s.q2);
    const float o3 = orient(s.p2, s.q2, s.p1), o4 = orient(s.p2, s.q2, s.q1);
    // Each segment's ends must fall on opposite sides of the other. (0,0)-(2,2) against
    // (0,2)-(2,0) gives 4, -4, -4, 4, so they cross. Zero counts as the positive side, so
    // collinear segments give false.
    return ((o1 >= 0) != (o2 >= 0)) && ((o3 >= 0) != (o4 >= 0));
}

void SegmentsCrossXY_Batch(benchmark::State& state) {
    const auto segments = MakeSegments();
    for (auto _ : state) {
        int crossings = 0;
        for (const auto& s : segments) crossings += SegmentsCrossXY(s.p1, s.q1, s.p2, s.q2) ? 1 : 0;
        benchmark::DoNotOptimize(crossings);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void Baseline_ReferenceSegmentsCross_Batch(benchmark::State& state) {
    const auto segments = MakeSegments();
    for (auto _ : state) {
        int crossings = 0;
        for (const auto& s : segments) crossings += ReferenceSegmentsCross(s) ? 1 : 0;
        benchmark::DoNotOptimize(crossings);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(SegmentsCrossXY_Batch);
BENCHMARK(Baseline_ReferenceSegmentsCross_Batch);

// Prints every engine benchmark's CPU time as a ratio to its baseline's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Times are keyed by the run name without an aggregate suffix, so a median reported after its
    // single repetitions replaces them.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Single runs, or the median when repetitions are asked for.
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                m_times[run.run_name.str()] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        // These names must match the registered function names exactly, so a new benchmark pair
        // needs a row here to appear in the summary.
        static const std::pair<const char*, const char*> kPairs[] = {
            {"FastAtan2_Batch", "Baseline_StdAtan2f_Batch"},
            {"QuatRotateVector_Batch", "Baseline_MatrixFromQuatTransform_Batch"},
            {"RayIntersectTriangle_Batch", "Baseline_ReferenceRayTriangle_Batch"},
            {"SegmentClosestPoints_Batch", "Baseline_ReferenceSegmentDistance_Batch"},
            {"SegmentsCrossXY_Batch", "Baseline_ReferenceSegmentsCross_Batch"},
        };
        std::printf("\n%-28s %-42s %s\n", "engine", "baseline", "time ratio");
        for (const auto& [engine, baseline] : kPairs) {
            const auto e = m_times.find(engine), b = m_times.find(baseline);
            // A pair is skipped when either side did not run, for instance under a name filter, or
            // when the baseline time could not serve as a divisor.
            if (e == m_times.end() || b == m_times.end() || b->second <= 0) continue;
            // An engine time of 2 against a baseline of 8 prints 0.25.
            std::printf("%-28s %-42s %.2f\n", engine, baseline, e->second / b->second);
        }
        ConsoleReporter::Finalize();
    }

private:
    std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
    // Initialize has to come first, because it reads the library's command-line flags, such as
    // filters and repetitions, that steer the run below.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
