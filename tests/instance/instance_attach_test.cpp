// Attachments, links, markers, hidden parts and mirror segments.
#include "instance/messages/instance_attach.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/model/instance_model_parts.h"
#include "instance/record/instance_physics_hooks.h"
#include "instance/record/instance_pool.h"
#include "instance/birth/instance_relocate.h"
#include "instance/record/instance_services.h"
#include "datagen/demo_data.h"
#include "datagen/object_list_writer.h"
#include "datagen/object_writer.h"
#include "instance_test_support.h"
#include "data/objects/object_loaded.h"
#include "instance/record/family_data.h"
#include "physics/collision_ray.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "render/backend/model.h"

using instance_test::Log;
using instance_test::MarkerSpec;
using instance_test::TestObject;
using qel::Matrix4;
using qel::Vector3;

namespace {

// Installed as the message handler by Spawn, it logs "receiver:message/other", so attaching 2 to 1
// reads "1:32/2". The data word is followed as an instance pointer for messages 32 and 36 alone;
// for other messages it may hold something else, so it is logged as 0 and never dereferenced.
uintptr_t Recording(Instance* instance, int32_t message, uintptr_t data) {
    const auto* other = reinterpret_cast<const Instance*>(data);
    Log().push_back(std::to_string(instance->introUniqueID) + ":" + std::to_string(message) + "/" +
                    std::to_string(other != nullptr && (message == 32 || message == 36) ? other->introUniqueID : 0));
    return 0;
}

// Walks the sibling chain from the parent's first child and returns the ids in list order, so a
// test can check both who hangs there and in which order. A parent without children gives an empty
// vector.
std::vector<uint32_t> Children(const Instance* parent) {
    std::vector<uint32_t> ids;
    for (const Instance* c = parent->attachment.firstChild; c != nullptr; c = c->attachment.nextSibling)
        ids.push_back(c->introUniqueID);
    return ids;
}

// Gives each test a fresh pool, no service hooks and an empty log. The log is shared between
// tests, so without the clearing a test would compare against messages left by the one before it.
class Attach : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        INSTANCE_ClearServiceHooks();
        Log().clear();
    }
    void TearDown() override {
        // Instances are torn down while the fixture's object is still alive, since their
        // definition data belongs to it. Resetting the pool first would lose the active list that
        // DestroyAll walks.
        DestroyAll();
        INSTANCE_InitPool();
    }
    // Before an object of the test body goes away.
    static void DestroyAll() {
        for (Instance* i = INSTANCE_FirstActive(); i != nullptr;) {
            // The successor is read before the destroy, because the walk cannot rely on the links
            // of a record that has just been torn down.
            Instance* next = INSTANCE_NextActive(i);
            INSTANCE_Destroy(i, true);
            i = next;
        }
    }
    // The handler is replaced after the birth has finished, so messages sent during birth do not
    // reach the log. The object passed in must outlive the instance: a test that passes a local
    // one calls DestroyAll before that local goes out of scope.
    Instance* Spawn(uint32_t id, TestObject& from) {
        Instance* i = INSTANCE_BirthObject(1, Vector3(), Vector3(), nullptr, &from.entry, 0, false, 0, id);
        i->messageHandler = &Recording;
        return i;
    }
    Instance* Spawn(uint32_t id) { return Spawn(id, object); }
    TestObject object;
};

}  // namespace

TEST_F(Attach, ChildrenAreListedNewestFirstAndDetachingOneKeepsTheOthers) {
    Instance* parent = Spawn(1);
    Instance* a = Spawn(2);
    Instance* b = Spawn(3);
    Instance* c = Spawn(4);
    // The division is componentwise: a child scale of (1, 1, 1) under this parent becomes 1/2 =
    // 0.5 in x and 1/4 = 0.25 in y. The scales are set before attaching because the attach call
    // does the dividing.
    parent->scale = Vector3(2, 4, 1);
    b->scale = Vector3(1, 1, 1);
    for (Instance* child : {a, b, c}) INSTANCE_AttachTo(&child->attachment, parent, 0, 3, 0, 9);
    EXPECT_EQ(Children(parent), (std::vector<uint32_t>{4, 3, 2}));
    EXPECT_EQ(b->scale.x, 0.5f) << "the scale is divided by the parent's";
    EXPECT_EQ(b->scale.y, 0.25f);
    EXPECT_NE(b->flags2 & kInstanceFlag2Attached, 0u);
    INSTANCE_Detach(&b->attachment);
    EXPECT_EQ(Children(parent), (std::vector<uint32_t>{4, 2}));
    // A detached attachment goes back to -1 for both segment and attach id, the values that stand
    // for "none".
    EXPECT_EQ(b->attachment.segment, -1);
    EXPECT_EQ(b->attachment.attachID, -1);
    // The parent is the receiver throughout: three attach messages (32) in call order, then one
    // detach message (36) naming the child that left. The sibling order 4, 3, 2 is therefore the
    // reverse of the message order.
    EXPECT_EQ(Log(), (std::vector<std::string>{"1:32/2", "1:32/3", "1:32/4", "1:36/3"}));
}

