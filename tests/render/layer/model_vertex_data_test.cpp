// The model vertex data an object carries, as the effects that work on a
// model's vertices read it: spreads walk the owner's current model, the
// global blend its 4th or 5th, and the marker path of vertex marking places
// every vertex by its segment's bone matrix.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/math/matrix.h"
#include "data/objects/object_definition.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "render/layer/arena_object_fixture.h"
#include "render/layer/fx_quad_record.h"
#include "render/layer/model_spread.h"
#include "render/layer/particle_system.h"
#include "render/layer/vertex_blend.h"

namespace {

// Vertices 0-3 of segment 1 (a quad of two triangles), 4-6 of segment 2.
datagen::ObjectModelSpec MeshModel() {
    datagen::ObjectModelSpec m;
    m.vertices = {{0, 0, 0, 0, 1}, {10, 0, 0, 0, 1}, {0, 10, 0, 0, 1}, {10, 10, 0, 0, 1},
                  {50, 0, 0, 0, 2}, {60, 0, 0, 0, 2}, {50, 10, 0, 0, 2}};
    m.triangles = {{0, 1, 2, 0}, {1, 3, 2, 0}, {4, 5, 6, 0}};
    // Values unlike the defaults of a plain mesh, so a test can tell that they were read from the
    // model.
    m.vertexScale[0] = 2.0f;
    m.trianglesPerFrame = 2;
    return m;
}

// An object whose model `meshAt` carries the mesh and the others none.
datagen::ObjectDefinitionSpec ObjectWithMeshAt(int32_t models, int32_t meshAt) {
    datagen::ObjectDefinitionSpec spec;
    for (int32_t i = 0; i < models; ++i) {
        // The models without the mesh still take up their index, which separates a model that has
        // no vertex data from an index past the object's models.
        spec.modelRecords.push_back(i == meshAt ? MeshModel() : datagen::ObjectModelSpec{});
        spec.modelSlots.push_back(i);
    }
    return spec;
}

// The segment goes in as a positive startVertex, so the spread starts at that segment's first
// vertex. The fields left at zero include trianglesPerFrame, for which the create falls back on
// the mesh's own number.
FxSpreadRow StartAtSegment(int16_t segment, uint8_t value) {
    FxSpreadRow row;
    std::memset(&row, 0, sizeof row);
    row.decrement = 16;
    row.startValue = value;
    row.startVertex = segment;
    row.spreadType = 16;
    std::memset(row.endBits, 255, sizeof row.endBits);
    return row;
}

class ModelVertexData : public ::testing::Test {
protected:
    void SetUp() override {
        testing_fx::BeginEffectTest();
        // With no source set, the mesh and the blend model are looked up in the object the
        // instance carries, which is what these tests are about.
        FX_SetSpreadMeshSource(nullptr);
        FX_SetBlendModelSource(nullptr);
        // The blend is global state, so it is emptied here whatever ran before.
        FX_ClearGlobalVertexBlend();
    }
    void TearDown() override {
        FX_ClearGlobalVertexBlend();
        testing_fx::EndEffectTest();
    }
};

}  // namespace

TEST_F(ModelVertexData, ASpreadWalksTheVertexDataOfTheOwnersCurrentModel) {
    testing_fx::ArenaObject object(ObjectWithMeshAt(2, 1));
    std::string why;
    ASSERT_TRUE(ObjectDefinition_Check(object.Definition(), object.size, &why)) << why;
    Instance owner;
    owner.serial = 3;
    owner.object = &object.entry;

    owner.modelIndex = 0;
    EXPECT_EQ(FX_SpreadMeshOf(&owner), nullptr) << "model 0 carries no vertices";
    // Without a mesh the create gives null and leaves the owner without vertex states.
    EXPECT_EQ(FX_CreateModelSpread(&owner, StartAtSegment(2, 40)), nullptr);
    EXPECT_EQ(owner.vertexStates, nullptr);

    owner.modelIndex = 1;
    const SpreadMesh* mesh = FX_SpreadMeshOf(&owner);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->vertexCount, 7);
    EXPECT_EQ(mesh->triangleCount, 3);
    // Vertex 5 and the second corner of triangle 1 lie past the first record of their tables, so a
    // wrong record size or table start would show here.
    EXPECT_EQ(mesh->vertices[5].x, 60);
    EXPECT_EQ(mesh->triangles[1].b, 3);
    EXPECT_FLOAT_EQ(mesh->scale[0], 2.0f);
    EXPECT_EQ(mesh->trianglesPerFrame, 2);
    FXModelSpread* s = FX_CreateModelSpread(&owner, StartAtSegment(2, 40));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(owner.vertexStateCount, 7);
    EXPECT_EQ(owner.vertexStates[4], 40) << "the first vertex of segment 2";
    EXPECT_EQ(s->trianglesPerFrame, 2) << "the row names none: the model's own";

    // The object has two models, so index 5 is out of range and the lookup answers null as it does
    // for a model without vertices.
    owner.modelIndex = 5;
    EXPECT_EQ(FX_SpreadMeshOf(&owner), nullptr) << "past the object's models";
    // Freed while its owner lives: the free gives the owner's vertex states back.
    testing_fx::FreeActiveEffects();
}

