// Graph sockets and the pose: request routing, connection order, value
// pushing, the pose operations and the pose node.
#include "anim/anim_graph_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "anim/anim_graph_data.h"
#include "anim/anim_graph_player.h"
#include "anim/anim_pose.h"
#include "anim/animation_data.h"
#include "core/math/quat.h"
#include "render/backend/model.h"

namespace {

using qel::AnimInputSocket;
using qel::AnimOutputSocket;
using qel::AnimPipelineNode;

// A node that answers with a fixed remaining time and records what reached it.
class Probe : public AnimPipelineNode {
public:
    // The order of the two calls fixes the indices: output 0 carries a pose, output 1 a float.
    // Tests connect to output 1 when they need to tell a forwarded index from a plain 0.
    explicit Probe(float remaining = 5.0f) : AnimPipelineNode(nullptr), remainingTime(remaining) {
        AddOutputSocket(new AnimOutputSocket(this, kAnimValuePose));
        AddOutputSocket(new AnimOutputSocket(this, kAnimValueFloat));
    }
    float GetRemainingTime(const AnimTimeQuery& q) override {
        lastOutput = q.outputIndex;
        return remainingTime;
    }
    void Update(const AnimUpdateContext& c) override {
        ++updates;
        lastOutput = c.outputIndex;
    }
    void Evaluate(const AnimEvalContext& c) override {
        ++evaluations;
        lastOutput = c.outputIndex;
        // Some tests evaluate with a default context, and the pose node test passes a real pose.
        // The guard serves both; the counters above it move either way.
        if (c.pose != nullptr && c.pose->bones != nullptr) {
            // Written as plain values that ignore c.weight. Whatever scaling a test then sees in
            // its target was therefore applied by the node between the probe and the target.
            c.pose->bones[0].translation = qel::Vector3(1.0f, 2.0f, 3.0f);
            c.pose->rootTranslation = qel::Vector3(0.5f, 0.0f, 0.0f);
            c.pose->written = 1;
        }
    }
    // The cast to signed lets activatedVia start at -1, meaning not activated, which no output
    // index can equal.
    void Activate(Instance*, float, uint32_t index) override { activatedVia = static_cast<int32_t>(index); }

    float remainingTime;
    int32_t updates = 0, evaluations = 0, activatedVia = -1;
    // 99 is no index of this two-output node, so a match with 0 or 1 shows that a request really
    // arrived.
    uint32_t lastOutput = 99;
};

// Overrides nothing, so calls on a Sink exercise the base class's own handling of its inputs. It
// has float inputs and no output.
class Sink : public AnimPipelineNode {
public:
    explicit Sink(int32_t inputCount) : AnimPipelineNode(nullptr) {
        for (int32_t i = 0; i < inputCount; ++i) AddInputSocket(new AnimInputSocket(this, kAnimValueFloat));
    }
};

// Copies the connection list into a vector so that a comparison checks order as well as
// membership.
std::vector<AnimInputSocket*> List(const AnimOutputSocket* o) { return {o->connections.begin(), o->connections.end()}; }

}  // namespace

TEST(AnimSockets, UnconnectedInputsAnswerNoneAndIgnoreRequests) {
    Sink sink(1);
    AnimInputSocket* in = sink.GetInputSocket(0);
    EXPECT_FALSE(in->IsConnected());
    EXPECT_EQ(in->GetRemainingTime({}), kAnimNoTime);
    // Both start at 0, unlike the expected kAnimNoTime, so the checks prove that the socket wrote
    // them. The node call further down starts from 1 for the same reason, since there the expected
    // answer is 0.
    float t = 0, d = 0;
    in->GetPlayTime({}, &t, &d);
    EXPECT_EQ(t, kAnimNoTime);
    EXPECT_EQ(d, kAnimNoTime);
    in->Update({});
    in->Evaluate({});
    EXPECT_EQ(in->value.type, kAnimValueFloat) << "an input's value starts with the socket's type";
    Sink none(0);
    EXPECT_EQ(none.GetRemainingTime({}), kAnimNoTime) << "a node without inputs has no remaining time";
    float nt = 1, nd = 1;
    none.GetPlayTime({}, &nt, &nd);
    EXPECT_EQ(nt, 0.0f);
    EXPECT_EQ(nd, 0.0f);
}