TEST_F(Attach, NoAttachIdMeansNoAttachMessageButDetachingStillTells) {
    Instance* parent = Spawn(1);
    Instance* child = Spawn(2);
    // With -1 for the attach id the link is still made, as the detach message below shows, but
    // message 32 is left out. A handler that pairs 32 with 36 can thus see a 36 without an earlier
    // 32.
    INSTANCE_AttachTo(&child->attachment, parent, 0, -1, 0, -1);
    EXPECT_TRUE(Log().empty());
    INSTANCE_Detach(&child->attachment);
    EXPECT_EQ(Log(), (std::vector<std::string>{"1:36/2"}));
}

TEST_F(Attach, AttachingElsewhereLeavesTheFirstParentAndCyclesAreRefused) {
    Instance* first = Spawn(1);
    Instance* second = Spawn(2);
    Instance* child = Spawn(3);
    Instance* grandchild = Spawn(4);
    INSTANCE_AttachTo(&child->attachment, first, 0, -1, 0, -1);
    INSTANCE_AttachTo(&grandchild->attachment, child, 0, -1, 0, -1);
    // No explicit detach comes before this call: attaching to a new parent first takes the child
    // out of the old one. The attachments here pass -1 as attach id, so the single log entry can
    // come from nothing but that departure.
    INSTANCE_AttachTo(&child->attachment, second, 0, -1, 0, -1);
    EXPECT_TRUE(Children(first).empty());
    EXPECT_EQ(Children(second), std::vector<uint32_t>{3});
    EXPECT_EQ(Log(), (std::vector<std::string>{"1:36/3"})) << "the old parent hears of the departure";

    // At this point the tree is second, child, grandchild. Hanging second below grandchild would
    // close a loop, and walks down the tree, such as the unit change below, would not end. The
    // refused call leaves the parent pointer null.
    INSTANCE_AttachTo(&second->attachment, grandchild, 0, -1, 0, -1);
    EXPECT_EQ(second->attachment.parentInstance, nullptr) << "a descendant cannot become the parent";
    INSTANCE_AttachTo(&second->attachment, second, 0, -1, 0, -1);
    EXPECT_EQ(second->attachment.parentInstance, nullptr) << "nor the instance itself";

    // Set on the top of the tree, the unit has to arrive two levels down. This also shows that
    // grandchild stayed under child when child changed parents.
    INSTANCE_SetStreamUnitID(second, 8);
    EXPECT_EQ(child->streamUnitID, 8);
    EXPECT_EQ(grandchild->streamUnitID, 8) << "the unit change walks the whole tree";
}

TEST_F(Attach, LinkedChildHangsOnAKeyedSlotThatDetachingRemoves) {
    TestObject withMarker(0, 0, 4, {MarkerSpec{1, 5, 6, Vector3(0, 0, 1)}});
    Instance* parent = Spawn(1, withMarker);
    Instance* child = Spawn(2);
    ASSERT_NE(parent->modelState, nullptr);
    // Bone 2 is moved to x = 10 and the child stands at (10, 1, 0), so in the bone's frame the
    // child is at (0, 1, 0). That difference is what the link stores as the slot's offset.
    parent->boneMatrices[2].m[3][0] = 10.0f;
    child->position = Vector3(10, 1, 0);
    InstanceLink::LinkToSegment(&child->attachment, parent, 2, 0, -1);
    ASSERT_EQ(child->attachment.parentInstance, parent);
    EXPECT_EQ(child->attachment.mode, kAttachModeLinked);
    const InstanceModelState& record = parent->modelState[0];
    ASSERT_EQ(record.slotCount, 1);
    // For a linked child the attachment's segment holds the slot's key, not a bone number. The
    // bone is found one step further, in the slot itself.
    EXPECT_EQ(child->attachment.segment, record.slots[0].key);
    EXPECT_EQ(record.slots[0].segment, 2);
    EXPECT_FLOAT_EQ(record.slots[0].offset[1], 1.0f) << "the offset in the bone's frame";
    Matrix4 slot;
    // A slot's key is looked up through the same call as a marker's first id. The result joins
    // bone and offset: x = 10 from the bone, y = 1 from the slot.
    EXPECT_TRUE(INSTANCE_GetMarkerMatrixByFirstId(parent, record.slots[0].key, slot, false));
    EXPECT_FLOAT_EQ(slot.m[3][0], 10.0f);
    EXPECT_FLOAT_EQ(slot.m[3][1], 1.0f);
    // A tagged reference names the slot by key and gives its bone negated.
    const uint32_t key = record.slots[0].key;
    EXPECT_EQ(ResolveTaggedSegmentRef(parent, kSegmentRefSlotKey << 16 | key), -2);
    // The tag fills the upper 16 bits and the key the lower 16. Masking key + 1 keeps a wrap past
    // 0xFFFF from spilling into the tag, so this tests an absent key and not a different tag.
    EXPECT_EQ(ResolveTaggedSegmentRef(parent, kSegmentRefSlotKey << 16 | ((key + 1) & 0xFFFF)), 0);
    EXPECT_EQ(ResolveTaggedSegmentRef(nullptr, kSegmentRefSlotKey << 16 | key), 0);
    // Detaching a linked child also removes its slot, so a tagged reference kept from before
    // resolves to 0 afterwards instead of to bone 2.
    INSTANCE_Detach(&child->attachment);
    EXPECT_EQ(parent->modelState[0].slotCount, 0);
    EXPECT_EQ(ResolveTaggedSegmentRef(parent, kSegmentRefSlotKey << 16 | key), 0);
    // The local test object dies at the end of this body, before TearDown runs, so its instance
    // has to go here.
    DestroyAll();
}

