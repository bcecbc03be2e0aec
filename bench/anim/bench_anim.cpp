// Bone matrices from local poses: the processor's build over a 64-bone skeleton
// with a mixed pose (some bones at the identity, some turned, some scaled)
// against a plain loop that builds every bone's local 4x4 from the same
// rotation vector and multiplies it by its parent with the engine's matrix
// routine. The summary prints the build's throughput as a ratio to the loop's
// (above 1.0 = more bones a second).
#include <benchmark/benchmark.h>

#include <vector>

#include "anim/anim_component.h"
#include "core/math/matrix.h"
#include "render/backend/model.h"
#include "support/bench_ratio.h"

using qel::Matrix4;
using qel::Vector3;

namespace {

constexpr int32_t kBones = 64;

struct Skeleton {
    std::vector<ModelSegment> segments = std::vector<ModelSegment>(kBones);
    Model model;
    std::vector<AnimLocalPose> poses = std::vector<AnimLocalPose>(kBones);
    std::vector<Matrix4> buffer = std::vector<Matrix4>(kBones + 1);

    Skeleton() {
        for (int32_t i = 0; i < kBones; ++i) {
            segments[i].parent = i == 0 ? -1 : (i - 1) / 2;   // a branching tree
            segments[i].localTranslation = Vector3(0.0f, 5.0f, 1.0f);
            AnimLocalPose& p = poses[i];
            p.translation = segments[i].localTranslation;
            if (i % 4 == 0) p.translation = Vector3();   // some bones at the identity
            if (i % 4 != 0) p.rotation = Vector3(0.01f * i, -0.02f, 0.3f);
            if (i % 7 == 3) p.scale = Vector3(1.1f, 1.0f, 0.9f);
        }
        model.segmentCount = kBones;
        model.segments = segments.data();
    }
};

void BuildBoneMatrices_64Bones(benchmark::State& state) {
    Skeleton s;
    AnimProcessor processor;
    processor.model = &s.model;
    Matrix4* bones = s.buffer.data() + 1;
    for (auto _ : state) {
        processor.BuildBoneMatrices(s.poses.data(), bones, kBones, nullptr);
        benchmark::DoNotOptimize(bones);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBones);
}

void Baseline_LocalMatrixTimesParent_64Bones(benchmark::State& state) {
    Skeleton s;
    Matrix4* bones = s.buffer.data() + 1;
    for (auto _ : state) {
        for (int32_t i = 0; i < kBones; ++i) {
            const AnimLocalPose& p = s.poses[i];
            Matrix4 local;
            qel::Matrix4FromRotationVector(p.rotation, local);
            for (int r = 0; r < 3; ++r) {
                local.m[r][0] *= p.scale.x;
                local.m[r][1] *= p.scale.y;
                local.m[r][2] *= p.scale.z;
            }
            qel::Matrix4SetTranslation(local, p.translation);
            qel::Matrix4Multiply(bones[i], bones[s.segments[i].parent], local);
        }
        benchmark::DoNotOptimize(bones);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBones);
}
BENCHMARK(BuildBoneMatrices_64Bones);
BENCHMARK(Baseline_LocalMatrixTimesParent_64Bones);
}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(argc, argv,
                                        {{"BuildBoneMatrices_64Bones", "Baseline_LocalMatrixTimesParent_64Bones",
                                          "BuildBoneMatrices throughput / plain loop", "at least 0.80"}});
}
