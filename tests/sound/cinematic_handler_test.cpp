// Cinematic actors posed from stream channels: channel values and matrices
// with and without interpolation, a bone chain with its parent's scale undone,
// the bones the stream does not drive, when the handler poses at all, the
// secondary-motion reset frame, the event callback, actor records whose
// channels or bones do not fit, the render vectors, reference bone, stream
// unit, root slot and variant word, the carried lights, and the rebuild's
// pose hook.
#include "sound/cinematic_handler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "anim/anim_component.h"
#include "core/debug/debug_channel.h"
#include "data/res/dtp_data_section.h"
#include "instance/model/anim_graph_holder.h"
#include "instance/record/instance.h"
#include "instance/record/instance_matrices.h"
#include "instance/model/instance_model_set.h"
#include "render/backend/formats/light_format.h"
#include "render/backend/pc_light.h"
#include "render/scene/scene.h"
#include "render/scene/scene_light.h"
#include "render/scene/world_scene.h"
#include "support/bone_fixture.h"

using qel::CinematicHandlerImpl;
using qel::Matrix4;
using qel::Vector3;

namespace {

std::vector<std::string> g_lines;
void Capture(const qel::DebugChannel* channel, const char* text) {
    if (std::string(channel->m_name) == "Cine") g_lines.push_back(text);
}

int32_t Count(const char* text) {
    int32_t n = 0;
    for (const std::string& l : g_lines) n += l.find(text) != std::string::npos;
    return n;
}

// Three bones in a chain (bone 2 rests 5 above bone 1), the first two driven:
// bone 0 scaled by 2 at (1, 2, 3), bone 1 10 above it with the given flags.
class CinematicPose : public ::testing::Test {
protected:
    void SetUp() override {
        g_lines.clear();
        m_oldSink = qel::SetDebugSink(&Capture);
        m_oldThreshold = qel::GetDebugLogThreshold();
        qel::SetDebugLogThreshold(3);
        Reset();
    }
    // The handler playing the two-bone actor, read without interpolation.
    void Reset() {
        g_lines.clear();
        h = CinematicHandlerImpl{};
        m_bones.segments[2].localTranslation = Vector3(0, 0, 5);
        m_bones.instance.flags = kInstanceFlagCinematicDriven;
        h.playing = 1;
        h.noInterpolation = 1;
        h.channels.assign(3 + 2 * qel::kCinematicBoneBlock + 2, qel::CinematicChannel{});
        Block(0, {2, 2, 2}, {1, 2, 3}, 0);
        Block(1, {1, 1, 1}, {0, 0, 10}, 0);
        qel::CinematicActorRecord actor;
        actor.drivenBoneCount = 2;
        actor.boneOffsets.assign(2, qel::kMatrix4Identity);
        actor.instance = &m_bones.instance;
        h.actors = {actor};
    }
    void TearDown() override {
        qel::SetDebugSink(m_oldSink);
        qel::SetDebugLogThreshold(m_oldThreshold);
        qel::CINE_SetEventCallback(nullptr);
    }
    void Block(int32_t bone, const Vector3& scale, const Vector3& at, int32_t flags) {
        const float values[10] = {scale.x, scale.y, scale.z, 0, 0, 0, at.x, at.y, at.z, static_cast<float>(flags)};
        for (int32_t k = 0; k < 10; ++k) {
            h.channels[static_cast<size_t>(3 + qel::kCinematicBoneBlock * bone + k)] = {values[k], values[k]};
        }
    }
    bool Pose() { return CinematicHandlerImpl::PoseActorInstance(&h, &m_bones.instance); }
    const Matrix4& Bone(int32_t b) { return m_bones.instance.boneMatrices[b]; }

    testsupport::BoneFixture m_bones{3};
    CinematicHandlerImpl h;
    qel::DebugSink m_oldSink = nullptr;
    int32_t m_oldThreshold = 0;
};

}  // namespace