TEST_F(ModelVertexData, TheGlobalBlendTakesTheFourthModelInModeOneAndTheFifthInModeTwo) {
    struct Case {
        int32_t models, meshAt, mode, started;
    };
    // Mode 1 reads model index 3 and mode 2 index 4. The second and fourth cases put the mesh at
    // the index the mode does not read. In the last one the object has four models, so index 4
    // does not exist.
    for (const Case c : {Case{5, 3, 1, 1}, Case{5, 3, 2, 0}, Case{5, 4, 2, 1}, Case{5, 4, 1, 0}, Case{4, 3, 2, 0}}) {
        SCOPED_TRACE(testing::Message() << c.models << " models, mesh at " << c.meshAt << ", mode " << c.mode);
        FX_ClearGlobalVertexBlend();
        testing_fx::ArenaObject object(ObjectWithMeshAt(c.models, c.meshAt));
        Instance owner;
        owner.serial = 8;
        owner.object = &object.entry;
        EXPECT_EQ(FX_StartGlobalVertexBlend(&owner, 2, 50, 1, 400, c.mode), c.started);
        // A reference to the one global blend, so it shows the state the start above left behind.
        const GlobalVertexBlend& b = FX_GlobalVertexBlend();
        if (c.started == 0) {
            EXPECT_EQ(b.states, nullptr);
            continue;
        }
        ASSERT_EQ(b.stateCount, 7);
        EXPECT_EQ(b.states[4], 50) << "the first vertex of segment 2";
        EXPECT_EQ(b.states[0], 127);
        // Owner and object are locals of this turn of the loop, so the blend has to end before
        // they are destroyed.
        FX_ClearGlobalVertexBlend();
    }
}

TEST_F(ModelVertexData, VertexOrTriangleRecordsRunningPastTheObjectAreRefusedByTheCheck) {
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "vertices" : "triangles");
        // A new object each turn, so that the damaged vertex count of the first does not make the
        // check refuse the second.
        testing_fx::ArenaObject object(ObjectWithMeshAt(1, 0));
        // The counts are damaged in place in an otherwise valid object: 100000 records are claimed
        // where 7 vertices or 3 triangles are stored.
        auto* data = const_cast<ObjectModelVertexData*>(
            ObjectModel_GetVertexData(object.Definition()->models.Get()[0].Get()));
        ASSERT_NE(data, nullptr);
        (which == 0 ? data->vertexCount : data->triangleCount) = 100000;
        std::string why;
        EXPECT_FALSE(ObjectDefinition_Check(object.Definition(), object.size, &why));
        EXPECT_EQ(why, "model vertex data outside the object");
    }
}

TEST_F(ModelVertexData, TheMarkerPathRaisesTheVertexNearestTheMarkerWithEachVertexPlacedByItsSegment) {
    testing_fx::ArenaObject object(ObjectWithMeshAt(1, 0));
    // Bone 0 stands 50 up, bone 1 100 along x; marker 3 sits on bone 1.
    qel::Matrix4 bones[2];
    qel::Matrix4SetIdentity(bones[0]);
    qel::Matrix4SetIdentity(bones[1]);
    qel::Matrix4SetTranslation(bones[0], qel::Vector3(0.0f, 0.0f, 50.0f));
    qel::Matrix4SetTranslation(bones[1], qel::Vector3(100.0f, 0.0f, 0.0f));
    // Apart from its id the record is zero, so the marker stands at the origin of bone 1, at (100,
    // 0, 0).
    ObjectMarkerRecord marker{};
    marker.id = 3;
    // The primitive, the marker it points to and the model state are linked by plain pointers, so
    // all of them stay in this scope until the last call.
    InstancePrimitive primitive{129, 0, kPrimitiveMarker, 1, reinterpret_cast<const uint8_t*>(&marker)};
    InstanceModelState state;
    state.primitives = &primitive;
    state.primitiveCount = 1;
    Instance owner;
    owner.serial = 5;
    owner.object = &object.entry;
    owner.modelState = &state;
    owner.boneMatrices = bones;
    owner.boneCountOverride = 2;

    // In model space vertex 0 would lie on the marker; placed by its bone it
    // is 50 away, while vertex 1 (segment 1) is 3 away.
    const ObjectModelVertex vertices[3] = {{100, 0, 0, 0, 0}, {3, 0, 0, 0, 1}, {40, 0, 0, 0, 1}};
    // A mesh made by hand and passed straight in: the object's own vertices play no part in the
    // marking.
    SpreadMesh mesh;
    mesh.vertexCount = 3;
    mesh.vertices = vertices;
    std::vector<uint8_t> states = {60, 60, 60};
    // A negative number selects a marker, here marker 3. Placed by their bones the vertices stand
    // at (100, 0, 50), (103, 0, 0) and (140, 0, 0), so they are 50, 3 and 40 away. The nearest is
    // raised, 60 + 10 = 70, where the segment path would lower it.
    FX_MarkVertices(&owner, mesh, states.data(), -3, 0, 10);
    EXPECT_EQ(states, (std::vector<uint8_t>{60, 70, 60})) << "raised by the delta";
    // 70 + 100 = 170 would run into bit 128, which the spreads use for the pass's phase, so the
    // level stops at 127.
    FX_MarkVertices(&owner, mesh, states.data(), -3, 0, 100);
    EXPECT_EQ(states[1], 127) << "raised no higher than 127";
    FX_MarkVertices(&owner, mesh, states.data(), -3, 20, 0);
    EXPECT_EQ(states[1], 20) << "delta 0 sets the value";
    FX_MarkVertices(&owner, mesh, states.data(), -4, 0, 10);
    EXPECT_EQ(states, (std::vector<uint8_t>{60, 20, 60})) << "a marker the owner lacks marks nothing";
}

