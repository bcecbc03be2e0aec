/*
 * Drives the engagement object, mostly as the demo lever, through messages and checks its query
 * answers, family data and burn record. A test shapes a definition, has the fixture birth it,
 * posts messages and reads the state back. Several numbers belong together: 434 chooses the
 * properties that query 85 reports, 358 and 391 make and release the joint that query 307 reports,
 * and query 23 yields the save record that message 35 restores. The part-variant and fire tests
 * also swap in an object entry or global hooks, which must be put back afterwards.
 */
#include "objects/small/engagement_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/math/random.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/loaded_section.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "datagen/object_writer.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/record/instance_services.h"
#include "objects/family/object_class.h"
#include "objects/family/object_anim.h"
#include "objects/family/object_family.h"
#include "objects/family/object_state.h"
#include "objects/family/reaction_component.h"
#include "physics/multibody_system.h"
#include "physics/physics_world.h"
#include "physical_birth_fixture.h"

namespace {

using qel::Vector3;

class EngagementObjectTest : public PhysicalBirthTest {
protected:
    Instance* Birth(const datagen::ObjectDefinitionSpec& spec, const Vector3& at = Vector3(),
                    const char* name = "demo_lever") {
        return BirthObject(spec, at, name, 716);
    }

    // A lever without reaction: no animation processor when `still`.
    static datagen::ObjectDefinitionSpec Plain(bool still) {
        datagen::ObjectDefinitionSpec spec = datagen::DemoLeverDefinition();
        // With states, transitions and burn removed, neither a reaction nor a fire can add to what
        // a test observes; the initial state of -1 matches the emptied list.
        spec.engagement->states.clear();
        spec.engagement->transitions.clear();
        spec.engagement->initialState = -1;
        spec.engagement->burn.reset();
        if (still) spec.flags2 |= 0x800;
        return spec;
    }

    // An unchecked cast: familyData is an EngagementObject only for an instance of the engagement
    // family, so other instances must not be passed here.
    static EngagementObject* Data(Instance* i) { return static_cast<EngagementObject*>(i->familyData); }
    static void Send(Instance* i, int32_t id, uintptr_t data = 0) { INSTANCE_PostMessage(i, id, data); }
};

}  // namespace

TEST_F(EngagementObjectTest, TheDemoLeverIsBornBurningWithItsReaction) {
    Instance* lever = Birth(datagen::DemoLeverDefinition());
    ASSERT_NE(lever, nullptr);
    ASSERT_TRUE(INSTANCE_HasFamily(lever, kFamilyEngagement));
    ASSERT_NE(Data(lever), nullptr);
    EXPECT_EQ(Data(lever)->flags & kObjStateFlagsAtBirth, kObjStateFlagsAtBirth);
    ASSERT_NE(lever->burnRecord, nullptr);
    EXPECT_EQ(lever->burnRecord->state, kBurnCatching) << "bit 15 at birth";
    ASSERT_NE(lever->reaction, nullptr);
    EXPECT_EQ(INSTANCE_Query(lever, 234), 0u);
    EXPECT_EQ(INSTANCE_Query(lever, 1), 32u | 0x40u) << "the burn answer ORed in";
    EXPECT_EQ(INSTANCE_Query(lever, 231), 1u) << "the reaction answer ORed in";
    EXPECT_NE(INSTANCE_Query(lever, 232), 0u);
    INSTANCE_Destroy(lever, false);
}