TEST(AnimSockets, RequestsReachTheUpstreamNodeWithTheOutputIndex) {
    Probe up(7.0f);
    Sink down(2);
    // Input 1 stays unconnected on purpose: its kAnimNoTime answer must not win the minimum
    // against 7.
    down.GetInputSocket(0)->Connect(up.GetOutputSocket(1));
    EXPECT_EQ(down.GetRemainingTime({}), 7.0f) << "least over the inputs; the other is unconnected";
    EXPECT_EQ(up.lastOutput, 1u);
    down.Update({});
    EXPECT_EQ(up.updates, 1);
    down.Evaluate({});
    EXPECT_EQ(up.evaluations, 1);
    EXPECT_EQ(up.lastOutput, 1u);
    // The caller passes index 0, but the probe must see 1: each hop replaces the index with that
    // of the output its input is connected to.
    down.Activate(nullptr, 0.0f, 0);
    EXPECT_EQ(up.activatedVia, 1) << "activation names the connected output";
    EXPECT_EQ(up.GetOutput(), up.GetOutputSocket(0));
    EXPECT_EQ(up.GetOutputSocket(1)->index, 1);
}

TEST(AnimSockets, ReconnectingKeepsTheOtherConnectionsInOrder) {
    Probe a, b;
    Sink s(3);
    AnimOutputSocket* out = a.GetOutputSocket(0);
    for (int32_t i = 0; i < 3; ++i) s.GetInputSocket(i)->Connect(out);
    // A connect that removed the input and appended it again would leave the order 1, 2, 0. The
    // list must still read 0, 1, 2.
    s.GetInputSocket(0)->Connect(out);
    EXPECT_EQ(List(out), (std::vector<AnimInputSocket*>{s.GetInputSocket(0), s.GetInputSocket(1), s.GetInputSocket(2)}))
        << "connecting to the same output changes nothing";
    // Connecting to another output also has to take the input off its old output's list, or output
    // a would go on pushing values to an input that now belongs to b.
    s.GetInputSocket(1)->Connect(b.GetOutputSocket(0));
    EXPECT_EQ(List(out), (std::vector<AnimInputSocket*>{s.GetInputSocket(0), s.GetInputSocket(2)}));
    EXPECT_EQ(List(b.GetOutputSocket(0)), (std::vector<AnimInputSocket*>{s.GetInputSocket(1)}));
    s.GetInputSocket(0)->Disconnect();
    EXPECT_EQ(List(out), (std::vector<AnimInputSocket*>{s.GetInputSocket(2)}));
    EXPECT_EQ(s.GetInputSocket(0)->connection, nullptr);
}

TEST(AnimSockets, ValuesReachEveryConnectedInput) {
    Probe up;
    AnimSocketValue v;
    v.type = kAnimValueFloat;
    v.SetFloat(0, 0.25f);
    // The value is pushed to whatever is connected at the time of the call, so this one reaches no
    // input; it checks that an empty list is handled.
    up.GetOutputSocket(1)->SetValue(v);   // no connections: nothing happens
    Sink s(2);
    s.GetInputSocket(0)->Connect(up.GetOutputSocket(1));
    s.GetInputSocket(1)->Connect(up.GetOutputSocket(1));
    up.GetOutputSocket(1)->SetValue(v);
    EXPECT_EQ(s.GetInputSocket(0)->value.Float(), 0.25f);
    EXPECT_EQ(s.GetInputSocket(1)->value.Float(), 0.25f);
}

// Covers both orders of destruction. First the input side dies and must leave the output's list;
// then the output side dies and must clear the pointer held by the input.
TEST(AnimSockets, DestroyingANodeLeavesNoDanglingConnection) {
    Probe up;
    {
        Sink s(1);
        s.GetInputSocket(0)->Connect(up.GetOutputSocket(0));
    }
    EXPECT_FALSE(up.GetOutputSocket(0)->IsConnected());
    Sink s(1);
    {
        // Declared in an inner scope so that the probe goes first while the sink lives on. Without
        // the cleanup, the sink's input would still point at a destroyed socket.
        Probe gone;
        s.GetInputSocket(0)->Connect(gone.GetOutputSocket(0));
    }
    EXPECT_FALSE(s.GetInputSocket(0)->IsConnected());
}

