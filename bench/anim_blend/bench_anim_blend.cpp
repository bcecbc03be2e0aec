// Blending two tracks of a processor: EvaluatePose with blend type 2 over two
// 60-bone animations against sampling both tracks into two buffers and adding
// them with the same two weights. The summary prints the processor's
// throughput as a ratio to that loop's; its own weighting and merging may cost
// up to about half the sampling again, so the goal is 0.7.
#include <benchmark/benchmark.h>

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
constexpr float kBlend = 0.3f;

datagen::AnimationSpec Spec(float shift) {
    datagen::AnimationSpec spec;
    spec.keyCount = kKeys;
    spec.frameTime = 100;
    spec.bones.resize(kBones);
    for (int32_t b = 0; b < kBones; ++b) {
        for (int lane = 0; lane < 3; ++lane) {
            datagen::AnimChannelSpec rotation{kAnimChannelPerKey, {}, {}};
            for (int k = 0; k < kKeys; ++k)
                rotation.values.push_back(shift + 0.01f * static_cast<float>(k * (lane + 1) + b));
            spec.bones[b].channels[lane] = rotation;
            spec.bones[b].channels[6 + lane] =
                datagen::AnimChannelSpec{kAnimChannelRunLength, {1.0f * b, 2.0f, -1.0f, 0.5f}, {10, 10, 9}};
        }
    }
    return spec;
}

struct Fixture {
    Fixture() {
        processor.SetTrackCount(2);
        for (int i = 0; i < 2; ++i) {
            const datagen::Bytes bytes = datagen::BuildAnimationData(Spec(0.1f * static_cast<float>(i)));
            storage[i].resize((bytes.size() + 15) / 16);
            std::memcpy(storage[i].data(), bytes.data(), bytes.size());
            AnimTrack* t = processor.GetTrack(i);
            t->SetAnimation(Data(i), 0, 0.0f, nullptr, AnimEventList{});
            t->time = kTime;
            t->boneCount = kBones;
        }
        processor.blendType = 2;
        processor.blendParams[0] = kBlend;
    }
    const AnimationData* Data(int i) const { return reinterpret_cast<const AnimationData*>(storage[i].data()); }
    std::vector<qel::Vector4> storage[2];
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

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) m_times[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        const auto e = m_times.find("EvaluatePose_Type2_TwoTracks60Bones");
        const auto b = m_times.find("Baseline_SampleTwiceAndAdd_60Bones");
        if (e != m_times.end() && b != m_times.end() && e->second > 0)
            std::printf("\nEvaluatePose throughput / sample twice and add: %.2f (goal: at least 0.7)\n",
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
