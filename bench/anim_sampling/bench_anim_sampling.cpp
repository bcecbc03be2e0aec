// Sampling a stored animation into a pose: a track's SamplePose over a 60-bone,
// 30-key animation (per-key rotations, run-length translations) against a
// plain loop that lerps the same components from floats decoded beforehand.
// The summary prints the sampler's throughput as a ratio to the loop's (above
// 1.0 = more bones a second). The sampler also walks the mask streams and the
// channel records, scans the runs and tests for unwrapping, so the goal is a
// quarter of the loop. Two more runs show what the track's decoded-key cache
// does when time moves: to the next key every call (one key decoded, as a
// track playing at one key a frame does) and to a key seven further (both
// keys decoded, the run-length scans restarting where they wrap).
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

struct Fixture {
    Fixture() {
        track = processor.GetTrack(0);
        track->SetAnimation(animation.Data(), 0, 0.0f, nullptr, AnimEventList{});
        track->boneCount = kBones;
        AnimKeyAtTime(animation.Data(), bench_support::kAnimSampleTime, key, fraction);
    }
    bench_support::BuiltAnimation animation{bench_support::SixtyBoneAnimationSpec()};
    AnimProcessor processor;
    AnimTrack* track = nullptr;
    int32_t key = 0;
    float fraction = 0.0f;
    std::vector<AnimLocalPose> pose = std::vector<AnimLocalPose>(kPoseBufferBones);
};

void SamplePose_60Bones30Keys(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.track->SamplePose(f.pose.data(), nullptr, f.key, f.fraction, 1.0f, 0.0f, true, false, false, nullptr, false);
        benchmark::DoNotOptimize(f.pose.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBones);
}

// Moves the sampled key on by `step` (modulo the key count) every call.
void SampleMovingKeys(benchmark::State& state, int32_t step) {
    Fixture f;
    int32_t key = f.key;
    for (auto _ : state) {
        key = (key + step) % bench_support::kAnimKeys;
        f.track->SamplePose(f.pose.data(), nullptr, key, f.fraction, 1.0f, 0.0f, true, false, false, nullptr, false);
        benchmark::DoNotOptimize(f.pose.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBones);
}
void SamplePose_60Bones30Keys_NextKeyEachCall(benchmark::State& state) { SampleMovingKeys(state, 1); }
void SamplePose_60Bones30Keys_SeekEachCall(benchmark::State& state) { SampleMovingKeys(state, 7); }

void Baseline_LerpDecodedFloats_60Bones(benchmark::State& state) {
    Fixture f;
    // The two keys' rotation and translation of every bone, decoded once.
    struct Keys {
        float r0[3], r1[3], t0[3], t1[3];
    };
    std::vector<Keys> decoded(kBones);
    for (int32_t b = 0; b < kBones; ++b) {
        AnimLocalPose before[kPoseBufferBones], after[kPoseBufferBones];
        f.track->SamplePose(before, nullptr, f.key, 0.0f, 1.0f, 0.0f, true, false, false, nullptr, false);
        f.track->SamplePose(after, nullptr, f.key, 1.0f, 1.0f, 0.0f, true, false, false, nullptr, false);
        const float* rb = &before[b].rotation.x;
        const float* ra = &after[b].rotation.x;
        const float* tb = &before[b].translation.x;
        const float* ta = &after[b].translation.x;
        for (int l = 0; l < 3; ++l) {
            decoded[b].r0[l] = rb[l];
            decoded[b].r1[l] = ra[l];
            decoded[b].t0[l] = tb[l];
            decoded[b].t1[l] = ta[l];
        }
    }
    const float u = f.fraction;
    for (auto _ : state) {
        for (int32_t b = 0; b < kBones; ++b) {
            const Keys& k = decoded[b];
            AnimLocalPose& out = f.pose[b];
            out.rotation = qel::Vector3(k.r0[0] + (k.r1[0] - k.r0[0]) * u, k.r0[1] + (k.r1[1] - k.r0[1]) * u,
                                        k.r0[2] + (k.r1[2] - k.r0[2]) * u);
            out.scale = qel::Vector3(1.0f, 1.0f, 1.0f);
            out.translation = qel::Vector3(k.t0[0] + (k.t1[0] - k.t0[0]) * u, k.t0[1] + (k.t1[1] - k.t0[1]) * u,
                                           k.t0[2] + (k.t1[2] - k.t0[2]) * u);
        }
        benchmark::DoNotOptimize(f.pose.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBones);
}
BENCHMARK(SamplePose_60Bones30Keys);
BENCHMARK(SamplePose_60Bones30Keys_NextKeyEachCall);
BENCHMARK(SamplePose_60Bones30Keys_SeekEachCall);
BENCHMARK(Baseline_LerpDecodedFloats_60Bones);
}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(
        argc, argv,
        {{"SamplePose_60Bones30Keys", "Baseline_LerpDecodedFloats_60Bones", "SamplePose throughput / plain lerp loop",
          "at least 0.25"},
         {"SamplePose_60Bones30Keys_NextKeyEachCall", "Baseline_LerpDecodedFloats_60Bones",
          "SamplePose at the next key each call / plain lerp loop", "none, for comparison"},
         {"SamplePose_60Bones30Keys_SeekEachCall", "Baseline_LerpDecodedFloats_60Bones",
          "SamplePose seeking 7 keys each call / plain lerp loop", "none, for comparison"}});
}