TEST(AnimSockets, AnUnconnectedGraphInputReadsItsPort) {
    AnimGraphPlayer player;
    player.variables[3].value.SetFloat(0, 4.5f);
    // Zero initialisation leaves ports[0].variable at 0, which selects the constant. The array is
    // declared before the node that is given its addresses, so it is destroyed after it.
    AnimPortDesc ports[2] = {};
    ports[0].valueType = kAnimValueFloat;
    float c = 0.75f;
    // The constant is stored as raw words, so the float goes in by its bits; a plain assignment
    // would convert the number instead.
    std::memcpy(&ports[0].constant[0], &c, 4);
    ports[1].valueType = kAnimValueFloat;
    ports[1].variable = 3;
    AnimPipelineNode face(&player);
    face.AddInputSocket(new qel::AnimPipelineInputSocket(&face, kAnimValueFloat, &ports[0]));
    face.AddInputSocket(new qel::AnimPipelineInputSocket(&face, kAnimValueFloat, &ports[1]));
    // The inputs have no connection, so it is the update that fills their values from the ports.
    face.Update({});
    EXPECT_EQ(face.GetInputSocket(0)->value.Float(), 0.75f) << "variable 0 means the constant";
    EXPECT_EQ(face.GetInputSocket(1)->value.Float(), 4.5f);
    // A getter computes the variable on every read.
    player.variables[3].mode = 1;
    // Gets the variable's index and the user value, here 3 + 10 = 13. The 4.5 stored earlier is
    // still in the variable, so reading 13 shows that the getter took precedence.
    player.variables[3].getter = [](AnimSocketValue* out, const uint32_t* index, uintptr_t user, Instance*) {
        out->type = kAnimValueFloat;
        out->SetFloat(0, static_cast<float>(*index) + static_cast<float>(user));
        return static_cast<const AnimSocketValue*>(out);
    };
    player.variables[3].getterUser = 10;
    face.Update({});
    EXPECT_EQ(face.GetInputSocket(1)->value.Float(), 13.0f);
}

// ---- Pose ----

namespace {

// Two reset poses and a model for the pose operations. The model has 4 bones by default, fewer
// than the pose arrays hold, so tests can check that bones past the model are left alone. The pair
// allocates both bone arrays and frees them itself.
struct PosePair {
    AnimPose a, b;
    Model model;
    PosePair(int32_t bones = 4) {
        a.AllocateBones();
        b.AllocateBones();
        a.Reset(1.0f);
        b.Reset(1.0f);
        model.segmentCount = bones;
    }
    ~PosePair() {
        a.FreeBones();
        b.FreeBones();
    }
};

// Gives rotation.x a different value per bone, base + i, so that a bone that moved can be
// recognised. Base 2 gives bone 1 a rotation.x of 3. It fills the whole array, past the model's
// bones, and marks the pose written.
void Fill(AnimPose& p, float base) {
    for (int32_t i = 0; i < kAnimPoseBones; ++i) {
        p.bones[i].rotation = qel::Vector3(base + i, base, -base, 0.0f);
        p.bones[i].scale = qel::Vector3(base, base, base, 0.0f);
        p.bones[i].translation = qel::Vector3(base, 2 * base, 3 * base, 0.0f);
    }
    p.rootTranslation = qel::Vector3(base, 0.0f, 0.0f);
    p.written = 1;
}

}  // namespace

