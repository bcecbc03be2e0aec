// The graph's leaf and layer nodes: fragments playing an animation of the
// owner object's list (time, loops, ends, events, root motion, sampling),
// blends and their weights and common phase, and the overlay, mirror,
// modifier, bone-set, sync, hosted and face nodes.
#include "anim/anim_graph_nodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "anim/anim_component.h"
#include "anim/anim_graph_data.h"
#include "anim/anim_graph_player.h"
#include "anim/anim_node_factory.h"
#include "anim/anim_pose.h"
#include "anim/animation_data.h"
#include "core/memory/allocator.h"
#include "datagen/animation_writer.h"
#include "built_animation.h"
#include "render/backend/model.h"

using datagen::AnimChannelSpec;
using datagen::AnimationSpec;

namespace {


// `keys` keys of 100 over two bones: bone 0 moves along x by 10 a key and
// turns about z by 0.05 a key; bone 1 turns about z by 0.1 a key.
AnimationSpec Clip(uint16_t keys) {
    // Key k is reached at time 100 * (k + 1), and the clip lasts 100 * keys. With 10 keys, time
    // 200 is key 1 (x 10), time 400 is key 3 (x 30), and the end is at 1000.
    AnimationSpec spec;
    spec.keyCount = keys;
    spec.frameTime = 100;
    spec.bones.resize(2);
    AnimChannelSpec x{kAnimChannelPerKey, {}, {}}, z0{kAnimChannelPerKey, {}, {}}, z1{kAnimChannelPerKey, {}, {}};
    for (int i = 0; i < keys; ++i) {
        x.values.push_back(10.0f * i);
        z0.values.push_back(0.05f * i);
        z1.values.push_back(0.1f * i);
    }
    // As filled here, channel 2 is the turn about z and channel 6 the movement along x.
    spec.bones[0].channels[2] = z0;
    spec.bones[0].channels[6] = x;
    spec.bones[1].channels[2] = z1;
    // The total movement from the first key to the last: 90 for 10 keys, 0 for a single key. Tests
    // of target scaling divide by it.
    spec.rootTranslation[0] = 10.0f * (keys - 1);
    return spec;
}

// An event list: the id word, then records {header, frame, id byte} of 8
// bytes (plus `words` data words), then the end mark.
struct EventRecord {
    uint16_t header;
    int16_t frame;
    uint8_t id;
    // Number of 4-byte data words that follow the record. It has to fit the four header bits above
    // bit 11, so 15 is the most.
    uint32_t words = 0;
};
std::vector<uint8_t> EventBytes(const std::vector<EventRecord>& records, bool endMark = true) {
    std::vector<uint8_t> out = {0x78, 0x56, 0x34, 0x12};
    for (const EventRecord& r : records) {
        // Packs the word count into the top four bits of the header, which is how a reader knows
        // how far to skip. The bytes are then written low byte first, whatever the host's order.
        const uint16_t header = static_cast<uint16_t>(r.header | r.words << 12);
        const uint8_t rec[8] = {static_cast<uint8_t>(header), static_cast<uint8_t>(header >> 8),
                                static_cast<uint8_t>(r.frame), static_cast<uint8_t>(r.frame >> 8), r.id, 0, 0, 0};
        out.insert(out.end(), rec, rec + 8);
        for (uint32_t w = 0; w < r.words; ++w) out.insert(out.end(), {0xAA, 0xBB, 0xCC, static_cast<uint8_t>(w)});
    }
    // The mark stands where the next header would be. A list built without it can be ended only by
    // its end pointer.
    if (endMark) out.insert(out.end(), {0xFF, 0xFF});
    return out;
}

// One report as the callback saw it. For an animation event, argument is the address of a report
// structure, so packed is copied out during the callback and tests need not follow the address
// later.
struct Event {
    uint32_t kind;
    uintptr_t argument;
    uint32_t packed;   // kind 4
};

// The owner object's animation list and the player's reports, reached by
// the hooks the test installs.
struct Fixture;
// The hooks are lambdas without captures, so they find the running test through this pointer. That
// works because one fixture exists at a time.
Fixture* g_fixture = nullptr;
// Its address stands in for both the instance and the object. The hooks ignore the instance they
// are given, so nothing here reads through the cast pointer.
int g_object = 0;

// Builds a player, a three-bone model and a pose, and redirects the instance hooks to its own
// lists. It owns the nodes and their data blocks, and records what the player reports in order.
struct Fixture : ::testing::Test {
    Fixture() {
        // Taken before the test's hooks are installed, so that the destructor can put them back;
        // the hooks are shared by the whole process and would otherwise leak into later tests.
        saved = ANIM_GetInstanceHooks();
        g_fixture = this;
        AnimInstanceHooks hooks;
        hooks.instanceObject = [](const Instance*) -> const void* { return &g_object; };
        // The entry number is an index into anims. Numbers past the end give null, so a fragment
        // can be made without an animation.
        hooks.getObjectAnim = [](const void*, uint16_t entry) -> const AnimationData* {
            return entry < g_fixture->anims.size() ? g_fixture->anims[entry]->Data() : nullptr;
        };
        hooks.getObjectAnimEvents = [](const void*, uint16_t entry) -> AnimEventList {
            if (entry >= g_fixture->events.size() || g_fixture->events[entry].empty()) return {};
            const std::vector<uint8_t>& e = g_fixture->events[entry];
            return {e.data(), e.data() + e.size()};
        };
        hooks.getObjectRangeList = [](const Instance*, int32_t index) -> const AnimBoneRange* {
            // Set 0 is the one set that can exist. Other indices give null, which the overlay test
            // uses as a set outside the table.
            return index == 0 ? g_fixture->upperBody : nullptr;
        };
        ANIM_SetInstanceHooks(hooks);
        player.owner = reinterpret_cast<Instance*>(&g_object);
        player.eventCallback = [](AnimGraphPlayer*, Instance*, uint32_t kind, uintptr_t argument, uintptr_t) -> uintptr_t {
            Event e{kind, argument, 0};
            if (kind == kAnimEventAnimation) e.packed = reinterpret_cast<const AnimEventReport*>(argument)->packed;
            g_fixture->reported.push_back(e);
            // The return value matters for a hosted-node request alone, where it is the node to
            // host; null means that there is none yet.
            return kind == kAnimEventHostedNode ? reinterpret_cast<uintptr_t>(g_fixture->hostedAnswer) : 0;
        };
        // Three bones in a chain, one more than Clip animates. Bone 2 therefore shows what
        // sampling does past the animation's last bone.
        segments[0].parent = -1;
        segments[1].parent = 0;
        segments[1].localTranslation = qel::Vector3(0.0f, 0.0f, 40.0f, 0.0f);
        segments[2].parent = 1;
        segments[2].localTranslation = qel::Vector3(5.0f, 0.0f, 0.0f, 0.0f);
        model.segmentCount = 3;
        model.segments = segments;
        pose.AllocateBones();
        pose.Reset(1.0f);
    }
    ~Fixture() override {
        // The nodes go first, while the data blocks their entries point into, the hooks and
        // g_fixture are all still in place.
        nodes.clear();
        for (void* b : blocks) qel::GetDefaultAllocator()->Free(b);
        pose.FreeBones();
        ANIM_SetInstanceHooks(saved);
        g_fixture = nullptr;
    }

