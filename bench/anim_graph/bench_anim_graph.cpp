// A graph instance's frame: AnimGraphPlayer::Update and EvaluatePose of a
// 3 x 3 grid blend (type 2) over nine 60-bone fragments, against sampling the
// same fragments with SamplePose at the same non-zero weights into one buffer.
// Both move on by one key a call. The summary prints the graph's throughput as
// a ratio to the baseline's (above 1.0 = more frames a second); the graph's own
// walk, sockets, pose blends and bone matrices may cost as much as the sampling
// again, so the goal is a half.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "anim/anim_component.h"
#include "anim/anim_graph_data.h"
#include "anim/anim_graph_nodes.h"
#include "anim/anim_graph_player.h"
#include "anim/anim_node_factory.h"
#include "anim/anim_pose.h"
#include "anim/anim_track.h"
#include "anim/pose_evaluator.h"
#include "core/math/matrix.h"
#include "core/memory/allocator.h"
#include "render/backend/model.h"
#include "support/anim_fixture.h"
#include "support/bench_ratio.h"

namespace {

using bench_support::kAnimBones;
// A 3 x 3 grid. The blend takes the poses on input sockets 0 to 8, and the two grid parameters
// follow on sockets 9 and 10.
constexpr int32_t kFragments = 9;
// Column 0.25 and row 0.25 of the grid: poses 1, 2, 4 and 5 weigh 0.375,
// 0.125, 0.375 and 0.125.
constexpr float kColumn = 0.25f;
// The baseline's weight table is written out for these two values, so a change to either needs new
// weights there, or the two benchmarks no longer blend the same fragments.
constexpr float kRow = 0.25f;

struct Animations {
    Animations() {
        for (int32_t i = 0; i < kFragments; ++i)
            built.push_back(std::make_unique<bench_support::BuiltAnimation>(
                bench_support::SixtyBoneAnimationSpec(0.1f * static_cast<float>(i))));
    }
    // Held by pointer, so the vector can grow without moving an animation that is already built.
    std::vector<std::unique_ptr<bench_support::BuiltAnimation>> built;
};
// The hooks below capture nothing and reach the animations through this pointer, so it must be set
// before a GraphFixture is built.
const Animations* g_animations = nullptr;
// Only its address matters: it is passed as both the instance and the instance's object, and the
// hooks never read through it.
int g_object = 0;

struct Skeleton {
    Skeleton() {
        for (int32_t b = 0; b < kAnimBones; ++b) {
            // One chain: bone 0 has parent -1 and bone 59 has parent 58, so a parent always comes
            // before its child.
            segments[b].parent = b - 1;
            segments[b].localTranslation = qel::Vector3(0.0f, 0.0f, 1.0f, 0.0f);
        }
        model.segmentCount = kAnimBones;
        // Points into this same object, so a copied Skeleton would still refer to the original's
        // segments.
        model.segments = segments;
    }
    ModelSegment segments[kAnimBones];
    Model model;
};

// Node data lives in the engine arena, where node entries point.
template <class Data>
qel::IAnimGraphNode* MakeNode(AnimGraphPlayer* player, const char* name, const Data& data, std::vector<void*>& blocks) {
    void* copy = qel::GetDefaultAllocator()->Alloc(sizeof(Data), qel::kMemTagMisc);
    // A byte copy, so Data must be trivially copyable. The block is recorded in blocks for the
    // fixture to free once the nodes are gone.
    std::memcpy(copy, &data, sizeof(Data));
    blocks.push_back(copy);
    AnimNodeEntry entry{};
    entry.data = copy;
    return AnimNodeFactory::CreateNode(player, name, &entry);
}

struct GraphFixture {
    GraphFixture() {
        AnimInstanceHooks hooks;
        hooks.instanceObject = [](const Instance*) -> const void* { return &g_object; };
        hooks.getObjectAnim = [](const void*, uint16_t entry) -> const AnimationData* {
            // The entry number is the fragment's index, set as d.entry below; anything from 9 up
            // gets null.
            return entry < kFragments ? g_animations->built[entry]->Data() : nullptr;
        };
        ANIM_SetInstanceHooks(hooks);
        player.owner = reinterpret_cast<Instance*>(&g_object);
        player.SetUp(&skeleton.model, false, nullptr);
        AnimBlendData blendData{2, 0, 1.0f, 0};
        auto* blend = static_cast<qel::AnimBlendNode*>(MakeNode(&player, kAnimNodeBlendName, blendData, blocks));
        for (int32_t i = 0; i < kFragments; ++i) {
            AnimFragmentData d{};
            d.entry = static_cast<uint16_t>(i);
            d.rate = 1.0f;
            fragments.push_back(MakeNode(&player, kAnimNodeFragmentName, d, blocks));
            // Fragment i goes to input i, so its index is also its place in the grid that the
            // weights refer to.
            blend->GetInputSocket(static_cast<uint32_t>(i))->Connect(fragments.back()->GetOutput());
        }
        AnimSocketValue p{kAnimValueFloat, {}, nullptr};
        p.SetFloat(0, kColumn);
        blend->GetInputSocket(kFragments)->SetValue(p);
        p.SetFloat(0, kRow);
        blend->GetInputSocket(kFragments + 1)->SetValue(p);
        player.root = blend;
        player.rootPose->GetInputSocket(0)->Connect(blend->GetOutput());
        // Activated only after all nine fragments and both parameters are in place.
        blend->Activate(player.owner, 0.0f, 0);
        qel::Matrix4SetIdentity(matrices[0]);
        player.rootMatrix = &matrices[0];
        // Bone matrices start one past the identity root, so a parent index of -1 from bone 0
        // lands on matrices[0]. The array therefore has 61 entries for 60 bones.
        player.boneMatrices = &matrices[1];
        player.boneMatrixCount = kAnimBones;
    }
    ~GraphFixture() {
        // The fragments leave the blend's inputs before the player deletes it.
        for (qel::IAnimGraphNode* f : fragments) delete f;
        player.rootPose->GetInputSocket(0)->Disconnect();
        delete player.root;
        // The player is destroyed after this body runs, so it must not be left holding the deleted
        // node.
        player.root = nullptr;
        // Freed after the nodes, whose entries point into these blocks.
        for (void* b : blocks) qel::GetDefaultAllocator()->Free(b);
        ANIM_SetInstanceHooks(AnimInstanceHooks{});
    }
    Skeleton skeleton;
    AnimGraphPlayer player;
    std::vector<qel::IAnimGraphNode*> fragments;
    std::vector<void*> blocks;
    qel::Matrix4 matrices[kAnimBones + 1];
};

void Graph_Update_EvaluatePose_Blend9x60(benchmark::State& state) {
    // Declared before the fixture and so destroyed after it: the animations outlive the nodes and
    // hooks that use them.
    Animations animations;
    g_animations = &animations;
    GraphFixture f;
    for (auto _ : state) {
        f.player.Update(100.0f);
        f.player.EvaluatePose();
        benchmark::DoNotOptimize(f.matrices);
        benchmark::ClobberMemory();
    }
    // One item is a whole frame, not a bone; the baseline counts the same way.
    state.SetItemsProcessed(state.iterations());
}

void Baseline_SamplePose_WeightedFragments(benchmark::State& state) {
    Animations animations;
    // The grid's non-zero weights at the same parameters.
    const float weights[kFragments] = {0.0f, 0.375f, 0.125f, 0.0f, 0.375f, 0.125f, 0.0f, 0.0f, 0.0f};
    std::vector<std::unique_ptr<AnimProcessor>> processors;
    std::vector<AnimTrack*> tracks;
    std::vector<float> trackWeights;
    for (int32_t i = 0; i < kFragments; ++i) {
        // Leaves four tracks, for fragments 1, 2, 4 and 5, whose weights add up to 1.
        if (weights[i] == 0.0f) continue;
        // Each fragment gets a processor of its own and uses its track 0. The processors are held
        // by pointer, so the track pointers stay valid as the vector grows.
        processors.push_back(std::make_unique<AnimProcessor>());
        AnimTrack* t = processors.back()->GetTrack(0);
        t->SetAnimation(animations.built[static_cast<size_t>(i)]->Data(), 0, 0.0f, nullptr, AnimEventList{});
        t->boneCount = kAnimBones;
        t->flags |= kAnimTrackLoop;
        tracks.push_back(t);
        trackWeights.push_back(weights[i]);
    }
    Skeleton skeleton;
    std::vector<AnimLocalPose> pose(kPoseBufferBones);
    float time = 0.0f;
    const float duration = animations.built[0]->Data()->Duration();
    for (auto _ : state) {
        time += 100.0f;
        if (time >= duration) time = 0.0f;
        int32_t key;
        float fraction;
        // Animation 0 gives the key and fraction for all four tracks, which relies on the
        // animations sharing the same key times.
        AnimKeyAtTime(animations.built[0]->Data(), time, key, fraction);
        for (size_t i = 0; i < tracks.size(); ++i)
            tracks[i]->SamplePose(pose.data(), &skeleton.model, key, fraction, trackWeights[i], 0.0f, i == 0, false,
                                  false, nullptr, false);
        benchmark::DoNotOptimize(pose.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(Graph_Update_EvaluatePose_Blend9x60);
BENCHMARK(Baseline_SamplePose_WeightedFragments);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(
        argc, argv,
        {{"Graph_Update_EvaluatePose_Blend9x60", "Baseline_SamplePose_WeightedFragments",
          "graph update + pose throughput / weighted SamplePose of the same fragments", "at least 0.5"}});
}