// Messages 22, 25, 297 and 298 play nothing on an object without an
// animation processor; 297 takes only an index below its count.
TEST_F(EngagementObjectTest, UseAnimationsNeedAProcessorAndAnIndexInRange) {
    struct Case {
        bool still;
        uint32_t count;
        int32_t message;
        uintptr_t index;
        bool plays;
    };
    const Case cases[] = {
        {false, 2, 297, 1, true},  {false, 2, 297, 2, false}, {false, 20, 297, 8, false},   // past the 8-byte list
        {false, 2, 298, 0, true},  {true, 2, 297, 0, false},  {true, 2, 298, 0, false},
    };
    // Two limits apply to message 297. With a count of 2, index 1 plays and index 2 does not; with
    // a count of 20, index 8 is still refused because the list holds entries 0 to 7.
    for (const Case& c : cases) {
        datagen::ObjectDefinitionSpec spec = Plain(c.still);
        spec.engagement->record.anim297Count = c.count;
        spec.engagement->record.anims297[0] = 1;
        spec.engagement->record.anims297[1] = 1;
        spec.engagement->record.anim298 = 1;
        spec.engagement->record.afterUseAnim = 0;
        Instance* i = Birth(spec);
        ASSERT_NE(i, nullptr);
        EngagementObject* data = Data(i);
        ASSERT_NE(data, nullptr);
        // Raised by hand so that a started animation becomes visible: playing clears the flag, and
        // a refused message leaves it set.
        data->flags |= kObjStateAnimEnded;
        Send(i, c.message, c.index);
        EXPECT_EQ((data->playAfterUse & 1u) != 0, c.plays) << c.message << " " << c.index << " still " << c.still;
        EXPECT_EQ((data->flags & kObjStateAnimEnded) == 0, c.plays) << c.message << " " << c.index;
        INSTANCE_Destroy(i, false);
    }
    // 22 and 25 change nothing on a still object.
    Instance* still = Birth(Plain(true));
    InstancePlayAnimData row{0, 1, 0, 0, 1};
    Send(still, 22, reinterpret_cast<uintptr_t>(&row));
    Send(still, 25, 2);
    EXPECT_TRUE(still->anim == nullptr || INSTANCE_GetCurrentAnim(still, 0) != 1u);
}

TEST_F(EngagementObjectTest, EngagementPropertiesAreChosenByIdOnly) {
    datagen::ObjectDefinitionSpec spec = Plain(false);
    spec.engagement->properties = {EngagementProperties{5, {}, 0}, EngagementProperties{12000, {}, 0},
                                   EngagementProperties{7, {}, 0}};
    Instance* i = Birth(spec);
    ASSERT_NE(i, nullptr);
    Send(i, 434, 7);
    const auto* chosen = reinterpret_cast<const EngagementProperties*>(INSTANCE_Query(i, 85));
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->id, 7);
    // 12000 is refused although the list has an entry with that id. 0 would be the first entry if
    // the value were taken as an index, and 99 is not in the list.
    for (const uintptr_t id : {uintptr_t{99}, uintptr_t{12000}, uintptr_t{0}}) {
        Send(i, 434, id);
        EXPECT_EQ(reinterpret_cast<const EngagementProperties*>(INSTANCE_Query(i, 85)), chosen)
            << "id " << id << " leaves them unchanged";
    }
}

TEST_F(EngagementObjectTest, AGrabbedObjectReleasedTwiceDestroysItsJointOnce) {
    datagen::ObjectDefinitionSpec spec = Plain(false);
    spec.modelRecords[0].jointMarkers = {ObjectJointMarker{{0.0f, 0.0f, 10.0f, 0.0f}, {}, 0, 0, 0, 0}};
    EngagementGrabJoint grab{};
    grab.marker = 0;
    spec.engagement->grabJoint = grab;
    Instance* lever = Birth(spec);
    Instance* box = Birth(datagen::DemoDropBoxDefinition(), Vector3(0.0f, 0.0f, 100.0f), "demo_dropbox");
    ASSERT_NE(lever, nullptr);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->rigidBody, nullptr);
    // The joint count belongs to the shared multibody system, so the checks are relative to it:
    // one more while grabbed, back to this value after both releases.
    const int32_t before = GetMultibodySystem().GetJointCount();
    EngagementGrabMessage m{box};
    Send(lever, 358, reinterpret_cast<uintptr_t>(&m));
    EXPECT_EQ(INSTANCE_Query(lever, 307), 1u);
    EXPECT_EQ(GetMultibodySystem().GetJointCount(), before + 1);
    Send(lever, 391, reinterpret_cast<uintptr_t>(&m));
    Send(lever, 391, reinterpret_cast<uintptr_t>(&m));
    EXPECT_EQ(INSTANCE_Query(lever, 307), 0u);
    EXPECT_EQ(GetMultibodySystem().GetJointCount(), before);
}