TEST_F(ModelVertexData, OnceTheBlendsTargetIsGoneItsMarksNoLongerReadTheTargetsVertices) {
    // Held by pointer so that the object can be destroyed in the middle of the test while the
    // owner lives on.
    auto object = std::make_unique<testing_fx::ArenaObject>(ObjectWithMeshAt(5, 3));
    Instance owner;
    owner.serial = 8;
    owner.object = &object->entry;
    ASSERT_EQ(FX_StartGlobalVertexBlend(&owner, 2, 50, 1, 400, 1), 1);
    // Segment 1 begins at vertex 0, which the start left at 127: 127 - 30 = 97.
    FX_MarkGlobalVertexBlend(&owner, 1, 30, 0);
    const GlobalVertexBlend& b = FX_GlobalVertexBlend();
    EXPECT_EQ(b.states[0], 97) << "the first vertex of segment 1, lowered while the target lives";
    // The target dies and its object's data goes with it.
    owner.serial = 9;
    // owner.object still points at the freed entry from here on. What tells the blend that its
    // target is gone is the serial, now 9 where it was 8 at the start.
    object.reset();
    // A mark that still took effect would bring the byte down to 67.
    FX_MarkGlobalVertexBlend(&owner, 1, 30, 0);
    EXPECT_EQ(b.states[0], 97) << "nothing left to find segment 1 in";
    // The restart refills the bytes and sets a random one; the first vertex
    // of segment 5 is not looked for in vertices that are gone.
    FX_RestartGlobalVertexBlend(&owner, false);
    EXPECT_TRUE(b.locked);
    // Ended while its target lives: the end clears the target's spread type.
    FX_ClearGlobalVertexBlend();
}

namespace {
SpreadMesh g_bigMesh;
const SpreadMesh* BigMesh(const Instance*) { return &g_bigMesh; }
}  // namespace

TEST_F(ModelVertexData, AModelOfMoreThan32767TrianglesStillEndsASpreadsPass) {
    const std::vector<ObjectModelVertex> vertices = {{0, 0, 0, 0, 1}, {10, 0, 0, 0, 1}, {0, 10, 0, 0, 1}};
    // The same triangle 40000 times over, since the test is about their number. 40000 does not fit
    // in a signed 16-bit counter, while the 20000 reached after one update does.
    const std::vector<ObjectModelTriangle> triangles(40000, ObjectModelTriangle{0, 1, 2, 0});
    g_bigMesh = SpreadMesh{};
    g_bigMesh.vertexCount = 3;
    g_bigMesh.vertices = vertices.data();
    g_bigMesh.triangleCount = static_cast<int32_t>(triangles.size());
    g_bigMesh.triangles = triangles.data();
    FX_SetSpreadMeshSource(&BigMesh);
    Instance owner;
    owner.serial = 6;
    FxSpreadRow row = StartAtSegment(1, 0);
    // Set in the row, this number is used instead of the mesh's own, and two updates make exactly
    // one pass.
    row.trianglesPerFrame = 20000;
    FXModelSpread* s = FX_CreateModelSpread(&owner, row);
    ASSERT_NE(s, nullptr);
    ParticleSystem system;
    system.halfSteps = 1;
    FX_ModelSpreadUpdate(s, &system, nullptr);
    EXPECT_EQ(s->progress, 20000);
    FX_ModelSpreadUpdate(s, &system, nullptr);
    EXPECT_EQ(s->progress, 0) << "the pass ended at its 40000th triangle";
    EXPECT_EQ(s->phase, 0) << "and the next one began";
    // g_bigMesh points into the two vectors above, which end with this body, so the source is
    // taken away before they go.
    FX_SetSpreadMeshSource(nullptr);
}
