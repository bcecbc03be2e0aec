// The graph player: updates split where the graph next changes, the pose
// evaluated with its root motion baked into bone 0, and bone matrices built
// parents first.
#include "anim/anim_graph_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "anim/anim_pose.h"
#include "core/math/matrix.h"
#include "render/backend/model.h"

namespace {

// A root whose remaining times are scripted: each Update takes the next one
// (the last repeats); it records its steps and poses bones as it is told.
class ScriptedRoot : public qel::AnimPipelineNode {
public:
    // The pose output lets a test connect this node to the player's rootPose; Update works without
    // that link.
    explicit ScriptedRoot(AnimGraphPlayer* p) : AnimPipelineNode(p) {
        AddOutputSocket(new qel::AnimOutputSocket(this, kAnimValuePose));
    }
    // Asking does not advance the script, only Update moves next. With {30, 50, 1000} the answer
    // stays 30 until one Update has run, then becomes 50, and stays 1000 from the third pass on.
    float GetRemainingTime(const AnimTimeQuery&) override {
        return remaining.empty() ? kAnimNoTime : remaining[next < remaining.size() ? next : remaining.size() - 1];
    }
    void Update(const AnimUpdateContext& c) override {
        steps.push_back(c.timeStep);
        ++next;
    }
    void Evaluate(const AnimEvalContext& c) override {
        if (c.pose == nullptr || c.pose->bones == nullptr) return;
        c.pose->bones[1].translation = qel::Vector3(0.0f, 0.0f, 40.0f, 0.0f);
        // Root motion travels apart from the bones, so bone 0 moves only if the player bakes these
        // two values in. The rotation is 0.5 radians about z.
        c.pose->rootTranslation = qel::Vector3(2.0f, 0.0f, 0.0f, 0.0f);
        c.pose->rootRotation = qel::Vector3(0.0f, 0.0f, 0.5f, 0.0f);
        c.pose->written = 1;
    }
    std::vector<float> remaining;
    size_t next = 0;
    std::vector<float> steps;
};

ScriptedRoot* Root(AnimGraphPlayer& player) {
    auto* root = new ScriptedRoot(&player);
    player.root = root;   // the player owns it
    return root;
}

TEST(AnimGraphPlayer, AnUpdateIsSplitAtEachChangeAndAtMostNineTimes) {
    // In the third case a step of 100 runs 30, leaving 70, then 50, leaving 20, and the last 20
    // fits below 1000. In the fourth each pass advances by 0, so only the cap of nine ends the
    // loop and graphTime stays 0.
    struct Case {
        const char* label;
        std::vector<float> remaining;
        float step;
        std::vector<float> steps;
        float graphTime;
    } cases[] = {
        {"below the remaining time", {500.0f}, 100.0f, {100.0f}, 100.0f},
        {"exactly the remaining time", {100.0f}, 100.0f, {100.0f}, 100.0f},
        {"two ends crossed", {30.0f, 50.0f, 1000.0f}, 100.0f, {30.0f, 50.0f, 20.0f}, 100.0f},
        {"nothing remaining", {0.0f}, 100.0f, std::vector<float>(9, 0.0f), 0.0f},
    };
    for (const Case& c : cases) {
        AnimGraphPlayer player;
        ScriptedRoot* root = Root(player);
        root->remaining = c.remaining;
        player.Update(c.step);
        EXPECT_EQ(root->steps, c.steps) << c.label;
        EXPECT_FLOAT_EQ(player.graphTime, c.graphTime) << c.label << ": the step past nine passes is lost";
    }
    AnimGraphPlayer empty;
    empty.Update(100.0f);
    EXPECT_EQ(empty.graphTime, 0.0f) << "no root graph: nothing happens";
}

// The model points into this same object's segments array, so a copy would still refer to the
// original. The third segment counts only when 3 is passed.
struct TwoBones {
    ModelSegment segments[3];
    Model model;
    qel::Matrix4 matrices[4];   // [0] is the root slot
    explicit TwoBones(int32_t count = 2) {
        segments[0].parent = -1;
        segments[1].parent = 0;
        segments[2].parent = 2;   // its own parent: hung from the root
        model.segmentCount = count;
        model.segments = segments;
        qel::Matrix4SetIdentity(matrices[0]);
        matrices[0].m[3][0] = -80.0f;
    }
};

TEST(AnimGraphPlayer, ThePoseBakesRootMotionIntoBoneZeroAndTheRootSlot) {
    for (const bool bake : {true, false}) {
        TwoBones bones(3);
        AnimGraphPlayer player;
        ASSERT_TRUE(player.SetUp(&bones.model, false, nullptr));
        ScriptedRoot* root = Root(player);
        player.rootPose->GetInputSocket(0)->Connect(root->GetOutput());
        player.bakeRootMotion = bake ? 1 : 0;
        player.rootMotionScale = 0.5f;
        // Bone n lands in matrices[n + 1]. Slot 0 is the incoming root matrix and is later
        // overwritten with bone 0, so each pass needs a fresh TwoBones.
        player.boneMatrices = &bones.matrices[1];
        player.boneMatrixCount = 3;
        player.rootMatrix = &bones.matrices[0];
        EXPECT_EQ(player.EvaluatePose(), bake) << "a baked root rotation is reported";
        const qel::Matrix4& b0 = bones.matrices[1];
        const qel::Matrix4& b1 = bones.matrices[2];
        if (bake) {
            // 2 * 0.5 added to the root's -80 gives -79. The scale touches translation only: the
            // next line expects cos(0.5), not cos(0.25).
            EXPECT_FLOAT_EQ(b0.m[3][0], -80.0f + 1.0f) << "root translation x scale";
            EXPECT_NEAR(b0.m[0][0], std::cos(0.5f), 1e-5f);
        } else {
            EXPECT_FLOAT_EQ(b0.m[3][0], -80.0f) << "bone 0 zero whatever the graph did";
            EXPECT_FLOAT_EQ(b0.m[0][0], 1.0f);
        }
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_EQ(bones.matrices[0].m[r][c], b0.m[r][c]) << "bone 0 into the root slot";
        // A turn about z leaves bone 1's offset along z alone, so 40 and the parent's x hold in
        // both passes.
        EXPECT_FLOAT_EQ(b1.m[3][2], 40.0f) << "bone 1 from bone 0";
        EXPECT_FLOAT_EQ(b1.m[3][0], b0.m[3][0]);
        // With baking on, bone 0 and the root slot both end at -79, so -80 here shows that this
        // bone was built on the root matrix as it came in.
        EXPECT_FLOAT_EQ(bones.matrices[3].m[3][0], -80.0f) << "a bad parent hangs the bone from the root";
        EXPECT_EQ(player.rootPose->pose.bones, nullptr) << "no bone buffer between evaluations";
    }
}

TEST(AnimGraphPlayer, WithoutAGraphTheResetPoseIsWrittenAndOnlyAsManyMatricesAsThereAre) {
    TwoBones bones;
    bones.matrices[2].m[3][1] = 123.0f;   // past the count given: untouched
    AnimGraphPlayer player;
    ASSERT_TRUE(player.SetUp(&bones.model, false, nullptr));
    player.boneMatrices = &bones.matrices[1];
    // The model has two bones but room for one matrix is given, so bone 1's slot must keep its
    // marker value.
    player.boneMatrixCount = 1;
    player.rootMatrix = &bones.matrices[0];
    EXPECT_FALSE(player.EvaluatePose());
    EXPECT_FLOAT_EQ(bones.matrices[1].m[3][0], -80.0f);
    EXPECT_EQ(bones.matrices[2].m[3][1], 123.0f);

    Model huge;
    huge.segmentCount = kAnimPoseBones + 1;
    AnimGraphPlayer refused;
    EXPECT_FALSE(refused.SetUp(&huge, false, nullptr)) << "more bones than a pose holds";
}

}  // namespace