// Without interpolation the current frame's values and the Euler angles as
// they are; with it the values blend by t and the rotation is slerped
// between the two frames' quaternions.
TEST_F(CinematicPose, ChannelsReadTheCurrentFrameOrBlendToTheNext) {
    h.channels = {{1, 1}, {1, 1}, {1, 1}, {0, 0}, {0, 0}, {0, static_cast<float>(M_PI / 2)}, {0, 10}, {0, 0}, {0, 0}};
    h.t = 0.5f;
    struct Case {
        uint8_t noInterpolation;
        float x;          // translation x
        float cosine;     // |row 0 x|
    };
    const Case cases[] = {{1, 0.0f, 1.0f}, {0, 5.0f, std::cos(static_cast<float>(M_PI / 4))}};
    for (const Case& c : cases) {
        h.noInterpolation = c.noInterpolation;
        EXPECT_FLOAT_EQ(CinematicHandlerImpl::GetChannelValue(&h, 6), c.x);
        Matrix4 m;
        CinematicHandlerImpl::GetChannelMatrix(&h, m, 0);
        EXPECT_NEAR(m.m[3][0], c.x, 1e-5f);
        EXPECT_NEAR(std::fabs(m.m[0][0]), c.cosine, 1e-5f);
        EXPECT_NEAR(std::fabs(m.m[0][1]), std::sqrt(1.0f - c.cosine * c.cosine), 1e-5f);
    }
    EXPECT_FLOAT_EQ(CinematicHandlerImpl::GetChannelValue(&h, 9), 0.0f) << "past the channels";
    EXPECT_EQ(Count("Cinematic channel 9 of 9 read as 0"), 1);
}

// Each driven bone is its local matrix times its parent's world matrix; with
// flag 0x1 its columns are first divided by its parent's scale, so it keeps
// its own. The undriven bone follows its parent at its rest offset.
TEST_F(CinematicPose, DrivenBonesChainFromTheRootAndTheRestFollow) {
    struct Case {
        int32_t flags;
        float scale;   // of bone 1
    };
    for (const Case c : {Case{qel::kCinematicBoneScaleParent, 1.0f}, Case{0, 2.0f}}) {
        Block(1, {1, 1, 1}, {0, 0, 10}, c.flags);
        ASSERT_TRUE(Pose());
        EXPECT_TRUE(m_bones.instance.flags & 0x80);
        EXPECT_FLOAT_EQ(Bone(0).m[0][0], 2.0f);
        EXPECT_FLOAT_EQ(Bone(0).m[3][2], 3.0f);
        EXPECT_FLOAT_EQ(Bone(1).m[0][0], c.scale) << "flags " << c.flags;
        EXPECT_FLOAT_EQ(Bone(1).m[3][2], 23.0f) << "10 up in bone 0's doubled frame";
        EXPECT_FLOAT_EQ(Bone(2).m[3][2], 23.0f + 5.0f * c.scale) << "rest offset carried by bone 1";
        EXPECT_FLOAT_EQ(m_bones.instance.position.x, 1.0f);
    }
}

// Only a playing, unpaused handler poses, only instances it drives and that
// are its actors; a model with too few bones is not driven, and a model that
// differs from a placed intro's actor is reported once.
TEST_F(CinematicPose, PosesOnlyItsPlayingActorsAndReportsAMismatchOnce) {
    struct Case {
        const char* name;
        void (*change)(CinematicHandlerImpl&, Instance&);
        bool posed;
    };
    const Case cases[] = {
        {"paused", [](CinematicHandlerImpl& h, Instance&) { h.paused = 1; }, false},
        {"stopped", [](CinematicHandlerImpl& h, Instance&) { h.playing = 0; }, false},
        {"not driven", [](CinematicHandlerImpl&, Instance& i) { i.flags = 0; }, false},
        {"no actor", [](CinematicHandlerImpl& h, Instance&) { h.actors[0].instance = nullptr; }, false},
        {"as it is", [](CinematicHandlerImpl&, Instance&) {}, true},
    };
    for (const Case& c : cases) {
        Reset();
        c.change(h, m_bones.instance);
        EXPECT_EQ(Pose(), c.posed) << c.name;
    }
    Reset();
    h.actors[0].introCheck = 7;
    m_bones.instance.introUniqueID = 705;
    EXPECT_TRUE(Pose()) << "more bones than driven: driven";
    EXPECT_TRUE(Pose());
    EXPECT_EQ(Count("CONTENT MISMATCH in intro 705 (0) - found 3 bones, expected 2"), 1);
    h.actors[0].drivenBoneCount = 4;
    h.actors[0].boneOffsets.assign(4, qel::kMatrix4Identity);
    EXPECT_FALSE(Pose()) << "too few bones";
}