TEST_F(Attach, RelocatingMovesTheSlotsOnNoBoneWithTheInstanceAndLeavesBoneSlots) {
    TestObject withMarker(0, 0, 4, {MarkerSpec{1, 5, 6, Vector3(0, 0, 1)}});
    Instance* parent = Spawn(1, withMarker);
    ASSERT_NE(parent->modelState, nullptr);
    // Left with its default segment, this slot hangs on no bone and its offset is a place in the
    // world. The copy differs in its segment alone, so a difference in the results comes from the
    // bone.
    InstanceKeyedSlot free;
    free.offset[0] = 5.0f;
    InstanceKeyedSlot onBone = free;
    onBone.segment = 2;
    INSTANCE_AddKeyedSlot(parent, free);
    INSTANCE_AddKeyedSlot(parent, onBone);
    parent->boneMatrices[2].m[3][1] = 1.0f;
    // Moving by (1, 2, 3) takes the free slot from (5, 0, 0) to (6, 2, 3) and bone 2's y from 1 to
    // 3. The bone slot's offset is relative to its bone, so shifting it as well would move the
    // slot twice.
    const float offset[3] = {1.0f, 2.0f, 3.0f};
    INSTANCE_Relocate(parent, offset);
    const InstanceModelState& record = parent->modelState[0];
    EXPECT_FLOAT_EQ(record.slots[0].offset[0], 6.0f);
    EXPECT_FLOAT_EQ(record.slots[0].offset[1], 2.0f);
    EXPECT_FLOAT_EQ(record.slots[0].offset[2], 3.0f);
    EXPECT_FLOAT_EQ(record.slots[1].offset[0], 5.0f) << "a bone slot follows its bone";
    EXPECT_FLOAT_EQ(parent->boneMatrices[2].m[3][1], 3.0f);
    EXPECT_FLOAT_EQ(parent->position.z, 3.0f);

    // Without bone matrices the record is left alone.
    qel::Matrix4* bones = parent->boneMatrices;
    // A second shift would bring the free slot to 7; it stays at 6 because the function does
    // nothing without matrices. The pointer is put back below so that the tear-down finds the
    // instance as it was born.
    parent->boneMatrices = nullptr;
    INSTANCE_ShiftModelRecord(parent, offset);
    EXPECT_FLOAT_EQ(record.slots[0].offset[0], 6.0f);
    parent->boneMatrices = bones;
    DestroyAll();
}

// The demo crate as the demo data writes it: its one bone's sphere and marker
// become the instance's per-model records, and the marker is found by its id.
TEST_F(Attach, TheDemoCrateGivesItsInstancesASphereAndAMarker) {
    // The section is rebuilt in the arena because references inside object data are four-byte
    // arena offsets and cannot reach memory in a std::vector.
    const datagen::ResSectionSpec section =
        datagen::BuildObjectSection(datagen::kDemoCrateObjectId, datagen::DemoCrateDefinition());
    const auto size = static_cast<uint32_t>(section.data.size());
    auto* bytes = static_cast<uint8_t*>(instance_test::ArenaZeroed(size));
    std::memcpy(bytes, section.data.data(), size);
    // Each fix-up names a place to patch and a target, both counted from the section's start. The
    // target's arena offset is written over the four bytes at the patch place. This must come
    // before the birth, which follows those references.
    for (const auto& f : section.table0) {
        const uint32_t offset = qel::ArenaOffsetOf(bytes + f.targetOffset);
        std::memcpy(bytes + f.patchOffset, &offset, 4);
    }
    std::string why;
    ASSERT_TRUE(ObjectDefinition_Check(reinterpret_cast<const ObjectDefinition*>(bytes), size, &why)) << why;
    TestObject crate;
    // The tracker entry is pointed at the loaded bytes instead of the test object's own
    // definition. The bytes belong to this test and are freed at the end, after the instances that
    // read them are gone.
    crate.entry.objectData = bytes;
    Instance* i = Spawn(1, crate);
    ASSERT_NE(i->modelState, nullptr);
    EXPECT_EQ(i->modelState[0].primitiveCount, 2);
    EXPECT_EQ(i->modelState[0].primitives[0].type, kPrimitiveSphere);
    EXPECT_EQ(i->modelState[0].primitives[1].type, kPrimitiveMarker);
    Matrix4 m;
    EXPECT_TRUE(INSTANCE_GetMarkerMatrixByFirstId(i, datagen::kDemoCrateMarkerId, m, false));
    EXPECT_FALSE(INSTANCE_GetMarkerMatrixByFirstId(i, datagen::kDemoCrateMarkerId + 1, m, false));
    // Looked up again because the failed lookup just above may have changed the matrix; the
    // comparisons below need the found marker's.
    ASSERT_TRUE(INSTANCE_GetMarkerMatrixByFirstId(i, datagen::kDemoCrateMarkerId, m, false));
    // The starting value (7, 7, 7) would show up in the comparisons if the call reported success
    // without writing the point.
    Vector3 at(7, 7, 7);
    EXPECT_TRUE(INSTANCE_GetMarkerWorldPosition(at, i, datagen::kDemoCrateMarkerId));
    EXPECT_EQ(at.x, m.m[3][0]);
    EXPECT_EQ(at.z, m.m[3][2]) << "the marker's matrix translation";
    const Vector3 kept = at;
    EXPECT_FALSE(INSTANCE_GetMarkerWorldPosition(at, i, datagen::kDemoCrateMarkerId + 1));
    EXPECT_EQ(at.y, kept.y) << "a missing marker leaves the point";
    EXPECT_FALSE(INSTANCE_GetMarkerWorldPosition(at, nullptr, 1));
    DestroyAll();
    qel::GetDefaultAllocator()->Free(bytes);
}

