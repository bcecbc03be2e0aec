// Blending two tracks of a processor: EvaluatePose with blend type 2 over two
// 60-bone animations against sampling both tracks into two buffers and adding
// them with the same two weights. The summary prints the processor's
// throughput as a ratio to that loop's; its own weighting and merging may cost
// up to about half the sampling again, so the goal is 0.7.
#include <benchmark/benchmark.h>

#include <vector>

#include "anim/anim_component.h"
#include "anim/anim_track.h"
#include "anim/animation_data.h"
#include "anim/pose_evaluator.h"
#include "support/anim_fixture.h"
#include "support/bench_ratio.h"

namespace {

using bench_support::kAnimBones;
constexpr int32_t kBones = kAnimBones;
constexpr float kBlend = 0.3f;

struct Fixture {
    Fixture() {
        processor.SetTrackCount(2);
        for (int i = 0; i < 2; ++i) {
            AnimTrack* t = processor.GetTrack(i);
            t->SetAnimation(animations[i].Data(), 0, 0.0f, nullptr, AnimEventList{});
            t->time = bench_support::kAnimSampleTime;
            t->boneCount = kBones;
        }
        processor.blendType = 2;
        processor.blendParams[0] = kBlend;
    }
    // The second track's rotations lie 0.1 above the first's.
    bench_support::BuiltAnimation animations[2] = {
        bench_support::BuiltAnimation(bench_support::SixtyBoneAnimationSpec()),
        bench_support::BuiltAnimation(bench_support::SixtyBoneAnimationSpec(0.1f))};
    AnimProcessor processor;
    std::vector<AnimLocalPose> pose = std::vector<AnimLocalPose>(kPoseBufferBones);
};

void EvaluatePose_Type2_TwoTracks60Bones(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.processor.EvaluatePose(f.pose.data(), false, false);
        benchmark::DoNotOptimize(f.pose.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBones);
}

void Baseline_SampleTwiceAndAdd_60Bones(benchmark::State& state) {
    Fixture f;
    std::vector<AnimLocalPose> a(kPoseBufferBones), b(kPoseBufferBones);
    const float w0 = 1.0f - kBlend;
    const float w1 = kBlend;
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i) {
            AnimTrack* t = f.processor.GetTrack(i);
            int32_t key;
            float fraction;
            AnimKeyAtTime(t->animation, t->time, key, fraction);
            t->SamplePose(i == 0 ? a.data() : b.data(), nullptr, key, fraction, 1.0f, 0.0f, true, false, false,
                          nullptr, false);
        }
        for (int32_t n = 0; n < kBones; ++n) {
            AnimLocalPose& out = f.pose[n];
            const AnimLocalPose& x = a[n];
            const AnimLocalPose& y = b[n];
            out.rotation = qel::Vector3(w0 * x.rotation.x + w1 * y.rotation.x, w0 * x.rotation.y + w1 * y.rotation.y,
                                        w0 * x.rotation.z + w1 * y.rotation.z);
            out.scale = qel::Vector3(w0 * x.scale.x + w1 * y.scale.x, w0 * x.scale.y + w1 * y.scale.y,
                                     w0 * x.scale.z + w1 * y.scale.z);
            out.translation =
                qel::Vector3(w0 * x.translation.x + w1 * y.translation.x, w0 * x.translation.y + w1 * y.translation.y,
                             w0 * x.translation.z + w1 * y.translation.z);
        }
        benchmark::DoNotOptimize(f.pose.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBones);
}
BENCHMARK(EvaluatePose_Type2_TwoTracks60Bones);
BENCHMARK(Baseline_SampleTwiceAndAdd_60Bones);
}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(argc, argv,
                                        {{"EvaluatePose_Type2_TwoTracks60Bones", "Baseline_SampleTwiceAndAdd_60Bones",
                                          "EvaluatePose throughput / sample twice and add", "at least 0.7"}});
}