// The reset frame is consumed once it is reached, and on frame 1 whatever it
// says; each event channel reaches the callback with both of its values.
TEST_F(CinematicPose, TheResetFrameIsConsumedAndEventsReachTheCallback) {
    struct Case {
        int32_t resetFrame;
        int32_t frame;
        int32_t after;
    };
    for (const Case c : {Case{5, 3, 5}, Case{5, 5, -1}, Case{5, 1, -1}, Case{-1, 1, -1}}) {
        h.actors[0].resetFrame = c.resetFrame;
        h.frameNumber = c.frame;
        ASSERT_TRUE(Pose());
        EXPECT_EQ(h.actors[0].resetFrame, c.after) << c.resetFrame << " at " << c.frame;
    }
    static std::vector<std::vector<float>> events;
    events.clear();
    qel::CINE_SetEventCallback([](Instance*, int32_t frame, int32_t e, float current, float interpolated) {
        events.push_back({static_cast<float>(frame), static_cast<float>(e), current, interpolated});
    });
    const size_t base = h.channels.size() - 2;
    h.channels[base] = {1, 3};
    h.channels[base + 1] = {2, 2};
    h.actors[0].eventCount = 2;
    h.actors[0].eventChannelBase = static_cast<int32_t>(base);
    h.noInterpolation = 0;
    h.t = 0.5f;
    h.frameNumber = 9;
    ASSERT_TRUE(Pose());
    EXPECT_EQ(events, (std::vector<std::vector<float>>{{9, 0, 1, 2}, {9, 1, 2, 2}}));
}

// Actor records come from the stream: channels past the array, too few bone
// offsets or events past the channels leave the instance to its own pose.
TEST_F(CinematicPose, ActorsWhoseChannelsDoNotFitAreNotPosed) {
    struct Case {
        const char* name;
        void (*spoil)(qel::CinematicActorRecord&);
    };
    const Case cases[] = {
        {"channel base past the array", [](qel::CinematicActorRecord& a) { a.channelBase = 100; }},
        {"negative channel base", [](qel::CinematicActorRecord& a) { a.channelBase = -3; }},
        {"too few bone offsets", [](qel::CinematicActorRecord& a) { a.boneOffsets.resize(1); }},
        {"events past the channels",
         [](qel::CinematicActorRecord& a) {
             a.eventCount = 4;
             a.eventChannelBase = 30;
         }},
    };
    for (const Case& c : cases) {
        Reset();
        c.spoil(h.actors[0]);
        EXPECT_FALSE(Pose()) << c.name;
        EXPECT_EQ(Count("not posed"), 1) << c.name;
    }
}

// The render vectors of the driven bones (blended even without
// interpolation, zero past them, left alone while the first processor
// suppresses them), the reference bone (0 when out of range or past what an
// int32 holds), the stream
// unit bone 0 asks for, the root slot's place and the variant word.
TEST_F(CinematicPose, BoneZeroAndTheLeadingChannelsPlaceTheInstance) {
    AnimComponent* anim = AnimComponent::Create(1, &m_bones.instance);
    m_bones.instance.anim = anim;
    InstanceModelSet set;
    set.model = &m_bones.model;
    m_bones.instance.modelSet = &set;
    h.t = 0.25f;
    for (int32_t k = 0; k < 4; ++k) {
        h.channels[static_cast<size_t>(3 + 10 + k)] = {static_cast<float>(k), static_cast<float>(k + 4)};
        h.channels[static_cast<size_t>(3 + qel::kCinematicBoneBlock + 10 + k)] = {8.0f, 8.0f};
    }
    h.channels[2] = {6.9f, 0.0f};
    ASSERT_TRUE(Pose());
    ASSERT_EQ(set.boneVectorCount, 3);
    EXPECT_FLOAT_EQ(set.boneVectors[0].x, 1.0f) << "0 blended a quarter of the way to 4";
    EXPECT_FLOAT_EQ(set.boneVectors[0].w, 4.0f);
    EXPECT_FLOAT_EQ(set.boneVectors[1].y, 8.0f);
    EXPECT_FLOAT_EQ(set.boneVectors[2].z, 0.0f) << "undriven: zero";
    EXPECT_EQ(set.variantWord, 6);
    const Matrix4& root = m_bones.instance.boneMatrices[-1];
    EXPECT_FLOAT_EQ(root.m[3][0], 1.0f);
    EXPECT_FLOAT_EQ(root.m[3][2], 3.0f) << "the root slot stands where bone 0 does";
    anim->processors[0].boneVectorSuppression = true;
    h.channels[3 + 10] = {50.0f, 50.0f};
    ASSERT_TRUE(Pose());
    EXPECT_FLOAT_EQ(set.boneVectors[0].x, 1.0f) << "suppressed: kept";

    struct Case {
        float reference;
        int16_t bone;
    };
    for (const Case c : {Case{1.7f, 1}, Case{-1.0f, 0}, Case{2.0f, 0}, Case{0.0f, 0}, Case{1e20f, 0}, Case{NAN, 0}}) {
        m_bones.instance.signalBone = 9;
        h.channels[1] = {c.reference, c.reference};
        ASSERT_TRUE(Pose());
        EXPECT_EQ(m_bones.instance.signalBone, c.bone) << c.reference;
    }

    struct Unit {
        int32_t flags;
        int32_t handlerUnit;
        int32_t after;
    };
    for (const Unit u : {Unit{qel::kCinematicBoneToStreamUnit, 12, 12}, Unit{qel::kCinematicBoneToStreamUnit, -1, 3},
                         Unit{0, 12, 3}}) {
        m_bones.instance.streamUnitID = 3;
        h.streamUnitID = u.handlerUnit;
        Block(0, {2, 2, 2}, {1, 2, 3}, u.flags);
        ASSERT_TRUE(Pose());
        EXPECT_EQ(m_bones.instance.streamUnitID, u.after) << u.flags << " " << u.handlerUnit;
    }
    m_bones.instance.modelSet = nullptr;
    m_bones.instance.anim = nullptr;
    AnimComponent::Destroy(anim);
}