// Every kind of primitive a bone lists becomes an entry of the model record,
// in bone order and, within a bone, spheres, boxes, markers, capsules, meshes,
// each with its kind's collision class and mask.
TEST_F(Attach, ModelRecordsTakeEachPrimitiveKindWithItsClassAndMask) {
    // This local object hides the fixture's member of the same name. Its sphere sits on bone 1 and
    // its marker on bone 3, so the two bones show the order by bone and bone 3 the order within
    // one.
    TestObject object(0, 0, 4, {MarkerSpec{3, 5, 6, Vector3()}}, 1);
    const auto* model = object.def->models.Get()[0].Get();
    // The bone table directly follows the model header in memory, hence the step of one header
    // past the model pointer.
    const auto* table = reinterpret_cast<const ObjectModelBoneTable*>(model + 1);
    ObjectModelBone& bone = table->bones.Get()[3];
    std::vector<void*> blocks;
    // Points a bone's reference at one new zeroed record and sets the count to 1. The blocks are
    // remembered in call order, box, capsule, mesh, for the identity check and the freeing below.
    auto give = [&blocks](qel::Ref32<uint8_t>& ref, uint8_t& count, size_t size) {
        blocks.push_back(instance_test::ArenaZeroed(size));
        ref = qel::Ref32<uint8_t>(static_cast<uint8_t*>(blocks.back()));
        count = 1;
    };
    // The bone has to be filled in before the spawn, because the model records are built at birth
    // from what the bones list at that moment.
    give(bone.boxes, bone.boxCount, kObjectBoxSize);
    give(bone.capsules, bone.capsuleCount, kObjectCapsuleSize);
    give(bone.meshes, bone.meshCount, kObjectMeshSize);
    Instance* i = Spawn(1, object);
    ASSERT_NE(i->modelState, nullptr);
    struct Expected {
        uint8_t type, collisionClass, collisionMask, segment;
    } const expected[] = {
        {kPrimitiveSphere, 47, 118, 1}, {kPrimitiveBox, 29, 36, 3},    {kPrimitiveMarker, 129, 0, 3},
        {kPrimitiveCapsule, 47, 118, 3}, {kPrimitiveMesh, 47, 118, 3},
    };
    ASSERT_EQ(i->modelState[0].primitiveCount, 5);
    for (int32_t k = 0; k < 5; ++k) {
        const InstancePrimitive& p = i->modelState[0].primitives[k];
        EXPECT_EQ(p.type, expected[k].type) << k;
        EXPECT_EQ(p.collisionClass, expected[k].collisionClass) << k;
        EXPECT_EQ(p.collisionMask, expected[k].collisionMask) << k;
        EXPECT_EQ(p.segment, expected[k].segment) << k;
    }
    // Since the entry points at the object's record and holds no copy, the blocks may be freed
    // only after DestroyAll.
    EXPECT_EQ(i->modelState[0].primitives[1].data, blocks[0]) << "the entry names its record in the object";
    DestroyAll();
    for (void* b : blocks) qel::GetDefaultAllocator()->Free(b);
}

