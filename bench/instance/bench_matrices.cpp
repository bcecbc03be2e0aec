// The matrix pass over a crowd: INSTANCE_UpdateMatrices on 500 instances of a
// 30-bone animated object of which 450 stand still (their change test skips
// the rebuild; only the test and the proxy sync remain) against a plain loop
// in the same run that flips and rebuilds all 500. The summary prints the
// pass's throughput as a ratio to the loop's (goal: at least 4).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "anim/anim_component.h"
#include "core/math/matrix.h"
#include "instance/record/instance.h"
#include "instance/record/instance_matrices.h"
#include "instance/record/instance_pool.h"
#include "render/backend/model.h"
#include "support/bench_ratio.h"

namespace {

constexpr int32_t kBones = 30;
constexpr int32_t kInstances = 500;
constexpr int32_t kMoving = 50;

struct Crowd {
    std::vector<ModelSegment> segments = std::vector<ModelSegment>(kBones);
    Model model;
    std::vector<std::unique_ptr<Instance>> instances;
    std::vector<qel::Matrix4> storage = std::vector<qel::Matrix4>(static_cast<size_t>(kInstances) * (kBones + 1) * 2);

    Crowd() {
        for (int32_t i = 0; i < kBones; ++i) {
            segments[i].parent = i - 1;
            segments[i].localTranslation = qel::Vector3(0.0f, 0.0f, 2.0f);
        }
        model.segmentCount = kBones;
        model.segments = segments.data();
        for (int32_t k = 0; k < kInstances; ++k) {
            auto instance = std::make_unique<Instance>();
            Instance& i = *instance;
            qel::Matrix4* a = storage.data() + static_cast<size_t>(k) * (kBones + 1) * 2;
            i.boneBufferA = a;
            i.boneBufferB = a + kBones + 1;
            i.boneMatrices = i.boneBufferA + 1;
            i.prevBoneMatrices = i.boneBufferB + 1;
            i.boneCountOverride = kBones;
            i.position = qel::Vector3(static_cast<float>(k), 10.0f, 0.0f);
            i.prevPosition = i.position;
            i.rotation = qel::Vector3(0.0f, 0.0f, 0.01f * static_cast<float>(k));
            i.prevRotation = i.rotation;
            i.flags |= kInstanceFlagRebuildMaySkip;
            i.anim = AnimComponent::Create(1, &i);
            i.anim->processors[0].model = &model;
            instances.push_back(std::move(instance));
        }
        // Two passes: the still ones hold the same pose in both buffers.
        for (int32_t pass = 0; pass < 2; ++pass)
            for (auto& i : instances) {
                INSTANCE_FlipBoneBuffers(i.get(), 1);
                INSTANCE_BuildBoneMatrices(i.get());
            }
    }
    ~Crowd() {
        for (auto& i : instances) AnimComponent::Destroy(i->anim);
    }
    // The moving tenth advanced a track this frame.
    void Animate() {
        for (int32_t k = 0; k < kMoving; ++k) instances[static_cast<size_t>(k) * 10]->anim->processors[0].flags |= 0x1;
    }
};

void UpdateMatrices_500Instances_450Still(benchmark::State& state) {
    Crowd crowd;
    for (auto _ : state) {
        crowd.Animate();
        for (auto& i : crowd.instances) INSTANCE_UpdateMatrices(i.get());
        for (int32_t k = 0; k < kMoving; ++k) crowd.instances[static_cast<size_t>(k) * 10]->anim->processors[0].flags &= ~0x1u;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}

void Baseline_RebuildAll_500Instances(benchmark::State& state) {
    Crowd crowd;
    for (auto _ : state) {
        for (auto& i : crowd.instances) {
            INSTANCE_FlipBoneBuffers(i.get(), 1);
            INSTANCE_BuildBoneMatrices(i.get());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(UpdateMatrices_500Instances_450Still);
BENCHMARK(Baseline_RebuildAll_500Instances);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(argc, argv,
                                        {{"UpdateMatrices_500Instances_450Still", "Baseline_RebuildAll_500Instances",
                                          "UpdateMatrices throughput / rebuild-all loop", "at least 4.00"}});
}