// The model the actor is checked against is the graph player's when there is
// one: a graph model of fewer bones than driven is not posed.
TEST_F(CinematicPose, TheGraphPlayersModelIsTheOneChecked) {
    EXPECT_EQ(qel::ActorPoseSource::GetModel(&m_bones.instance), &m_bones.model);
    AnimGraphHolder holder(&m_bones.instance);
    EXPECT_EQ(qel::ActorPoseSource::GetModel(&m_bones.instance), &m_bones.model) << "a player without a model";
    testsupport::BoneFixture graph{1};
    holder.player.model = &graph.model;
    m_bones.instance.animGraph = &holder;
    EXPECT_EQ(qel::ActorPoseSource::GetModel(&m_bones.instance), &graph.model);
    EXPECT_FALSE(Pose());
    m_bones.instance.animGraph = nullptr;
}

// Installed as the rebuild's cinematic pose source, the current handler's
// pose is final, and the instance keeps the place bone 0 gave it.
TEST_F(CinematicPose, TheCurrentHandlerPosesThroughTheRebuild) {
    const InstancePoseHooks old = INSTANCE_GetPoseHooks();
    qel::CINE_InstallPoseHook();
    INSTANCE_BuildBoneMatrices(&m_bones.instance);
    EXPECT_FALSE(m_bones.instance.flags & 0x80) << "no current handler: not posed";
    qel::CINE_SetCurrentHandler(&h);
    INSTANCE_BuildBoneMatrices(&m_bones.instance);
    qel::CINE_SetCurrentHandler(nullptr);
    INSTANCE_SetPoseHooks(old);
    EXPECT_TRUE(m_bones.instance.flags & 0x80);
    EXPECT_FLOAT_EQ(Bone(1).m[3][2], 23.0f);
    EXPECT_FLOAT_EQ(m_bones.instance.position.x, 1.0f);
    EXPECT_FLOAT_EQ(m_bones.instance.position.z, 3.0f);
}