// The installed marks: a segment test that ignores an instance passes through
// the geometries of its whole attachment tree (an attached part is in it, the
// part's own children are not) and leaves no instance marked.
TEST_F(Attach, ASegmentTestIgnoringAnInstanceSkipsItsAttachmentTree) {
    // The hooks stay installed beyond this test unless undone, so the tree marker is set back to
    // null on the last line of the body.
    PHYSICS_InstallInstanceHooks();
    MultibodySystemImpl& world = GetMultibodySystem();
    world.Reset();
    Instance* root = Spawn(1);
    Instance* child = Spawn(2);
    Instance* grandchild = Spawn(3);
    Instance* part = Spawn(4);
    Instance* belowPart = Spawn(5);
    Instance* stranger = Spawn(6);
    // The tree is root over child over grandchild, and root over part over belowPart; stranger
    // stays alone. The attached-part flag is set on part after it is attached.
    INSTANCE_AttachTo(&child->attachment, root, 0, -1, 0, -1);
    INSTANCE_AttachTo(&grandchild->attachment, child, 0, -1, 0, -1);
    INSTANCE_AttachTo(&part->attachment, root, 0, -1, 0, -1);
    INSTANCE_AttachTo(&belowPart->attachment, part, 0, -1, 0, -1);
    part->flags |= kInstanceFlagAttachedPart;
    // One unit box each down the z axis, the root's highest.
    Instance* stack[] = {root, child, grandchild, part, belowPart, stranger};
    // The geometries keep pointers into this array as user data, which is how a hit box leads back
    // to its instance. The boxes are therefore destroyed before the array goes out of scope.
    GeometryOwner owners[6];
    Geometry* boxes[6];
    for (int i = 0; i < 6; ++i) {
        owners[i].owner = stack[i];
        boxes[i] = world.CreateGeometry();
        // The centres run from z = 50 for the root down to z = 0 for the stranger in steps of 10,
        // so a ray coming down from z = 100 meets them in array order.
        boxes[i]->InitBox(Vector3(2, 2, 2), Vector3(0, 0, 50.0f - 10.0f * i));
        boxes[i]->SetUserData(&owners[i]);
    }
    constexpr uint32_t kGeometryRay = 0x1 | 0x80 | 0x40000 | 0x1000;   // class-1 boxes
    struct Case {
        Instance* ignore;
        int hit;   // index into the stack
    };
    // Ignoring the root skips boxes 0 to 3 and hits box 4, belowPart. The other rows still hit box
    // 0: ignoring an instance works downwards from it and never covers its parent.
    const Case cases[] = {{nullptr, 0}, {root, 4}, {child, 0}, {part, 0}, {grandchild, 0}, {belowPart, 0}};
    for (const Case& c : cases) {
        CollisionHit hit;
        ASSERT_TRUE(CollisionRayCast(kGeometryRay, Vector3(0, 0, 100), Vector3(0, 0, -100), hit, c.ignore));
        EXPECT_EQ(hit.geometry, boxes[c.hit]) << "ignoring " << (c.ignore ? c.ignore->introUniqueID : 0);
        for (const Instance* i : stack) EXPECT_EQ(i->flags & kInstanceFlagRayIgnored, 0u) << i->introUniqueID;
    }
    // Ignoring the child skips its box and the grandchild's but not the root's
    // from below; flags without the test bit still clear the marks.
    CollisionHit hit;
    // Starting at z = 35 going up, the ray meets child at 40 and then root at 50. Ignoring
    // grandchild must not hide its parent, so child is the hit.
    ASSERT_TRUE(CollisionRayCast(kGeometryRay, Vector3(0, 0, 35), Vector3(0, 0, 100), hit, grandchild));
    EXPECT_EQ(hit.geometry, boxes[1]);
    ASSERT_TRUE(CollisionRayCast(kGeometryRay, Vector3(0, 0, 25), Vector3(0, 0, 100), hit, child));
    EXPECT_EQ(hit.geometry, boxes[0]);
    // With no geometry bits set nothing can be hit, yet the marks made for the ignored root still
    // have to be cleared on the way out. A mark left behind would hide those boxes from later
    // casts.
    EXPECT_FALSE(CollisionRayCast(0u, Vector3(0, 0, 100), Vector3(0, 0, -100), hit, root));
    for (const Instance* i : stack) EXPECT_EQ(i->flags & kInstanceFlagRayIgnored, 0u);
    for (Geometry* g : boxes) world.DestroyGeometry(g);
    world.Reset();
    PHYSICS_SetInstanceTreeMarker(nullptr);
}

// An upper half of 0 reads the lower 16 bits as signed, so 0xFFFF gives -1; an upper half of 1
// reads them as unsigned, so 0x1FFFF gives 65535. The tags 3 and 0xFFFF are not known and give 0.
// None of these cases needs an instance.
TEST(ResolveTaggedSegmentRef, PlainNumbersBySignednessAndUnknownTagsAsZero) {
    struct Case {
        uint32_t value;
        int32_t expected;
    } cases[] = {{0x0000FFFF, -1}, {0x00007FFF, 32767}, {0x0001FFFF, 65535}, {0x00010005, 5}, {0x0003FFFF, 0},
                 {0xFFFF0001, 0}};
    for (const Case& c : cases) EXPECT_EQ(ResolveTaggedSegmentRef(nullptr, c.value), c.expected) << std::hex << c.value;
}

TEST(GetPrimitiveSubId, ReadsTheLastWordOfCollisionRecordsOnly) {
    uint8_t record[kObjectBoxSize] = {};
    struct Case {
        uint8_t type;
        uint32_t offset;   // where the sub-id sits; 0: the type has none
    } cases[] = {{kPrimitiveSphere, kObjectSphereSubIdOffset}, {kPrimitiveBox, kObjectBoxSubIdOffset},
                 {kPrimitiveCapsule, kObjectCapsuleSubIdOffset}, {kPrimitiveMesh, kObjectMeshSubIdOffset},
                 {kPrimitiveMarker, 0}, {2, 0}};
    for (const Case& c : cases) {
        // Refilled for each case so that the two bytes of the case before are gone. A read from a
        // wrong offset would then give 0x1111 and not a plausible value.
        std::memset(record, 0x11, sizeof record);
        if (c.offset != 0) {
            // Stored low byte first, 0x34 and 0x92 read as 0x9234. The top bit is set on purpose
            // of the check: a sign-extended read would come out negative and fail.
            record[c.offset] = 0x34;
            record[c.offset + 1] = 0x92;
        }
        const InstancePrimitive primitive{0, 0, c.type, 0, record};
        EXPECT_EQ(GetPrimitiveSubId(&primitive), c.offset != 0 ? 0x9234 : 0) << int(c.type);
    }
    // A primitive without a record and a null primitive both give 0, the same answer as a type
    // that has no sub-id.
    const InstancePrimitive noRecord{0, 0, kPrimitiveSphere, 0, nullptr};
    EXPECT_EQ(GetPrimitiveSubId(&noRecord), 0);
    EXPECT_EQ(GetPrimitiveSubId(nullptr), 0);
}