    // Grows anims and events together so that one index serves both hooks. Without event bytes,
    // the hook returns an empty list for that entry.
    int32_t AddAnim(uint16_t keys, std::vector<uint8_t> eventBytes = {}) {
        anims.push_back(std::make_unique<BuiltAnimation>(Clip(keys)));
        events.push_back(std::move(eventBytes));
        return static_cast<int32_t>(anims.size()) - 1;
    }
    // A node made by the factory (which adds its sockets) from a copy of
    // `data` in the engine arena, where node entries point.
    template <class Data>
    qel::IAnimGraphNode* Node(const char* name, const Data* data) {
        AnimNodeEntry entry{};
        if (data != nullptr) {
            void* copy = qel::GetDefaultAllocator()->Alloc(sizeof(Data), qel::kMemTagMisc);
            // A bytewise copy, so Data has to be a plain structure. The block is released with the
            // fixture, after the node that uses it. With null data, the entry's pointer stays
            // null.
            std::memcpy(copy, data, sizeof(Data));
            blocks.push_back(copy);
            entry.data = copy;
        }
        return Own(AnimNodeFactory::CreateNode(&player, name, &entry));
    }
    qel::AnimFragmentNode* Fragment(uint16_t entry, float rate = 1.0f, bool once = false) {
        AnimFragmentData d{};
        d.entry = entry;
        d.rate = rate;
        d.playOnce = once ? 1 : 0;
        // The cast is unchecked: it relies on the factory making an AnimFragmentNode for this
        // name.
        return static_cast<qel::AnimFragmentNode*>(Node(kAnimNodeFragmentName, &d));
    }
    template <class T>
    T* Own(T* node) {
        nodes.emplace_back(node);
        return node;
    }
    // Reduces the reports to their kinds, so a test can check their number and order in one
    // comparison.
    std::vector<uint32_t> Kinds() const {
        std::vector<uint32_t> k;
        for (const Event& e : reported) k.push_back(e.kind);
        return k;
    }
    // Evaluations share the fixture's one pose, so a second one adds to the first until the test
    // calls pose.Reset.
    AnimEvalContext Eval(float weight = 1.0f) {
        AnimEvalContext c;
        c.owner = player.owner;
        c.model = &model;
        c.weight = weight;
        c.pose = &pose;
        return c;
    }
    AnimUpdateContext Step(float step) {
        AnimUpdateContext c;
        c.owner = player.owner;
        c.timeStep = step;
        return c;
    }