namespace {

// The actor of CinematicPose carrying one light on bone 1, its ten channels
// after the others, in the world scene.
class CinematicLights : public CinematicPose {
protected:
    void SetUp() override {
        CinematicPose::SetUp();
        DTP_ClearStore();
        ASSERT_TRUE(SCENE_InitWorldScene({}));
        world = SCENE_GetWorldScene();
        AddLight();
    }
    void TearDown() override {
        for (qel::CinematicLightRecord& l : h.actors[0].lights) CinematicHandlerImpl::RemoveLight(l);
        DestroyScene();
        for (int32_t id : ids) table.ReleaseResource(id);
        DTP_ClearStore();
        CinematicPose::TearDown();
    }
    void AddLight() {
        L = static_cast<int32_t>(h.channels.size());
        h.channels.resize(h.channels.size() + qel::kCinematicLightBlock);
        h.actors[0].lightChannelBase = L;
        qel::CinematicLightRecord light;
        light.bone = 1;
        h.actors[0].lights = {light};
        // On, mode word 1; parameters 0x10 and 0x20; colour; range 100 + 50; intensity 2.
        const float values[10] = {0.5f, 0.25f, 1.0f, 100.0f, 0.0f, 1 + 4 * 1, 0x10, 0x20, 2.0f, 50.0f};
        for (int32_t k = 0; k < 10; ++k) Set(k, values[k]);
    }
    void Set(int32_t offset, float value) { h.channels[static_cast<size_t>(L + offset)] = {value, value}; }
    qel::CinematicLightRecord& Light() { return h.actors[0].lights[0]; }
    qel::SceneLight* Scene() { return static_cast<qel::SceneLight*>(Light().sceneLight); }
    const qel::LightDataRecord& Descriptor() { return Light().resource->Record(); }
    void Load(uint32_t id, const qel::LightDataRecord& record) {
        bool skip = false;
        const int32_t at = table.StartTypedResource(id, qel::kLightItemSubType, 0, sizeof record, &skip);
        table.HandleResourceData(at, reinterpret_cast<const uint8_t*>(&record), sizeof record, 0);
        ResSectionRecord r{};
        r.dataSize = sizeof record;
        r.type = 7;
        r.id = id;
        table.HandleResourceLoaded(at, r);
        ids.push_back(static_cast<int32_t>(id));
    }

    qel::Scene* world = nullptr;
    int32_t L = 0;
    DTPDataSection table;
    std::vector<int32_t> ids;
};

}  // namespace

// A light is made on the first frame the stream has it on, from the default
// descriptor, and follows its channels and its bone every frame; off, it
// leaves the scene, and on again it is made afresh.
TEST_F(CinematicLights, ALightToggledOffAndOnIsRecreated) {
    ASSERT_TRUE(Pose());
    ASSERT_NE(Light().sceneLight, nullptr);
    ASSERT_NE(Light().resource, nullptr);
    EXPECT_EQ(world->GetLightCount(), 1);
    const qel::LightDataRecord& d = Descriptor();
    EXPECT_EQ(d.kind, qel::kLightDirectional) << "the stream's kind 0";
    EXPECT_FLOAT_EQ(d.range, 5000.0f);
    EXPECT_FLOAT_EQ(d.intensity, 1.0f);
    EXPECT_FLOAT_EQ(d.falloff[0], 1.0f);
    EXPECT_FLOAT_EQ(d.falloff[128], 1.0f - (128.0f / 255.0f) * (128.0f / 255.0f));
    EXPECT_EQ(d.castsShadows, 1);
    EXPECT_FLOAT_EQ(d.unused1450, 0.005f);
    EXPECT_EQ(d.shadowMapSize, 512u);
    EXPECT_EQ(d.unused1458, 1u);
    EXPECT_EQ(d.flickerOn | d.randomPhase | d.hasProjectedTexture, 0);

    EXPECT_EQ(Scene()->GetMaskA(), 0x83000010u);
    EXPECT_EQ(Scene()->GetMaskB(), 0x83000020u);
    EXPECT_TRUE(Scene()->IsEnabled());
    EXPECT_EQ(Scene()->GetFlags(), 2u);
    EXPECT_EQ(Scene()->m_cellMode, 1u);
    EXPECT_FLOAT_EQ(Scene()->m_range, 150.0f);
    const Matrix4& m = *Scene()->GetMatrix();
    for (int32_t c = 0; c < 4; ++c) {
        EXPECT_FLOAT_EQ(m.m[0][c], Bone(1).m[0][c]);
        EXPECT_FLOAT_EQ(m.m[1][c], -Bone(1).m[1][c]) << "y axis negated";
        EXPECT_FLOAT_EQ(m.m[2][c], -Bone(1).m[2][c]) << "z axis negated";
        EXPECT_FLOAT_EQ(m.m[3][c], Bone(1).m[3][c]);
    }

    Set(7, 0.0f);
    ASSERT_TRUE(Pose());
    EXPECT_FALSE(Scene()->IsEnabled()) << "second parameter 0: disabled, still there";
    Set(5, 4.0f);
    ASSERT_TRUE(Pose());
    EXPECT_EQ(Light().sceneLight, nullptr);
    EXPECT_EQ(Light().resource, nullptr);
    EXPECT_EQ(world->GetLightCount(), 0);
    ASSERT_TRUE(Pose());
    EXPECT_EQ(world->GetLightCount(), 0) << "stays off";
    Set(5, 1.0f);
    Set(7, 0x20);
    ASSERT_TRUE(Pose());
    ASSERT_NE(Light().sceneLight, nullptr);
    EXPECT_EQ(world->GetLightCount(), 1);
    EXPECT_FLOAT_EQ(Descriptor().range, 5000.0f);
    EXPECT_EQ(Scene()->m_cellMode, 0u);
}