TEST_F(EngagementObjectTest, TheSaveRecordRoundTrips) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoLeverDefinition();
    spec.engagement->properties = {EngagementProperties{3, {}, 0}, EngagementProperties{4, {}, 0}};
    spec.engagement->points.clear();
    // States without linked properties leave the choice to message 434 alone; otherwise entering a
    // state could select one as well.
    for (auto& state : spec.engagement->states) state.properties = -1;
    Instance* lever = Birth(spec);
    ASSERT_NE(lever, nullptr);
    Send(lever, 46, 1);   // the reaction's state 1 (its engagement link, none, is posted)
    EXPECT_EQ(INSTANCE_Query(lever, 85), 0u);
    Send(lever, 434, 4);
    lever->burnRecord->state = kBurnBurning;
    lever->burnRecord->current = 42.0f;
    Data(lever)->grabSettings.present = 1;
    Data(lever)->grabSettings.limits[1][1] = 9.0f;
    const auto* out = reinterpret_cast<const InstanceScriptData*>(INSTANCE_Query(lever, 23));
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->size, 240);
    // The answer points at memory this test does not own, so the 240 bytes are copied before the
    // second lever is born and queried.
    std::vector<uint8_t> saved(out->data, out->data + out->size);

    Instance* fresh = Birth(spec);
    ASSERT_NE(fresh, nullptr);
    InstanceScriptData in{static_cast<int32_t>(saved.size()), saved.data()};
    Send(fresh, 35, reinterpret_cast<uintptr_t>(&in));
    const auto* restored = reinterpret_cast<const EngagementProperties*>(INSTANCE_Query(fresh, 85));
    ASSERT_NE(restored, nullptr) << "the saved choice outlives the restored state's link";
    EXPECT_EQ(restored->id, 4);
    EXPECT_EQ(INSTANCE_Query(fresh, 234), 1u) << "the reaction state";
    EXPECT_EQ(fresh->burnRecord->state, kBurnBurning) << "saved burning: lit again";
    EXPECT_EQ(fresh->burnRecord->current, 42.0f);
    EXPECT_EQ(Data(fresh)->grabSettings.limits[1][1], 9.0f);

    // A short record restores nothing.
    Send(fresh, 434, 3);
    // Only the size is cut; the bytes behind it still hold choice 4. The choice stays at 3, so the
    // record is refused as a whole rather than read as far as it goes.
    InstanceScriptData shortRecord{100, saved.data()};
    Send(fresh, 35, reinterpret_cast<uintptr_t>(&shortRecord));
    const auto* kept = reinterpret_cast<const EngagementProperties*>(INSTANCE_Query(fresh, 85));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->id, 3);
}

TEST_F(EngagementObjectTest, PartVariantsShowOnePartPerMaskAndSkipEmptyMasks) {
    Instance* i = Birth(Plain(false));
    ASSERT_NE(i, nullptr);
    // The list lives in the object data the instance reads: built in its section.
    auto* data = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(64, qel::kMemTagMisc));
    // Zeroed: the family lookup reads the definition's family reference at +4,
    // and a stale word there would point anywhere.
    std::memset(data, 0, 64);
    ObjectTrackerEntry entry;
    entry.objectData = data;
    entry.dataSize = 64;
    const ObjectTrackerEntry* saved = i->object;
    // The instance reads its object data through this entry. The entry is a local, so the saved
    // pointer must be back before the data is freed and the test returns.
    i->object = &entry;
    auto* masks = reinterpret_cast<uint32_t*>(data + 32);
    masks[0] = 0;            // no part: no draw
    masks[1] = 0x70;         // parts 4, 5 and 6
    auto* refs = reinterpret_cast<qel::Ref32<uint32_t>*>(data + 16);
    refs[0] = qel::Ref32<uint32_t>(&masks[0]);
    refs[1] = qel::Ref32<uint32_t>(&masks[1]);
    // With a count of 1 just the empty mask is visited; raising it to 2 later adds the 0x70 mask.
    EngagementPartVariants list{-1, 1, qel::Ref32<qel::Ref32<uint32_t>>(refs)};
    // An unchanged seed is the evidence that no random number was drawn; hiddenParts alone could
    // not tell a skipped mask from a wasted draw.
    const uint32_t seed = qel::GetRandomSineSeed();
    i->hiddenParts = 0;
    ENGAGE_RandomizeParts(i, &list);
    EXPECT_EQ(qel::GetRandomSineSeed(), seed) << "an empty mask draws nothing";
    EXPECT_EQ(i->hiddenParts, 0u);
    list.count = 2;
    ENGAGE_RandomizeParts(i, &list);
    // 0x70 covers bits 4 to 6. If part 5 is drawn, bits 4 and 6 are hidden and hiddenParts is
    // 0x50; the next check makes sure that no bit outside the mask was set.
    EXPECT_EQ(__builtin_popcount(i->hiddenParts & 0x70), 2) << "one of the three shown";
    EXPECT_EQ(i->hiddenParts & ~0x70u, 0u);
    i->object = saved;
    qel::GetDefaultAllocator()->Free(data);
}