    AnimInstanceHooks saved;
    AnimGraphPlayer player;
    std::vector<std::unique_ptr<BuiltAnimation>> anims;
    std::vector<std::vector<uint8_t>> events;
    std::vector<void*> blocks;
    std::vector<std::unique_ptr<qel::IAnimGraphNode>> nodes;
    std::vector<Event> reported;
    qel::IAnimGraphNode* hostedAnswer = nullptr;
    const AnimBoneRange* upperBody = nullptr;
    ModelSegment segments[3];
    Model model;
    AnimPose pose;
};

using GraphFragment = Fixture;

TEST_F(GraphFragment, LoopsAndEndsAtTheirTimesAndReportThem) {
    // Events on frames 8, 9 and 10 surround the last frame, so a span that is off by one at either
    // end changes which ids are reported.
    const int32_t clip = AddAnim(10, EventBytes({{0, 8, 1}, {0, 9, 2}, {0, 10, 3}}));
    // A looping fragment at 950 advanced by 100: frame 9's events, the loop, time 0.
    qel::AnimFragmentNode* loop = Fragment(static_cast<uint16_t>(clip));
    // 950 is in frame 9, and the clip ends at 1000. Activation makes a report of its own, which is
    // cleared before the update under test.
    loop->Activate(player.owner, 950.0f, 0);
    EXPECT_FLOAT_EQ(loop->GetRemainingTime({&player, 0}), 50.0f);
    reported.clear();
    loop->Update(Step(100.0f));
    ASSERT_EQ(Kinds(), (std::vector<uint32_t>{kAnimEventAnimation, kAnimEventFragmentLooped}));
    EXPECT_EQ(reported[0].packed >> 24, 2u) << "the record of frame 9";
    // 950 + 100 passes the end by 50, yet the new pass starts at 0 rather than 50.
    EXPECT_EQ(loop->time, 0.0f) << "the overshoot is dropped";
    EXPECT_NE(loop->rootTranslation.x, 0.0f) << "root motion over [950, 1050]";

    // A play-once fragment within 0.01 of its end ends and holds.
    qel::AnimFragmentNode* once = Fragment(static_cast<uint16_t>(clip), 1.0f, true);
    once->Activate(player.owner, 0.0f, 0);
    reported.clear();
    // Stops 0.005 short of the end, which the tolerance counts as having reached it. The time is
    // then set to exactly 1000. The single animation event is frame 8's, since frame 9 lies
    // outside the span.
    once->Update(Step(999.995f));
    EXPECT_EQ(Kinds(), (std::vector<uint32_t>{kAnimEventAnimation, kAnimEventFragmentEnded})) << "frames [0, 9)";
    EXPECT_EQ(once->time, 1000.0f);
    EXPECT_EQ(once->GetRemainingTime({&player, 0}), kAnimNoTime);
    reported.clear();
    once->Update(Step(100.0f));
    EXPECT_TRUE(reported.empty()) << "an ended fragment reports nothing";

    // Inputs that must leave the time where it is. NaN needs its own case because every ordered
    // comparison with it is false, so a test such as step < 0 would let it through.
    struct Case {
        const char* label;
        uint16_t keys;
        float rate;
        float step;
    } still[] = {
        {"rate 0", 10, 0.0f, 100.0f},
        {"one key", 1, 1.0f, 100.0f},
        {"negative step", 10, 1.0f, -100.0f},
        {"step not a number", 10, 1.0f, NAN},
    };
    for (const Case& c : still) {
        qel::AnimFragmentNode* f = Fragment(static_cast<uint16_t>(AddAnim(c.keys)), c.rate);
        f->Activate(player.owner, 0.0f, 0);
        f->Update(Step(c.step));
        EXPECT_EQ(f->time, 0.0f) << c.label << ": never advances";
        // Rate 0 and a single key mean that the fragment can never reach an end. In the other two
        // cases only the step is bad, so no remaining time is expected here.
        if (c.rate == 0.0f || c.keys == 1) EXPECT_EQ(f->GetRemainingTime({&player, 0}), kAnimNoTime) << c.label;
    }
    qel::AnimFragmentNode* none = Fragment(kAnimFragmentNoEntry);
    EXPECT_EQ(none->animation, nullptr);
    // Left unset: the calls must write both values even though there is no animation.
    float t, d;
    none->GetPlayTime({&player, 0}, &t, &d);
    EXPECT_EQ(t, kAnimNoTime);
    EXPECT_EQ(d, kAnimNoTime);
}

TEST_F(GraphFragment, EventsFireInTheirFrameSpanAndStartAndStopEventsOnActivation) {
    // The two values at bit 10 select when an event fires: on activation or on deactivation
    // instead of in a frame. The fourth record shares frame 3 with the first, so it would show up
    // beside it if its disabled bit were ignored.
    constexpr uint16_t kStart = 1u << 10, kStop = 2u << 10, kDisabled = 0x4;
    const int32_t clip = AddAnim(10, EventBytes({{0x0012, 3, 7}, {kStart, 99, 8}, {kStop, 0, 9}, {kDisabled, 3, 10}}));
    qel::AnimFragmentNode* f = Fragment(static_cast<uint16_t>(clip));
    f->Activate(player.owner, 250.0f, 0);
    // The fragment reports its own activation before its start events. Deactivation below runs the
    // other way round, stop events first, so events fall between the two reports.
    ASSERT_EQ(Kinds(), (std::vector<uint32_t>{kAnimEventFragmentActivated, kAnimEventAnimation}));
    EXPECT_EQ(reported[1].packed >> 24, 8u) << "start events whatever their frames";
    reported.clear();
    // The frame is the time divided by 100, rounded down. The end frame is left out, and the next
    // update starts with it, so the event on frame 3 is reported once and not twice.
    f->Update(Step(100.0f));   // 250..350: frames [2, 3)
    EXPECT_TRUE(reported.empty());
    f->Update(Step(100.0f));   // 350..450: frames [3, 4)
    ASSERT_EQ(Kinds(), (std::vector<uint32_t>{kAnimEventAnimation}));
    // Header 0x12 is split up: its 0x10 becomes 1 in the second byte and its 2 stays in the
    // lowest. With id 7 on top, the whole is 0x07FF0102.
    EXPECT_EQ(reported[0].packed, 7u << 24 | 0xFF0000u | 1u << 8 | 2u) << "id, class and kind bits";
    reported.clear();
    f->Deactivate(player.owner);
    ASSERT_EQ(Kinds(), (std::vector<uint32_t>{kAnimEventAnimation, kAnimEventFragmentDeactivated}));
    EXPECT_EQ(reported[0].packed >> 24, 9u);

    // A record whose data words run past the list's end is not read.
    reported.clear();
    std::vector<uint8_t> cut = EventBytes({{0, 3, 1, 4}}, false);
    // The list is 4 + 8 + 16 = 28 bytes long and is cut to 24, leaving 12 bytes of data where the
    // header announces 16. There is no end mark, so the end pointer is the one limit.
    cut.resize(cut.size() - 4);
    AnimEventList list{cut.data(), cut.data() + cut.size()};
    // Frames 0 to 10 include the record's frame 3, so the silence comes from the cut and not from
    // the span.
    FireAnimEventList(0, 10, &player, player.owner, list, kAnimEventModeTimed);
    EXPECT_TRUE(reported.empty());
}

TEST_F(GraphFragment, SamplesWeightedBonesAndTheBindPoseBeyondTheAnimation) {
    const int32_t clip = AddAnim(10);
    qel::AnimFragmentNode* f = Fragment(static_cast<uint16_t>(clip));
    f->Activate(player.owner, 250.0f, 0);   // half way from key 1 to key 2
    // Set after the fixture's reset, while the pose still counts as unwritten. A sample that added
    // here, or skipped bone 2, would leave a trace of the 7.
    pose.bones[2].scale = qel::Vector3(7.0f, 7.0f, 7.0f, 0.0f);   // stale: overwritten
    f->Evaluate(Eval(0.5f));
    // Time 250 is key 1.5, so bone 1 turns 0.15 and bone 0 is at 15 before the weight of 0.5
    // applies.
    EXPECT_EQ(pose.written, 1);
    // Key 2 blended from key 1 by 0.5: bone 1 turns 0.15, bone 0 is at x 15.
    EXPECT_NEAR(pose.bones[1].rotation.z, 0.5f * 0.15f, 1e-6f);
    EXPECT_NEAR(pose.bones[0].translation.x, 0.5f * 15.0f, 1e-5f) << "bone 0 interpolates too";
    EXPECT_NEAR(pose.bones[1].translation.z, 0.5f * 40.0f, 1e-5f) << "bind translation, weighted";
    EXPECT_FLOAT_EQ(pose.bones[1].scale.x, 0.5f);
    EXPECT_FLOAT_EQ(pose.bones[2].scale.x, 1.0f) << "past the animation's bones: the bind pose unweighted";
    EXPECT_FLOAT_EQ(pose.bones[2].translation.x, 5.0f);

    // Into a written pose the sample is added.
    f->Evaluate(Eval(0.5f));
    EXPECT_NEAR(pose.bones[1].rotation.z, 0.15f, 1e-6f);
    EXPECT_FLOAT_EQ(pose.bones[1].scale.x, 1.0f);

    // Without an animation the bind pose is written.
    pose.Reset(1.0f);
    Fragment(kAnimFragmentNoEntry)->Evaluate(Eval(0.25f));
    // The bind translation of 40 at weight 0.25.
    EXPECT_FLOAT_EQ(pose.bones[1].translation.z, 10.0f);
    EXPECT_FLOAT_EQ(pose.bones[1].scale.y, 0.25f);
}

TEST_F(GraphFragment, RootMotionIsMirroredAndScaledTowardATarget) {
    const int32_t clip = AddAnim(10);
    // Holds the unmirrored result for the second pass, so the loop has to run false before true.
    // Just its root values are used, hence no bone array.
    AnimPose plain;
    for (const bool mirrored : {false, true}) {
        qel::AnimFragmentNode* f = Fragment(static_cast<uint16_t>(clip));
        f->Activate(player.owner, 100.0f, 0);
        // Goes from key 0 at time 100 to key 3 at time 400, a turn of 3 * 0.05 = 0.15.
        f->Update(Step(300.0f));
        pose.Reset(1.0f);
        AnimEvalContext c = Eval();
        if (mirrored) c.flags = kAnimEvalMirrored;
        f->Evaluate(c);
        // Update gathers root motion and Evaluate hands it over. Were it not cleared, a second
        // evaluation would move the root by the same distance again.
        EXPECT_EQ(f->rootTranslation.x, 0.0f) << "the accumulators are consumed";
        if (!mirrored) {
            plain.rootTranslation = pose.rootTranslation;
            plain.rootRotation = pose.rootRotation;
            EXPECT_GT(pose.rootTranslation.x, 20.0f);
            EXPECT_NEAR(pose.rootRotation.z, 0.15f, 1e-5f);
            continue;
        }
        // Mirroring negates the sideways x and the turn about z and leaves y as it was.
        EXPECT_FLOAT_EQ(pose.rootTranslation.x, -plain.rootTranslation.x);
        EXPECT_FLOAT_EQ(pose.rootTranslation.y, plain.rootTranslation.y);
        EXPECT_FLOAT_EQ(pose.rootRotation.z, -plain.rootRotation.z);
    }
    // A target of twice the animation's total x doubles the x of the root motion.
    qel::AnimFragmentNode* f = Fragment(static_cast<uint16_t>(clip));
    f->Activate(player.owner, 100.0f, 0);
    // The clip's own total is 90 in x, so the scale is 180 / 90 = 2. In y the total is 0, and
    // dividing by it has to be avoided.
    float target[4] = {180.0f, 0.0f, 0.0f, 0.0f};
    AnimUpdateContext c = Step(300.0f);
    c.target = target;
    f->Update(c);
    EXPECT_FLOAT_EQ(f->translationScale[0], 2.0f);
    EXPECT_FLOAT_EQ(f->translationScale[1], 1.0f) << "a total of 0 keeps the scale at 1";

    // Updated at no weight (a blend input at weight 0), a fragment gathers no
    // root motion to hand to a later evaluation all at once.
    qel::AnimFragmentNode* idle = Fragment(static_cast<uint16_t>(clip));
    idle->Activate(player.owner, 100.0f, 0);
    AnimUpdateContext unweighted = Step(300.0f);
    unweighted.weight = 0.0f;
    idle->Update(unweighted);
    EXPECT_FLOAT_EQ(idle->time, 400.0f) << "its time still moves";
    EXPECT_EQ(idle->rootTranslation.x, 0.0f);
    EXPECT_EQ(idle->rootRotation.z, 0.0f);
}

// ---- Blend ----

using GraphBlend = Fixture;

// Sets the parameters of each blend type and compares the resulting weights. Every expected row
// sums to 1. In type 2 with (0.5, 0.75), inputs 4, 5, 7 and 8 share the pose evenly at 0.25.
TEST_F(GraphBlend, WeightsOfEachType) {
    struct Case {
        uint32_t type;
        float p0, p1;
        std::vector<float> weights;
    } cases[] = {
        {0, 0.25f, 0.0f, {0.25f, 0.75f}},
        {1, 0.5f, 0.5f, {0.25f, 0.25f, 0.5f}},
        {2, -1.0f, 0.0f, {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {2, 0.5f, 0.75f, {0, 0, 0, 0, 0.25f, 0.25f, 0, 0.25f, 0.25f}},
        {3, 0.0f, 0.0f, {1, 0, 0, 0, 0, 0}},
        {3, -0.25f, -0.75f, {0, 0.25f, 0.75f, 0, 0, 0}},
        {4, -0.5f, 0.0f, {0.5f, 0.5f, 0.0f}},
        {5, 0.5f, 0.5f, {0, 0.25f, 0.25f, 0, 0.25f, 0.25f}},
    };
    for (const Case& c : cases) {
        AnimBlendData data{c.type, 0, 1.0f, 0};
        auto* blend = dynamic_cast<qel::AnimBlendNode*>(Node(kAnimNodeBlendName, &data));
        ASSERT_NE(blend, nullptr);
        ASSERT_EQ(blend->InputCount(), qel::AnimBlendGetInputCount(c.type));
        const int32_t poses = qel::AnimBlendPoseCount(c.type);
        AnimSocketValue v{kAnimValueFloat, {}, nullptr};
        v.SetFloat(0, c.p0);
        // Parameter inputs come after the pose inputs, so the first one sits at index poses. The
        // second exists only for types with more than one parameter, hence the check below.
        blend->GetInputSocket(poses)->SetValue(v);
        if (qel::AnimBlendParameterCount(c.type) > 1) {
            v.SetFloat(0, c.p1);
            blend->GetInputSocket(poses + 1)->SetValue(v);
        }
        // Called for its side effect: this query works out the weights from the parameters. The
        // returned time is not needed.
        blend->GetRemainingTime({&player, 0});
        ASSERT_EQ(blend->weightCount, qel::AnimBlendGetInputCount(c.type));
        for (size_t i = 0; i < c.weights.size(); ++i)
            EXPECT_NEAR(blend->weights[i], c.weights[i], 1e-6f) << "type " << c.type << " weight " << i;
        // The weight array has one slot per input, parameters included. Those slots must be 0 so
        // that a parameter is not counted as a pose.
        for (int32_t i = poses; i < blend->weightCount; ++i) EXPECT_EQ(blend->weights[i], 0.0f) << "parameters";
    }
}

// Plain pointers for convenience; the fixture owns the three nodes.
struct BlendOfTwo {
    qel::AnimBlendNode* blend;
    qel::AnimFragmentNode* a;
    qel::AnimFragmentNode* b;
};

// Connects clips of 1000 and 2000 units to a type 0 or other two-pose blend and sets its
// parameter. For type 0, input a weighs p0 and input b weighs 1 - p0.
BlendOfTwo TwoFragments(Fixture& f, const AnimBlendData* data, float p0) {
    BlendOfTwo out;
    out.blend = static_cast<qel::AnimBlendNode*>(f.Node(kAnimNodeBlendName, data));
    out.a = f.Fragment(static_cast<uint16_t>(f.AddAnim(10)));
    out.b = f.Fragment(static_cast<uint16_t>(f.AddAnim(20)));
    out.blend->GetInputSocket(0)->Connect(out.a->GetOutput());
    out.blend->GetInputSocket(1)->Connect(out.b->GetOutput());
    AnimSocketValue v{kAnimValueFloat, {}, nullptr};
    v.SetFloat(0, p0);
    out.blend->GetInputSocket(2)->SetValue(v);
    return out;
}

// At weights of 0.5 the common duration is 0.5 * 1000 + 0.5 * 2000 = 1500. One phase drives both
// clips, so each is stretched to reach its end at the same moment.
TEST_F(GraphBlend, SyncModeKeepsInputsOnOneCommonPhase) {
    AnimBlendData data{0, 0, 1.0f, 1};
    BlendOfTwo n = TwoFragments(*this, &data, 0.5f);
    n.blend->Activate(player.owner, 750.0f, 0);
    EXPECT_FLOAT_EQ(n.a->time, 500.0f) << "activated at the phase of 750 in 1500 (weights not known yet: 1 / 2)";
    EXPECT_FLOAT_EQ(n.b->time, 1000.0f);
    EXPECT_NEAR(n.blend->GetRemainingTime({&player, 0}), 750.0f, 1e-3f);
    float t, d;
    n.blend->GetPlayTime({&player, 0}, &t, &d);
    EXPECT_FLOAT_EQ(d, 1500.0f);
    reported.clear();
    // 375 of 1500 moves the phase from 0.5 to 0.75. The clips thus advance by 250 and 500, not by
    // 375.
    n.blend->Update(Step(375.0f));
    EXPECT_FLOAT_EQ(n.blend->phase, 0.75f);
    EXPECT_FLOAT_EQ(n.a->time, 750.0f);
    EXPECT_FLOAT_EQ(n.b->time, 1500.0f);
    // Queried again before the update, keeping the order in which the blend expects its calls: the
    // query sets the weights that the update uses.
    n.blend->GetRemainingTime({&player, 0});
    n.blend->Update(Step(375.0f));
    // Counted over the reports since the clear above, which cover both updates; the first ends at
    // phase 0.75 and adds none.
    int loops = 0;
    for (const Event& e : reported) loops += e.kind == kAnimEventFragmentLooped;
    EXPECT_EQ(loops, 2) << "both fragments loop in the same update";
    EXPECT_EQ(n.a->time, 0.0f);
    EXPECT_EQ(n.b->time, 0.0f);

    // Weights that sum the durations to 0 let the inputs run freely, never NaN.
    BlendOfTwo zero = TwoFragments(*this, &data, 2.0f);   // weights 2 and -1: 2000 - 2000
    zero.blend->Activate(player.owner, 0.0f, 0);
    const float r = zero.blend->GetRemainingTime({&player, 0});
    EXPECT_FALSE(std::isnan(r));
    zero.blend->Update(Step(100.0f));
    EXPECT_FLOAT_EQ(zero.a->time, 100.0f);
    EXPECT_FALSE(std::isnan(zero.b->time));
}

TEST_F(GraphBlend, EvaluatesByWeightAndNothingBeforeTheWeightsExist) {
    AnimBlendData data{0, 0, 1.0f, 0};
    BlendOfTwo n = TwoFragments(*this, &data, 0.25f);
    n.blend->Activate(player.owner, 0.0f, 0);
    // Evaluated before the first GetRemainingTime on purpose. The working order is query, update,
    // evaluate, and the calls below follow it.
    n.blend->Evaluate(Eval());
    EXPECT_EQ(pose.written, 0) << "no weights yet: nothing evaluated";
    n.blend->GetRemainingTime({&player, 0});
    n.blend->Update(Step(200.0f));
    n.blend->Evaluate(Eval());
    // Without sync both clips advance by the plain 200 and stand at key 1, where bone 1 has turned
    // 0.1 in each: 0.25 * 0.1 + 0.75 * 0.1 = 0.1.
    EXPECT_NEAR(pose.bones[1].rotation.z, 0.1f, 1e-6f) << "both clips at key 1 and 0.25 + 0.75";
    EXPECT_NEAR(pose.bones[1].scale.x, 1.0f, 1e-6f);
}

// ---- Other nodes ----

using GraphNodes = Fixture;

TEST_F(GraphNodes, OverlayBlendsTheOverlayOnItsBoneSet) {
    const int32_t clip = AddAnim(10);
    // Static because the fixture keeps a pointer to it in upperBody.
    static constexpr AnimBoneRange kBone1Only[] = {{1.0f, 1, 1}, {0.0f, kAnimBoneRangeEnd, 0}};
    upperBody = kBone1Only;
    // The two cases of weight 0 differ by mode: adding nothing leaves the base, while setting
    // stores the overlay times 0 and so wipes it out.
    struct Case {
        const char* label;
        uint32_t mode;
        float weight;
        int16_t set;
        float bone1z;   // bone 1's rotation: base 0.1 (key 1), overlay 0.3 (key 3)
        float bone0x;
    } cases[] = {
        {"weight 0, mode 3: the base", kAnimBlendAdd, 0.0f, -1, 0.1f, 10.0f},
        {"weight 0, mode 0: the zero pose", kAnimBlendSet, 0.0f, -1, 0.0f, 0.0f},
        {"all bones", kAnimBlendSet, 1.0f, -1, 0.3f, 30.0f},
        {"bone set 0: bone 1 only", kAnimBlendSet, 1.0f, 0, 0.3f, 10.0f},
        {"a set outside the table: all bones", kAnimBlendSet, 1.0f, 5, 0.3f, 30.0f},
    };
    for (const Case& c : cases) {
        uint32_t mode = c.mode;
        auto* overlay = Node(kAnimNodeOverlayName, &mode);
        qel::AnimFragmentNode* base = Fragment(static_cast<uint16_t>(clip));
        qel::AnimFragmentNode* over = Fragment(static_cast<uint16_t>(clip));
        base->Activate(player.owner, 200.0f, 0);   // key 1
        over->Activate(player.owner, 400.0f, 0);   // key 3
        // The overlay's inputs are, in order, the base, the overlay, the bone set and the weight.
        overlay->GetInputSocket(0)->Connect(base->GetOutput());
        overlay->GetInputSocket(1)->Connect(over->GetOutput());
        // Going through uint16_t keeps -1 as 0xFFFF in the low half of the word, without sign bits
        // spilling into the upper half.
        AnimSocketValue set{kAnimValueBoneSet, {static_cast<uint16_t>(c.set), 0, 0, 0}, nullptr};
        overlay->GetInputSocket(2)->SetValue(set);
        AnimSocketValue w{kAnimValueFloat, {}, nullptr};
        w.SetFloat(0, c.weight);
        overlay->GetInputSocket(3)->SetValue(w);
        pose.Reset(1.0f);
        overlay->Evaluate(Eval());
        EXPECT_NEAR(pose.bones[1].rotation.z, c.bone1z, 1e-5f) << c.label;
        EXPECT_NEAR(pose.bones[0].translation.x, c.bone0x, 1e-4f) << c.label;
    }
}

TEST_F(GraphNodes, MirrorMirrorsOnlyItsInputsContributionWhenOn) {
    const int32_t clip = AddAnim(10);
    for (const bool on : {false, true}) {
        // The null needs a type, because Data cannot be deduced from a bare nullptr.
        auto* mirror = (Node(kAnimNodeMirrorName, static_cast<const uint32_t*>(nullptr)));
        qel::AnimFragmentNode* f = Fragment(static_cast<uint16_t>(clip));
        f->Activate(player.owner, 200.0f, 0);
        mirror->GetInputSocket(0)->Connect(f->GetOutput());
        mirror->GetInputSocket(1)->SetValue(AnimSocketValue{kAnimValueSwitch, {on ? 1u : 0u, 0, 0, 0}, nullptr});
        pose.Reset(1.0f);
        // Stands for what other nodes have already put in the pose. Mirroring the finished pose as
        // a whole would turn this 1.0 negative as well and give -1.05.
        pose.bones[1].rotation = qel::Vector3(0.0f, 0.0f, 1.0f, 0.0f);   // already there
        pose.written = 1;
        mirror->Evaluate(Eval(0.5f));
        // 1.0 already there plus half of key 1's 0.1, that half mirrored (z negated) when on.
        EXPECT_NEAR(pose.bones[1].rotation.z, on ? 0.95f : 1.05f, 1e-5f) << (on ? "on" : "off");
    }
}

// Input 1 carries the parameter, a duration in seconds or a target vector depending on the data.
// At 2 seconds, or 6000 units, a step of 600 is a tenth of the duration, so the 1000-unit clip
// moves by 100.
TEST_F(GraphNodes, ModifierStretchesItsInputOrGivesItATarget) {
    struct Case {
        const char* label;
        float seconds;
        float advance;   // of the 1000-unit clip per 600 units
    } cases[] = {
        {"2.0 seconds: 6000 units", 2.0f, 100.0f},
        {"a duration of 0 plays unstretched", 0.0f, 600.0f},
        {"a negative duration plays unstretched", -1.0f, 600.0f},
    };
    for (const Case& c : cases) {
        AnimModifierData data{qel::kAnimModifierStretch, 0};
        auto* mod = (Node(kAnimNodeModifierName, &data));
        qel::AnimFragmentNode* f = Fragment(static_cast<uint16_t>(AddAnim(10)));
        mod->GetInputSocket(0)->Connect(f->GetOutput());
        AnimSocketValue v{kAnimValueFloat, {}, nullptr};
        v.SetFloat(0, c.seconds);
        mod->GetInputSocket(1)->SetValue(v);
        mod->Activate(player.owner, 0.0f, 0);
        mod->Update(Step(600.0f));
        EXPECT_NEAR(f->time, c.advance, 1e-3f) << c.label;
        const float r = mod->GetRemainingTime({&player, 0});
        // A duration of 0 must not reach a division here either, or the answer would be infinite
        // or NaN.
        EXPECT_TRUE(std::isfinite(r)) << c.label;
    }
    AnimModifierData data{qel::kAnimModifierTarget, 0};
    auto* mod = (Node(kAnimNodeModifierName, &data));
    qel::AnimFragmentNode* f = Fragment(static_cast<uint16_t>(AddAnim(10)));
    mod->GetInputSocket(0)->Connect(f->GetOutput());
    AnimSocketValue v{kAnimValueVector, {}, nullptr};
    // The clip moves 90 in x, so a target of 45 halves its root motion.
    v.SetFloat(0, 45.0f);
    mod->GetInputSocket(1)->SetValue(v);
    mod->Activate(player.owner, 0.0f, 0);
    mod->Update(Step(100.0f));
    EXPECT_FLOAT_EQ(f->translationScale[0], 0.5f) << "45 of the clip's 90";
}

TEST_F(GraphNodes, HostedNodeAsksUntilTheGameSuppliesOne) {
    // The node's data is just this number, which it sends as the argument of its request so that
    // the game can tell which node is wanted.
    uint32_t id = 42;
    auto* hosted = (Node(kAnimNodeHostedName, &id));
    hosted->Activate(player.owner, 0.0f, 0);
    hosted->Update(Step(100.0f));
    hosted->Update(Step(100.0f));
    int asks = 0;
    for (const Event& e : reported) asks += e.kind == kAnimEventHostedNode && e.argument == 42;
    EXPECT_EQ(asks, 3) << "asked at activation and on every update while null";
    EXPECT_EQ(hosted->GetRemainingTime({&player, 0}), kAnimNoTime);

    qel::AnimFragmentNode* f = Fragment(static_cast<uint16_t>(AddAnim(10)));
    // The fixture keeps ownership of f; the hosted node merely points at it.
    hostedAnswer = f;
    hosted->Update(Step(100.0f));
    // The request, the activation and the step of 100 happen within one update, so no time is lost
    // on the new node.
    EXPECT_FLOAT_EQ(f->time, 100.0f) << "activated at 0 and updated";
    EXPECT_FLOAT_EQ(hosted->GetRemainingTime({&player, 0}), 900.0f);
    // Deactivation drops the pointer, so a node that the game replaces or deletes in the meantime
    // is not used again.
    hosted->Deactivate(player.owner);
    EXPECT_EQ(static_cast<qel::AnimHostedNode*>(hosted)->hosted, nullptr) << "the next update asks again";
}

TEST_F(GraphNodes, BoneSetSyncAndFaceNodesPublishWhatTheyHold) {
    int16_t index = 3;
    auto* boneSet = (Node(kAnimNodeBoneSetName, &index));
    // A socket without a node, used to listen. It is connected before the update because that is
    // when the bone set is pushed.
    qel::AnimInputSocket listener(nullptr, kAnimValueBoneSet);
    listener.Connect(boneSet->GetOutput());
    boneSet->Update(Step(0.0f));
    EXPECT_EQ(listener.value.BoneSet(), 3);
    EXPECT_EQ(listener.value.words[0] >> 16, 0u);

    auto* sync = (Node(kAnimNodeSyncName, static_cast<const uint32_t*>(nullptr)));
    qel::AnimFragmentNode* f = Fragment(static_cast<uint16_t>(AddAnim(10)));
    f->Activate(player.owner, 400.0f, 0);
    sync->GetInputSocket(0)->Connect(f->GetOutput());
    // The time query passes through to the fragment, 1000 - 400, while the update below must stop
    // at the sync node.
    EXPECT_FLOAT_EQ(sync->GetRemainingTime({&player, 0}), 600.0f);
    sync->Update(Step(100.0f));
    EXPECT_FLOAT_EQ(f->time, 400.0f) << "the sync node updates nothing";

    // Starts at -1, which neither expectation uses, so reading 1 proves that the node wrote it.
    // The player holds the address of this local.
    float faceWeight = -1.0f;
    player.faceWeight = &faceWeight;
    auto* face = (Node(kAnimNodeFaceFxName, static_cast<const uint32_t*>(nullptr)));
    face->Evaluate(Eval());
    EXPECT_EQ(faceWeight, 1.0f) << "no weight input: 1";
    qel::AnimOutputSocket source(nullptr, kAnimValueFloat);
    face->GetInputSocket(1)->Connect(&source);
    AnimSocketValue v{kAnimValueFloat, {}, nullptr};
    v.SetFloat(0, 0.25f);
    // Sent after connecting, since a value goes to the inputs connected at that moment.
    source.SetValue(v);
    face->Evaluate(Eval());
    EXPECT_EQ(faceWeight, 0.25f);
    // The fixture's nodes outlive these two local sockets, so both links are undone while both
    // ends still exist.
    face->GetInputSocket(1)->Disconnect();
    listener.Disconnect();
}

}  // namespace