// The stream's kinds map onto the renderer's; a slot naming a loaded
// definition copies it, anything else gives the default descriptor.
TEST_F(CinematicLights, KindsAndDefinitionsMakeTheDescriptor) {
    qel::LightDataRecord defined{};
    defined.range = 777.0f;
    defined.intensity = 0.5f;
    Load(41, defined);
    h.lightDefinitions[3] = 41;
    h.lightDefinitions[4] = 42;   // never loaded
    struct Case {
        int32_t kind;
        int32_t slot;
        uint32_t rendererKind;
        float range;
        const char* line;
    };
    const Case cases[] = {
        {0, -1, qel::kLightDirectional, 5000.0f, nullptr},
        {1, -1, qel::kLightOmni, 5000.0f, nullptr},
        {2, 0, qel::kLightSpot, 5000.0f, nullptr},
        {1, 3, qel::kLightOmni, 777.0f, nullptr},
        {1, 4, qel::kLightOmni, 5000.0f, "Cinematic light definition 42 is not loaded"},
        {1, 20, qel::kLightOmni, 5000.0f, "Cinematic light slot 20 outside 0..19"},
        {1, -5, qel::kLightOmni, 5000.0f, "Cinematic light slot -5 outside 0..19"},
    };
    for (const Case& c : cases) {
        g_lines.clear();
        CinematicHandlerImpl::RemoveLight(Light());
        Light().kind = c.kind;
        Light().definitionSlot = c.slot;
        ASSERT_TRUE(Pose());
        ASSERT_NE(Light().resource, nullptr) << c.kind << " " << c.slot;
        EXPECT_EQ(Descriptor().kind, c.rendererKind) << c.kind << " " << c.slot;
        EXPECT_FLOAT_EQ(Descriptor().range, c.range) << c.kind << " " << c.slot;
        if (c.line != nullptr) {
            EXPECT_EQ(Count(c.line), 1) << c.line;
        }
    }
}

// Lights the stream describes wrongly are skipped with a line and nothing is
// read outside the channels or the bones; the actor is posed all the same.
TEST_F(CinematicLights, LightsOutsideTheirChannelsBonesOrKindsAreSkipped) {
    struct Case {
        const char* name;
        void (*spoil)(qel::CinematicActorRecord&);
    };
    const Case cases[] = {
        {"bone past the model", [](qel::CinematicActorRecord& a) { a.lights[0].bone = 3; }},
        {"negative bone", [](qel::CinematicActorRecord& a) { a.lights[0].bone = -1; }},
        {"kind 3", [](qel::CinematicActorRecord& a) { a.lights[0].kind = 3; }},
        {"channels past the array", [](qel::CinematicActorRecord& a) { a.lightChannelBase += 5; }},
        {"negative channel base", [](qel::CinematicActorRecord& a) { a.lightChannelBase = -10; }},
        {"second light past the array", [](qel::CinematicActorRecord& a) { a.lights.push_back(a.lights[0]); }},
    };
    for (const Case& c : cases) {
        for (qel::CinematicLightRecord& l : h.actors[0].lights) CinematicHandlerImpl::RemoveLight(l);
        Reset();
        AddLight();
        c.spoil(h.actors[0]);
        g_lines.clear();
        EXPECT_TRUE(Pose()) << c.name;
        EXPECT_EQ(Count("skipped"), 1) << c.name;
        const bool firstFits = h.actors[0].lights.size() == 2;
        EXPECT_EQ(world->GetLightCount(), firstFits ? 1 : 0) << c.name;
    }
}