TEST_F(Attach, MarkersAreFoundByEitherIdAndUnknownKeysGiveThePosition) {
    TestObject withMarker(0, 0, 4, {MarkerSpec{1, 5, 6, Vector3(0, 2, 0)}}, 3);
    Instance* i = Spawn(1, withMarker);
    ASSERT_NE(i->modelState, nullptr);
    EXPECT_EQ(i->modelState[0].primitiveCount, 2) << "the marker and the sphere";
    EXPECT_EQ(i->modelState[0].primitives[1].type, kPrimitiveSphere);
    EXPECT_EQ(i->modelState[0].primitives[1].collisionClass, 47);
    // Position and bone matrix are set separately after birth, so they disagree: the marker
    // follows bone 1 and lies at (0, 2, 4) while the instance says (7, 8, 9). Each result thus
    // reveals which source it came from.
    i->position = Vector3(7, 8, 9);
    i->boneMatrices[1].m[3][2] = 4.0f;
    Matrix4 m;
    ASSERT_TRUE(INSTANCE_GetMarkerMatrixByFirstId(i, 5, m, false));
    EXPECT_FLOAT_EQ(m.m[3][1], 2.0f);
    EXPECT_FLOAT_EQ(m.m[3][2], 4.0f);
    ASSERT_TRUE(INSTANCE_GetMarkerMatrix(i, 6, m, false));
    EXPECT_FLOAT_EQ(m.m[3][2], 4.0f);

    // An unknown id returns false but still fills the matrix, with no rotation and the instance's
    // position as translation. Callers that skip the return value get a usable place.
    EXPECT_FALSE(INSTANCE_GetMarkerMatrix(i, 99, m, false));
    EXPECT_FLOAT_EQ(m.m[3][0], 7.0f);
    EXPECT_FLOAT_EQ(m.m[0][0], 1.0f);
    EXPECT_FLOAT_EQ(m.m[0][1], 0.0f);
    Vector3 at;
    INSTANCE_GetBoneOrMarkerPosition(at, i, 0);
    EXPECT_EQ(at.x, 7.0f) << "n = 0 gives the position";
    // The sign of the number picks the lookup: negative means a marker by its first id, so -5
    // finds marker 5 at y = 2; positive means a bone, so 1 gives bone 1 at z = 4.
    INSTANCE_GetBoneOrMarkerPosition(at, i, -5);
    EXPECT_EQ(at.y, 2.0f);
    INSTANCE_GetBoneOrMarkerPosition(at, i, 1);
    EXPECT_EQ(at.z, 4.0f);
    EXPECT_FALSE(INSTANCE_GetBoneOrMarkerMatrix(m, i, 40)) << "past the bones";

    Instance* plain = Spawn(2);
    EXPECT_EQ(plain->modelState, nullptr);
    EXPECT_NE(plain->flags2 & kInstanceFlag2NoModelRecords, 0u);
    DestroyAll();
}

TEST_F(Attach, PartMaskAndHiddenPartBits) {
    Instance* i = Spawn(1);
    // The mask and the stored bits have opposite senses: a set mask bit shows a part, a set bit in
    // hiddenParts hides it.
    INSTANCE_ApplyPartMask(i, 0xFFFFFFFFu);
    EXPECT_EQ(i->hiddenParts, 0u) << "all shown";
    INSTANCE_ApplyPartMask(i, 0);
    EXPECT_EQ(i->hiddenParts, 0xFFFFFFFFu) << "all hidden";
    INSTANCE_ApplyPartMask(i, 0xFFFFFFFEu);
    EXPECT_EQ(i->hiddenParts, 1u) << "bit 0 drives part 0";
    // The mask runs backwards against the parts: bit n drives part (32 - n) modulo 32. Bit 0 stays
    // with part 0 and bit 1 goes to part 31, hence 0x80000000.
    INSTANCE_ApplyPartMask(i, 0xFFFFFFFDu);
    EXPECT_EQ(i->hiddenParts, 0x80000000u) << "bit 1 drives part 31";
    INSTANCE_SetHiddenPartBit(i, -1, true);
    EXPECT_EQ(i->hiddenParts, 0u) << "part -1 is part 31";
    // Part numbers wrap at 32, so 33 is part 1 and hiding it sets the value 2. The last argument
    // means "show": true clears the bit, false sets it.
    INSTANCE_SetHiddenPartBit(i, 33, false);
    EXPECT_EQ(i->hiddenParts, 2u);
}

