// The game section's marker queries: 11 answers the frame of the section's
// marker (its root frame without one), 224 the world position of a marker
// the caller names, 221 the offset to its model's last kind-2 sphere, 225
// whether a marker carries a flag bit; and
// its grab (message 358), which joins the grabber at the descriptor's joint
// marker.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "uber_fixture.h"
#include "core/math/matrix.h"
#include "instance/record/instance_matrices.h"
#include "instance/messages/instance_message.h"
#include "instance/messages/instance_query.h"
#include "game/player/player_manager.h"
#include "game/player/player_point_lists.h"
#include "objects/small/engagement_object.h"
#include "objects/uber/uber_section_game.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "support/test_players.h"

namespace {

using namespace ubertest;

class UberSectionQueriesTest : public UberObjectTest {
protected:
    // The three sections cover the cases of a marker id: section 0 names marker 5, which the model
    // has, section 1 names none with -1, and section 2 names 9, which the model lacks.
    UberObjectComposite& Born() {
        datagen::ObjectModelSpec model;
        ObjectMarkerRecord marker{};
        marker.id = 5;
        marker.offset[0] = 10.0f;
        marker.offset[1] = 20.0f;
        model.markers = {marker};
        Uber uber;
        Uber::Section withMarker = UberOneState();
        withMarker.record.markerId = 5;
        Uber::Section without = UberOneState();
        without.record.markerId = -1;
        Uber::Section missing = UberOneState();
        missing.record.markerId = 9;
        uber.sections = {withMarker, without, missing};
        UberObjectComposite& c = CompositeOf(Place(uber, kTestUberScript, "test_uber", model));
        UpdateAll(c);
        return c;
    }
    // The section's root frame as the engine keeps it.
    static qel::Matrix4 Root(const Instance* s) {
        // The root frame sits one place before the first bone matrix, so index -1 is valid only
        // when the instance has that slot. Otherwise the frame is an identity matrix moved to the
        // instance's position.
        if (s->boneMatrices != nullptr && INSTANCE_HasRootSlot(s)) return s->boneMatrices[-1];
        qel::Matrix4 m;
        qel::Matrix4SetIdentity(m);
        m.m[3][0] = s->position.x;
        m.m[3][1] = s->position.y;
        m.m[3][2] = s->position.z;
        return m;
    }
    // The query answers with an address in an integer. The matrix is copied out, so a later query
    // cannot change an earlier answer.
    static qel::Matrix4 Answer11(Instance* section) {
        const auto* m = reinterpret_cast<const qel::Matrix4*>(INSTANCE_Query(section, 11));
        // ASSERT_NE cannot be used in a function that returns a value, so a null is reported here
        // and the next line falls back to a zero matrix.
        EXPECT_NE(m, nullptr);
        return m != nullptr ? *m : qel::Matrix4{};
    }
};

TEST_F(UberSectionQueriesTest, Query11AnswersTheSectionsMarkerFrameElseItsRoot) {
    UberObjectComposite& c = Born();
    qel::Matrix4 marker;
    ASSERT_TRUE(INSTANCE_GetMarkerMatrixByFirstId(c.GetSectionInstance(0), 5, marker, false));
    const qel::Matrix4 at = Answer11(c.GetSectionInstance(0));
    for (int32_t a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(at.m[3][a], marker.m[3][a]) << a;
    // Both the section without a marker id and the one whose id the model lacks must fall back to
    // the root frame.
    for (int32_t i : {1, 2}) {
        Instance* s = c.GetSectionInstance(i);
        const qel::Matrix4 root = Answer11(s);
        const qel::Matrix4 expected = Root(s);
        for (int32_t a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(root.m[3][a], expected.m[3][a]) << i << "/" << a;
    }
    // Without this difference the comparison for section 0 would also pass if query 11 gave the
    // root frame to every section.
    EXPECT_NE(at.m[3][0], Answer11(c.GetSectionInstance(1)).m[3][0]) << "the marker lies off the root";
}

TEST_F(UberSectionQueriesTest, Query224WritesTheNamedMarkersPositionIntoTheQueryVector) {
    UberObjectComposite& c = Born();
    // Section 1 has no marker of its own (-1), so the answer can only come from the id passed by
    // the caller.
    Instance* s = c.GetSectionInstance(1);
    qel::Matrix4 marker;
    ASSERT_TRUE(INSTANCE_GetMarkerMatrixByFirstId(s, 5, marker, false));
    float vector[4] = {};
    int32_t id = 5;
    // The vector is both input and output: its first four bytes carry the id as an integer, and
    // the position then overwrites them. The bits are copied, since assigning 5 would store the
    // float 5.0.
    std::memcpy(vector, &id, sizeof id);
    EXPECT_EQ(INSTANCE_QueryWithData(s, 224, reinterpret_cast<uintptr_t>(vector)), 1u);
    for (int32_t a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(vector[a], marker.m[3][a]) << a;
    EXPECT_EQ(vector[3], 1.0f);
    float unknown[4] = {};
    id = 6;
    std::memcpy(unknown, &id, sizeof id);
    EXPECT_EQ(INSTANCE_QueryWithData(s, 224, reinterpret_cast<uintptr_t>(unknown)), 0u);
    int32_t left = 0;
    // The first word is read back as an integer, because it must still hold the id 6 that was put
    // there.
    std::memcpy(&left, unknown, sizeof left);
    EXPECT_EQ(left, 6) << "nothing written for a marker the model lacks";
    // A null data word is refused with 0 and not read as a vector.
    EXPECT_EQ(INSTANCE_QueryWithData(s, 224, 0), 0u);
}

// A section whose model places markers joins every player's point lists at
// its birth; one without markers does not.
TEST_F(UberSectionQueriesTest, ASectionWithMarkersJoinsThePlayersPointLists) {
    // The players must exist before the composites are placed, because a section joins their lists
    // at its birth.
    test_players::SetPlayers(2);
    UberObjectComposite& c = Born();
    Uber uber;
    uber.sections = {UberOneState()};
    UberObjectComposite& bare = CompositeOf(Place(uber));
    UpdateAll(bare);
    for (int32_t i = 0; i < 2; ++i) {
        const Player* player = PlayerManager::GetPlayer(i);
        ASSERT_NE(player, nullptr);
        ASSERT_NE(player->m_pointLists, nullptr);
        EXPECT_TRUE(player->m_pointLists->Contains(c.GetSectionInstance(0))) << i;
        EXPECT_FALSE(player->m_pointLists->Contains(bare.GetSectionInstance(0))) << i;
    }
    // The players are global, so they are removed before another test runs.
    PlayerManager::Destroy();
}

// Query 225 asks whether any marker of the object's models has a flag bit:
// the data word names it modulo 32.
TEST_F(UberSectionQueriesTest, Query225FindsAFlagBitOnAnyMarkerOfTheObject) {
    datagen::ObjectModelSpec model;
    ObjectMarkerRecord plain{}, flagged{};
    plain.id = 1;
    flagged.id = 2;
    // Only the second marker has flags, so the search has to go on past the first. The shift uses
    // 1u because bit 31 does not fit a signed 1.
    flagged.flags = (1u << 3) | (1u << 31);
    model.markers = {plain, flagged};
    Uber uber;
    uber.sections = {UberOneState()};
    UberObjectComposite& c = CompositeOf(Place(uber, kTestUberScript, "test_uber", model));
    UpdateAll(c);
    Instance* s = c.GetSectionInstance(0);
    ASSERT_NE(s, nullptr);
    // 35 modulo 32 is 3, so it finds the same bit as 3 does. Bits 4 and 0 are set on neither
    // marker.
    const struct {
        uintptr_t word;
        uintptr_t answer;
    } cases[] = {{3, 1}, {35, 1}, {31, 1}, {4, 0}, {0, 0}};
    for (const auto& k : cases) EXPECT_EQ(INSTANCE_QueryWithData(s, 225, k.word), k.answer) << k.word;
    // An object whose markers carry no flags answers 0 for every bit.
    UberObjectComposite& bare = Born();
    EXPECT_EQ(INSTANCE_QueryWithData(bare.GetSectionInstance(0), 225, 3), 0u);
}

// Query 221: the offset to the last kind-2 sphere's centre placed by the
// instance's root frame; zero for a model without one.
TEST_F(UberSectionQueriesTest, Query221AnswersTheOffsetToTheLastKindTwoSphere) {
    datagen::ObjectModelSpec model;
    // The expected sphere is the third, at x 12. An answer of 4 would mean the first of kind 2 was
    // taken, and 40 that the kind was ignored.
    for (const auto& [kind, x] : {std::pair{2, 4}, {8, 40}, {2, 12}}) {
        ObjectBoneSphereRecord sphere{};
        // The kind is stored in the high byte of the flags: kind 2 becomes 0x0200.
        sphere.flags = static_cast<int16_t>(kind << 8);
        sphere.centre[0] = static_cast<int16_t>(x);
        sphere.centre[2] = 3;
        // The model takes raw sphere records of a fixed size, so the buffer starts as zeros and
        // the struct is copied over its front.
        std::vector<uint8_t> bytes(kObjectSphereSize);
        std::memcpy(bytes.data(), &sphere, sizeof sphere);
        model.spheres.push_back(bytes);
    }
    Uber uber;
    uber.sections = {UberOneState()};
    UberObjectComposite& c = CompositeOf(Place(uber, kTestUberScript, "test_uber", model));
    UpdateAll(c);
    Instance* s = c.GetSectionInstance(0);
    qel::Vector3 expected;
    const qel::Matrix4 root = Root(s);
    // The centre (12, 0, 3) is in the model's space. The root frame takes it to the world, and
    // subtracting the instance's position then gives the offset that the query answers.
    qel::Matrix4TransformPoint(expected, root, qel::Vector3(12, 0, 3));
    const auto* offset = reinterpret_cast<const float*>(INSTANCE_Query(s, 221));
    ASSERT_NE(offset, nullptr);
    EXPECT_FLOAT_EQ(offset[0], expected.x - s->position.x);
    EXPECT_FLOAT_EQ(offset[2], expected.z - s->position.z);

    UberObjectComposite& plain = Born();
    const auto* none = reinterpret_cast<const float*>(INSTANCE_Query(plain.GetSectionInstance(0), 221));
    // Having no such sphere is answered with the address of a zero vector, not with a null.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none[0], 0.0f);
    EXPECT_EQ(none[1], 0.0f);
    EXPECT_EQ(none[2], 0.0f);
}

// A grab joins the grabber once, applies a snapshot left by a load once and
// fires kind 22; a section without a descriptor makes no joint but still
// fires, here kind 20 with value 5.
TEST_F(UberSectionQueriesTest, AGrabJoinsTheGrabberAndFiresTheGrabConditions) {
    datagen::ObjectModelSpec model;
    // This is joint marker 0 of the model, the one that query 373 is expected to find for the
    // section with a grab descriptor.
    model.jointMarkers = {ObjectJointMarker{{0.0f, 0.0f, 10.0f, 0.0f}, {}, 0, 0, 0, 0}};
    Uber uber;
    Uber::Section held = UberOneState();
    held.grab = EngagementGrabJoint{};
    held.transitions = {UberEventTransition(22, 1)};
    held.states = {Uber::State{}, Uber::State{}};
    // A state follows only the transitions it lists by index, so the section's transition 0 has to
    // be named in state 0 to take effect there.
    held.states[0].transitions = {0};
    Uber::Section bare = UberOneState();
    bare.transitions = {UberEventTransition(20, 1, 5)};
    bare.states = {Uber::State{}, Uber::State{}};
    bare.states[0].transitions = {0};
    uber.sections = {held, bare};
    UberObjectComposite& c = CompositeOf(Place(uber, kTestUberScript, "test_uber", model));
    UpdateAll(c);
    Instance* box = BirthObject(datagen::DemoDropBoxDefinition(), qel::Vector3(0.0f, 0.0f, 100.0f), "demo_dropbox", 9101);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->rigidBody, nullptr);
    auto* section = GetUberObjectSectionVQ8(c.GetSectionInstance(0));
    ASSERT_NE(section, nullptr);
    ASSERT_NE(section->GrabDescriptor(), nullptr);
    EXPECT_EQ(INSTANCE_Query(c.GetSectionInstance(0), 373),
              reinterpret_cast<uintptr_t>(PHYSOBJ_FindJointMarker(c.GetSectionInstance(0), 0)))
        << "query 373: the descriptor's joint marker";
    // The comparison above would also hold if both sides were null, so the marker is checked to
    // exist.
    EXPECT_NE(INSTANCE_Query(c.GetSectionInstance(0), 373), 0u);
    EXPECT_EQ(INSTANCE_Query(c.GetSectionInstance(1), 373), 0u);
    // The snapshot is filled by hand as a load would leave it. Its limits[0][1] of 0.5 has to turn
    // up as the upper limit of the new joint's first axis.
    section->grabSnapshot.present = 1;
    section->grabSnapshot.limits[0][1] = 0.5f;
    section->grabSnapshot.flags = 8;
    // Counts are compared with this starting value, so joints that exist already do not matter.
    const int32_t before = GetMultibodySystem().GetJointCount();
    UberGrabMessage grab{nullptr, box};
    INSTANCE_PostMessage(c.GetSectionInstance(0), 358, reinterpret_cast<uintptr_t>(&grab));
    ASSERT_NE(section->grabJoint, nullptr);
    EXPECT_EQ(GetMultibodySystem().GetJointCount(), before + 1);
    EXPECT_EQ(section->grabSnapshot.present, 0) << "applied once";
    EXPECT_FLOAT_EQ(section->grabJoint->limit[0].high, 0.5f);
    EXPECT_NE(section->transition, nullptr) << "kind 22 fired";
    Joint* first = section->grabJoint;
    INSTANCE_PostMessage(c.GetSectionInstance(0), 358, reinterpret_cast<uintptr_t>(&grab));
    // The pointer shows that the joint was kept and the count that no other was added; a joint
    // replaced by a new one would pass the count alone.
    EXPECT_EQ(section->grabJoint, first);
    EXPECT_EQ(GetMultibodySystem().GetJointCount(), before + 1) << "a second grab makes no second joint";

    auto* plain = GetUberObjectSectionVQ8(c.GetSectionInstance(1));
    EXPECT_EQ(plain->GrabDescriptor(), nullptr);
    INSTANCE_PostMessage(c.GetSectionInstance(1), 358, reinterpret_cast<uintptr_t>(&grab));
    EXPECT_EQ(plain->grabJoint, nullptr);
    EXPECT_NE(plain->transition, nullptr) << "kind 20 with value 5 fired";
    // Message 391 ends the grab. The count is back at its starting value, so the joint is gone
    // from the system and not just forgotten by the section.
    INSTANCE_PostMessage(c.GetSectionInstance(0), 391, 0);
    EXPECT_EQ(GetMultibodySystem().GetJointCount(), before);
}

}  // namespace