// Bone 1 holds rotation.x 2 in the destination and 3 in the source, which weight 0.5 turns into
// 1.5. Source scale and translation.x of 2 become 1, so adding gives 2, subtracting gives 0 and
// setting gives 1.
TEST(AnimPoseOps, BlendModes) {
    struct Case {
        const char* label;
        uint32_t mode;
        bool destWritten;
        float rotX, scale, transX, rootX;   // bone 1 and the root after blending source 2 at 0.5 into dest 1
    } cases[] = {
        {"unwritten dest with mode 3 stores", kAnimBlendAdd, false, 1.5f, 1.0f, 1.0f, 1.0f},
        {"mode 0 sets", kAnimBlendSet, true, 1.5f, 1.0f, 1.0f, 1.0f},
        {"mode 1 adds, scale kept", kAnimBlendAddNoScale, true, 2.0f + 1.5f, 1.0f, 2.0f, 2.0f},
        {"mode 2 subtracts, scale kept", kAnimBlendSubtract, true, 2.0f - 1.5f, 1.0f, 0.0f, 0.0f},
        {"mode 3 adds scale", kAnimBlendAdd, true, 2.0f + 1.5f, 2.0f, 2.0f, 2.0f},
    };
    for (const Case& c : cases) {
        PosePair p;
        Fill(p.a, 1.0f);
        Fill(p.b, 2.0f);
        // Fill has just set the flag, so it is put back here. With it clear, the old contents
        // count as garbage and even an adding mode has to store: 1.5 rather than 3.5.
        p.a.written = c.destWritten ? 1 : 0;
        p.a.Blend(p.b, &p.model, c.mode, nullptr, 0.5f);
        EXPECT_EQ(p.a.written, 1) << c.label;
        EXPECT_FLOAT_EQ(p.a.bones[1].rotation.x, c.rotX) << c.label;
        EXPECT_FLOAT_EQ(p.a.bones[1].scale.x, c.scale) << c.label;
        EXPECT_FLOAT_EQ(p.a.bones[1].translation.x, c.transX) << c.label;
        EXPECT_FLOAT_EQ(p.a.rootTranslation.x, c.rootX) << c.label;
        // The model ends at bone 3, so bone 4 keeps the 1 + 4 that Fill gave it.
        EXPECT_FLOAT_EQ(p.a.bones[4].rotation.x, 5.0f) << c.label << ": bones past the model stay";
    }
}

TEST(AnimPoseOps, RangesAreSwitchesAndStopAtTheBoneCount) {
    PosePair p;
    Fill(p.a, 1.0f);
    Fill(p.b, 2.0f);
    // An entry holds a weight, a first and a last bone, and the list ends at kAnimBoneRangeEnd.
    // The last bone of 100 has to be cut to 3, the end of the 4-bone model.
    const AnimBoneRange ranges[] = {{0.0f, 0, 0}, {0.5f, 2, 100}, {0.0f, kAnimBoneRangeEnd, 0}};
    p.a.Blend(p.b, &p.model, kAnimBlendSet, ranges, 1.0f);
    EXPECT_FLOAT_EQ(p.a.bones[0].translation.x, 1.0f) << "weight 0 skips the range";
    EXPECT_FLOAT_EQ(p.a.bones[1].translation.x, 1.0f);
    // Scaling by the range's 0.5 would give 1, the same as an untouched bone. The 2 shows that the
    // range weight is tested against zero but not multiplied in.
    EXPECT_FLOAT_EQ(p.a.bones[2].translation.x, 2.0f) << "a range of weight 0.5 applies at the full weight";
    EXPECT_FLOAT_EQ(p.a.bones[3].translation.x, 2.0f);
    EXPECT_FLOAT_EQ(p.a.bones[4].translation.x, 1.0f);
    EXPECT_FLOAT_EQ(p.a.rootTranslation.x, 1.0f) << "bone 0 untouched: the root stays";

    PosePair q;
    Fill(q.b, 2.0f);
    // The first range starts at 4, just past the last bone. The valid range behind it is then not
    // reached, so ranges have to be listed in rising order.
    const AnimBoneRange past[] = {{1.0f, 4, 9}, {1.0f, 0, 3}, {0.0f, kAnimBoneRangeEnd, 0}};
    q.a.Blend(q.b, &q.model, kAnimBlendSet, past, 1.0f);
    EXPECT_EQ(q.a.written, 1) << "a range past the bone count still sets written";
    EXPECT_FLOAT_EQ(q.a.bones[0].translation.x, 0.0f) << "and stops the walk";
}