// A pieced object shows and hides its parts on its pieces: an articulated
// one on itself too, a breakable one never on itself.
TEST_F(Attach, PiecedObjectsShowAndHidePartsOnTheirPieces) {
    struct Case {
        uint16_t family;
        bool ownMaskFollows;
    };
    for (const Case& c : {Case{kFamilyArticulated, true}, Case{kFamilyBreakable, false}}) {
        TestObject pieced;
        // The family is read from the definition, so the header must be in place before the
        // instance is spawned. It is freed only once the instances are destroyed.
        auto* header = static_cast<ObjectFamilyHeader*>(instance_test::ArenaZeroed(sizeof(ObjectFamilyHeader)));
        header->familyId = c.family;
        header->tag = kObjectFamilyTag;
        pieced.def->familyData = qel::Ref32<ObjectFamilyHeader>(header);
        Instance* whole = Spawn(1, pieced);
        Instance* a = Spawn(2);
        Instance* b = Spawn(3);
        Instance* gone = Spawn(4);
        PiecedFamilyData data;
        PieceSet& set = data.pieceSet;
        set.count = 3;
        set.SetPiece(0, a);
        // The piece that dies sits between two living ones, so b is reached only if the walk goes
        // on past a stale handle.
        set.SetPiece(1, gone);
        set.SetPiece(2, b);
        whole->familyData = &data;
        INSTANCE_Kill(gone);
        INSTANCE_DestroyKilled();
        Instance* reused = Spawn(5);   // may take the torn-down record: its stale handle must not reach it
        INSTANCE_SetHiddenPartBit(whole, 3, false);
        EXPECT_EQ(a->hiddenParts, 8u) << c.family;
        EXPECT_EQ(b->hiddenParts, 8u) << c.family;
        EXPECT_EQ(reused->hiddenParts, 0u) << c.family;
        EXPECT_EQ(whole->hiddenParts, c.ownMaskFollows ? 8u : 0u) << c.family;
        // Starting from everything hidden, showing part 3 clears the value 8. The articulated
        // whole goes to 0xFFFFFFF7 and the breakable one keeps its mask untouched, while piece a
        // drops from 8 to 0.
        whole->hiddenParts = 0xFFFFFFFFu;
        INSTANCE_SetHiddenPartBit(whole, 3, true);
        EXPECT_EQ(a->hiddenParts, 0u) << c.family;
        EXPECT_EQ(whole->hiddenParts, c.ownMaskFollows ? 0xFFFFFFF7u : 0xFFFFFFFFu) << c.family;
        set.count = 1000;   // a count past the list stops at its end
        INSTANCE_SetHiddenPartBit(whole, 4, false);
        EXPECT_EQ(a->hiddenParts, 0x10u) << c.family;
        // The family data lives on this stack frame, so the pointer is cleared before the
        // tear-down.
        whole->familyData = nullptr;
        DestroyAll();
        qel::GetDefaultAllocator()->Free(header);
    }
}

// Parts are keyed by the bone they hang on: hiding a key switches its parts
// off, and the instance shows no part once none stays on (or all were hidden).
TEST_F(Attach, HidingModelPartsSwitchesOffTheKeyedPartsAndMarksWhenNoneIsLeft) {
    TestObject parts(0, 0, 4, {{2, 7, 8, Vector3()}}, 1);   // a sphere on bone 1, a marker on bone 2
    TestObject bare;
    // Writes one letter per primitive, 'x' for switched off and 'o' for on, then " none" once the
    // instance is flagged as showing no part. It needs model records, so the bare object below is
    // checked by its flag instead.
    auto state = [](const Instance* i) {
        std::string s;
        for (int32_t k = 0; k < i->modelState[0].primitiveCount; ++k) s += i->modelState[0].primitives[k].disabled ? 'x' : 'o';
        return s + ((i->flags3 & kInstanceFlag3NoPartVisible) ? " none" : "");
    };
    Instance* i = Spawn(1, parts);
    ASSERT_NE(i->modelState, nullptr);
    ASSERT_EQ(state(i), "oo");
    Instance_HideModelParts(i, 3);
    EXPECT_EQ(state(i), "oo") << "no part on bone 3";
    Instance_HideModelParts(i, 1);
    EXPECT_EQ(state(i), "xo");
    Instance_HideModelParts(i, 2);
    EXPECT_EQ(state(i), "xx none");
    Instance* j = Spawn(2, parts);
    // Key -1 stands for all keys at once and ends in the same state as hiding bones 1 and 2 one
    // after the other.
    Instance_HideModelParts(j, -1);
    EXPECT_EQ(state(j), "xx none");
    Instance* k = Spawn(3, bare);
    ASSERT_EQ(k->modelState, nullptr);
    Instance_HideModelParts(k, -1);
    EXPECT_EQ(k->flags3 & kInstanceFlag3NoPartVisible, 0u) << "no model records: nothing to hide";
    Instance_HideModelParts(nullptr, -1);
    DestroyAll();
}

