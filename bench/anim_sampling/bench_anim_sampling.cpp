// Sampling a stored animation into a pose: a track's SamplePose over a 60-bone,
// 30-key animation (per-key rotations, run-length translations) against a
// plain loop that lerps the same components from floats decoded beforehand.
// The summary prints the sampler's throughput as a ratio to the loop's (above
// 1.0 = more bones a second). The sampler also walks the mask streams and the
// channel records, scans the runs and tests for unwrapping, so the goal is a
// quarter of the loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "anim/anim_component.h"
#include "anim/anim_track.h"
#include "anim/animation_data.h"
#include "anim/pose_evaluator.h"
#include "datagen/animation_writer.h"

namespace {

constexpr int32_t kBones = 60;
constexpr uint16_t kKeys = 30;
constexpr float kTime = 1234.0f;

datagen::AnimationSpec Spec() {
    datagen::AnimationSpec spec;
    spec.keyCount = kKeys;
    spec.frameTime = 100;
    spec.bones.resize(kBones);
    for (int32_t b = 0; b < kBones; ++b) {
        for (int lane = 0; lane < 3; ++lane) {
            datagen::AnimChannelSpec rotation{kAnimChannelPerKey, {}, {}};
            for (int k = 0; k < kKeys; ++k) rotation.values.push_back(0.01f * static_cast<float>(k * (lane + 1) + b));
            spec.bones[b].channels[lane] = rotation;
            spec.bones[b].channels[6 + lane] =
                datagen::AnimChannelSpec{kAnimChannelRunLength, {1.0f * b, 2.0f, -1.0f, 0.5f}, {10, 10, 9}};
        }
    }
    return spec;
}

struct Fixture {
    Fixture() {
        const datagen::Bytes bytes = datagen::BuildAnimationData(Spec());
        storage.resize((bytes.size() + 15) / 16);
        std::memcpy(storage.data(), bytes.data(), bytes.size());
        track = processor.GetTrack(0);
        track->SetAnimation(Data(), 0, 0.0f, nullptr, AnimEventList{});
        track->boneCount = kBones;
        AnimKeyAtTime(Data(), kTime, key, fraction);
    }
    const AnimationData* Data() const { return reinterpret_cast<const AnimationData*>(storage.data()); }
    std::vector<qel::Vector4> storage;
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
BENCHMARK(Baseline_LerpDecodedFloats_60Bones);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) m_times[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        const auto e = m_times.find("SamplePose_60Bones30Keys");
        const auto b = m_times.find("Baseline_LerpDecodedFloats_60Bones");
        if (e != m_times.end() && b != m_times.end() && e->second > 0)
            std::printf("\nSamplePose throughput / plain lerp loop: %.2f (goal: at least 0.25)\n",
                        b->second / e->second);
        ConsoleReporter::Finalize();
    }

private:
    std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