TEST(AnimPoseOps, MirrorTwiceRestoresAndSwapsPairs) {
    PosePair p(8);
    Fill(p.a, 1.0f);
    const ModelMirrorEntry table[] = {{1, 3, 2}, {5, 7, 4}, {0, 0, 0}};
    p.model.mirrorTable = table;
    // Keeps the unmirrored pose for the comparison at the end.
    p.b.CopyFrom(p.a);
    p.a.Mirror(&p.model);
    // Fill gave bone 3 a rotation.x of 1 + 3 = 4. The pair trades places, while y of the rotation
    // and x of the translation also change sign.
    EXPECT_FLOAT_EQ(p.a.bones[1].rotation.x, 4.0f) << "bone 3's rotation moved to bone 1";
    EXPECT_FLOAT_EQ(p.a.bones[1].rotation.y, -1.0f);
    EXPECT_FLOAT_EQ(p.a.bones[0].translation.x, -1.0f);
    EXPECT_FLOAT_EQ(p.a.bones[5].rotation.x, 8.0f) << "bone 7 moved to bone 5";
    EXPECT_FLOAT_EQ(p.a.bones[6].rotation.x, 7.0f) << "only the bones inside the model are exchanged";
    p.a.Mirror(&p.model);
    // A bytewise comparison can hold because exchanging values and flipping signs loses no
    // precision.
    EXPECT_EQ(std::memcmp(p.a.bones, p.b.bones, kAnimPoseBytes), 0);
}

TEST(AnimPoseOps, RotationVectorsOfQuaternions) {
    qel::Vector3 v;
    // The identity has no axis. Normalising one from it would divide 0 by 0, so the result must be
    // a clean zero vector.
    qel::QuatToRotationVector(v, qel::Quat(0, 0, 0, 1));
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
    // 90 degrees about z with a negative w: the same rotation.
    const float h = std::sqrt(0.5f);
    qel::QuatToRotationVector(v, qel::Quat(0, 0, -h, -h));
    qel::Quat back;
    qel::QuatFromRotationVector(back, v);
    EXPECT_NEAR(std::fabs(back.z), h, 1e-5f);
    // A quaternion and its negation are the same rotation, so single signs may differ. The product
    // z * w is 0.5 for both, and would be -0.5 for the opposite turn.
    EXPECT_NEAR(back.z * back.w, 0.5f, 1e-5f) << "same rotation";
}

TEST(AnimPoseNodeTest, CapturesPassesThroughAndFreezesWhenDisconnected) {
    AnimGraphPlayer player;
    qel::AnimPoseNode* node = CreateAnimPoseNode(&player, true);
    node->pose.AllocateBones();
    node->pose.Reset(1.0f);
    Probe up;
    // The probe feeds the node's input, and the reader below listens on its output to see when the
    // captured pose is published.
    node->GetInputSocket(0)->Connect(up.GetOutputSocket(0));
    Sink reader(1);
    reader.GetInputSocket(0)->Connect(node->GetOutputSocket(0));
    PosePair target;
    AnimEvalContext c;
    c.model = &target.model;
    c.pose = &target.a;
    // Just under the 1e-5 threshold, so neither the probe nor the reader may notice the call.
    c.weight = 0.000009f;
    node->Evaluate(c);
    EXPECT_EQ(up.evaluations, 0) << "a weight below 1e-5 does nothing";
    EXPECT_EQ(reader.GetInputSocket(0)->value.pose, nullptr);
    c.weight = 0.5f;
    node->Evaluate(c);
    EXPECT_EQ(up.evaluations, 1);
    EXPECT_EQ(reader.GetInputSocket(0)->value.pose, &node->pose) << "the captured pose is published";
    // The probe writes 1 into the node's own pose, which is then added to the target at 0.5. The
    // root goes the same way: 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(target.a.bones[0].translation.x, 0.5f) << "captured at 1, added at the context weight";
    EXPECT_FLOAT_EQ(target.a.rootTranslation.x, 0.25f);
    node->GetInputSocket(0)->Disconnect();
    // Clears the earlier result, so what appears in the target next can come only from the
    // replayed capture.
    target.a.Reset(1.0f);
    c.weight = 1.0f;
    node->Evaluate(c);
    EXPECT_FLOAT_EQ(target.a.bones[0].translation.x, 1.0f) << "the last capture replays";
    EXPECT_FLOAT_EQ(target.a.rootTranslation.x, 0.0f) << "without root motion";
    // The test allocated these bones, so it frees them while the node that holds the pose still
    // exists.
    node->pose.FreeBones();
    delete node;
}