TEST_F(Attach, ModelAccessorsFollowTheModelIndicesAndAnEmptySlotGivesTheDefaultModel) {
    TestObject marked(0, 0, 4, {{1, 7, 8, Vector3()}});
    Instance* i = Spawn(1, marked);
    qel::Ref32<ObjectModelHeader>* slots = marked.def->models.Get();
    const ObjectModelHeader* first = slots[0].Get();
    EXPECT_EQ(INSTANCE_GetModelData(i), first);
    EXPECT_EQ(INSTANCE_GetAnimModelData(i), first);
    ASSERT_NE(i->modelState, nullptr);
    EXPECT_EQ(INSTANCE_GetModelRecord(i), &i->modelState[0]);
    // An empty slot within the model count gives the shared default model, whereas an index past
    // the count gives null. The original reference is put back before the index is changed, so the
    // two cases stay apart.
    slots[0] = qel::Ref32<ObjectModelHeader>();
    EXPECT_EQ(INSTANCE_GetModelData(i), OBJECT_GetDefaultModel());
    slots[0] = qel::Ref32<ObjectModelHeader>(const_cast<ObjectModelHeader*>(first));
    i->modelIndex = 1;   // past the object's one model
    EXPECT_EQ(INSTANCE_GetModelData(i), nullptr);
    EXPECT_EQ(INSTANCE_GetModelRecord(i), nullptr);
    // The animation model does not follow modelIndex here: it still gives the first model while
    // the two index-based calls return null.
    EXPECT_EQ(INSTANCE_GetAnimModelData(i), first);
    i->modelIndex = 0;
    EXPECT_EQ(INSTANCE_GetModelData(nullptr), nullptr);
    EXPECT_EQ(INSTANCE_GetModelRecord(nullptr), nullptr);
    DestroyAll();
}

// Warping (family 50 only) to a found marker takes its place and turns +Z
// onto the marker's second row; without the marker it takes the target's
// place and rotation; either way message 358 names both instances.
TEST_F(Attach, WarpingToAMarkerIsForFamily50AndFallsBackToTheTarget) {
    TestObject warpable;
    auto* header = static_cast<ObjectFamilyHeader*>(instance_test::ArenaZeroed(sizeof(ObjectFamilyHeader)));
    header->familyId = 50;
    header->tag = kObjectFamilyTag;
    warpable.def->familyData = qel::Ref32<ObjectFamilyHeader>(header);
    TestObject marked(0, 0, 4, {MarkerSpec{1, 5, 6, Vector3(0, 2, 0)}});
    Instance* mover = Spawn(1, warpable);
    Instance* target = Spawn(2, marked);
    Instance* plain = Spawn(3);
    // Static because the handler is a plain function pointer, so its lambda cannot capture a
    // local. It is cleared first since it outlives one run of the test.
    static std::vector<std::pair<const Instance*, const Instance*>> warps;
    warps.clear();
    mover->messageHandler = [](Instance*, int32_t message, uintptr_t data) -> uintptr_t {
        const auto* w = reinterpret_cast<const InstanceWarpData*>(data);
        if (message == 358) warps.emplace_back(w->instance, w->target);
        return 0;
    };
    target->position = Vector3(7, 8, 9);
    target->rotation = Vector3(0, 0, 0.5f);
    target->boneMatrices[1].m[3][2] = 4.0f;

    // The marker is at (0, 2, 4), from its offset and bone 1's translation; the target's own (7,
    // 8, 9) plays no part when the marker is found. Turning +Z onto +Y is a quarter turn about x,
    // and only its size is checked.
    INSTANCE_NativeWarpToMarker(mover, target, 5);
    EXPECT_NEAR(mover->position.x, 0.0f, 1e-5f);
    EXPECT_NEAR(mover->position.y, 2.0f, 1e-5f);
    EXPECT_NEAR(mover->position.z, 4.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(mover->rotation.x), 1.5707964f, 1e-4f) << "+Z turned onto +Y";
    EXPECT_NEAR(mover->rotation.y, 0.0f, 1e-4f);
    EXPECT_NEAR(mover->rotation.z, 0.0f, 1e-4f);

    // Id 99 matches no marker, so the mover takes the target's position and its rotation of 0.5
    // about z. The x rotation from the first warp has to be gone.
    INSTANCE_NativeWarpToMarker(mover, target, 99);
    EXPECT_EQ(mover->position.x, 7.0f) << "an unknown marker: the target's place";
    EXPECT_NEAR(mover->rotation.z, 0.5f, 1e-5f);
    EXPECT_NEAR(mover->rotation.x, 0.0f, 1e-5f);
    ASSERT_EQ(warps.size(), 2u);
    EXPECT_EQ(warps[1].first, mover);
    EXPECT_EQ(warps[1].second, target);

    INSTANCE_NativeWarpToMarker(plain, target, 5);
    EXPECT_EQ(plain->position.x, 0.0f) << "not of family 50: nothing";
    EXPECT_EQ(plain->position.y, 0.0f);
    DestroyAll();
    qel::GetDefaultAllocator()->Free(header);
}

TEST(ModelMirror, SegmentsInAPairedRangeMapAcross) {
    // An entry is {first, other, count}: {2, 10, 3} pairs 2 to 4 with 10 to 12. So 4 is 2 past the
    // start and maps to 12, 11 maps back to 3, and 5 lies outside and stays 5. The entry with
    // count 0 ends the table.
    const ModelMirrorEntry table[] = {{2, 10, 3}, {20, 21, 1}, {0, 0, 0}};
    Model model;
    model.mirrorTable = table;
    struct Case {
        int32_t in, out;
    };
    for (const Case& c : {Case{2, 10}, Case{4, 12}, Case{5, 5}, Case{11, 3}, Case{20, 21}, Case{21, 20}, Case{0, 0}})
        EXPECT_EQ(model.MirrorSegment(c.in), c.out) << c.in;
    // Without a mirror table a segment maps to itself.
    EXPECT_EQ(Model().MirrorSegment(4), 4);
}