// A burning object is a box obstacle around its box primitives (turned boxes
// counted by their corners) until it goes out.
TEST_F(EngagementObjectTest, ABurningObjectIsABoxObstacleUntilDoused) {
    // The hooks are lambdas without captures, so what they record has to be static. Statics keep
    // their contents if the test runs again in the same process, hence the clearing below.
    static std::vector<NavObstacleBox> made;
    static int32_t destroyed = 0;
    made.clear();
    destroyed = 0;
    NavObstacleHooks nav;
    nav.create = [](const NavObstacleBox& box, const NavObstacleParams&) -> void* {
        made.push_back(box);
        // The returned pointer stands as the obstacle's handle. Any non-null address will do,
        // since the destroy hook below ignores it.
        return &made;
    };
    NAVOBSTACLE_SetHooks(nav);
    PhysObjProximityHooks proximity;
    proximity.destroyObstacle = [](void*) { ++destroyed; };
    PHYSOBJ_SetProximityHooks(proximity);

    datagen::ObjectDefinitionSpec spec = datagen::DemoLeverDefinition();
    ObjectBoxRecord box{};
    // The edges are full lengths: 20 by 40 by 10 gives half extents of 10, 20 and 5, and the
    // quarter turn about z swaps the first two into 20, 10 and 5.
    box.edges[0] = 20.0f;
    box.edges[1] = 40.0f;
    box.edges[2] = 10.0f;
    box.orientation[2] = 0.70710678f;   // a quarter turn about z
    box.orientation[3] = 0.70710678f;
    spec.modelRecords[0].boxes = {box};
    Instance* lever = Birth(spec, Vector3(5.0f, 6.0f, 7.0f));
    ASSERT_NE(lever, nullptr);
    ASSERT_EQ(lever->burnRecord->state, kBurnCatching);
    Send(lever, kBurnMessageFire, 2);
    EXPECT_EQ(lever->burnRecord->state, kBurnBurning);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_NEAR(made[0].halfExtents.x, 20.0f, 1e-4f) << "the turned box's y edge lies along x";
    EXPECT_NEAR(made[0].halfExtents.y, 10.0f, 1e-4f);
    EXPECT_NEAR(made[0].halfExtents.z, 5.0f, 1e-4f);
    EXPECT_EQ(made[0].centre.x, 5.0f) << "centred on the instance";
    EXPECT_NE(lever->burnRecord->obstacle, nullptr);
    // -1 travels as the largest uintptr_t and douses the fire, where 2 lit it.
    Send(lever, kBurnMessageFire, static_cast<uintptr_t>(-1));
    EXPECT_EQ(lever->burnRecord->state, kBurnDoused);
    EXPECT_EQ(lever->burnRecord->obstacle, nullptr);
    EXPECT_EQ(destroyed, 1);
    // The hooks are global; left in place, they would go on recording for later tests.
    NAVOBSTACLE_SetHooks(NavObstacleHooks{});
    PHYSOBJ_SetProximityHooks(PhysObjProximityHooks{});
}
