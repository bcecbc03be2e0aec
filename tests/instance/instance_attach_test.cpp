// Attachments, links, markers, hidden parts and mirror segments.
#include "instance/instance_attach.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "instance/instance_birth.h"
#include "instance/instance_kill.h"
#include "instance/instance_message.h"
#include "instance/instance_pool.h"
#include "instance/instance_relocate.h"
#include "instance/instance_services.h"
#include "datagen/demo_data.h"
#include "datagen/object_list_writer.h"
#include "datagen/object_writer.h"
#include "instance_test_support.h"
#include "render/backend/model.h"

using instance_test::Log;
using instance_test::MarkerSpec;
using instance_test::TestObject;
using qel::Matrix4;
using qel::Vector3;

namespace {

uintptr_t Recording(Instance* instance, int32_t message, uintptr_t data) {
    const auto* other = reinterpret_cast<const Instance*>(data);
    Log().push_back(std::to_string(instance->introUniqueID) + ":" + std::to_string(message) + "/" +
                    std::to_string(other != nullptr && (message == 32 || message == 36) ? other->introUniqueID : 0));
    return 0;
}

std::vector<uint32_t> Children(const Instance* parent) {
    std::vector<uint32_t> ids;
    for (const Instance* c = parent->attachment.firstChild; c != nullptr; c = c->attachment.nextSibling)
        ids.push_back(c->introUniqueID);
    return ids;
}

class Attach : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        INSTANCE_ClearServiceHooks();
        Log().clear();
    }
    void TearDown() override {
        DestroyAll();
        INSTANCE_InitPool();
    }
    // Before an object of the test body goes away.
    static void DestroyAll() {
        for (Instance* i = INSTANCE_FirstActive(); i != nullptr;) {
            Instance* next = INSTANCE_NextActive(i);
            INSTANCE_Destroy(i, true);
            i = next;
        }
    }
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
    parent->scale = Vector3(2, 4, 1);
    b->scale = Vector3(1, 1, 1);
    for (Instance* child : {a, b, c}) INSTANCE_AttachTo(&child->attachment, parent, 0, 3, 0, 9);
    EXPECT_EQ(Children(parent), (std::vector<uint32_t>{4, 3, 2}));
    EXPECT_EQ(b->scale.x, 0.5f) << "the scale is divided by the parent's";
    EXPECT_EQ(b->scale.y, 0.25f);
    EXPECT_NE(b->flags2 & kInstanceFlag2Attached, 0u);
    INSTANCE_Detach(&b->attachment);
    EXPECT_EQ(Children(parent), (std::vector<uint32_t>{4, 2}));
    EXPECT_EQ(b->attachment.segment, -1);
    EXPECT_EQ(b->attachment.attachID, -1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"1:32/2", "1:32/3", "1:32/4", "1:36/3"}));
}

TEST_F(Attach, NoAttachIdMeansNoAttachMessageButDetachingStillTells) {
    Instance* parent = Spawn(1);
    Instance* child = Spawn(2);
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
    INSTANCE_AttachTo(&child->attachment, second, 0, -1, 0, -1);
    EXPECT_TRUE(Children(first).empty());
    EXPECT_EQ(Children(second), std::vector<uint32_t>{3});
    EXPECT_EQ(Log(), (std::vector<std::string>{"1:36/3"})) << "the old parent hears of the departure";

    INSTANCE_AttachTo(&second->attachment, grandchild, 0, -1, 0, -1);
    EXPECT_EQ(second->attachment.parentInstance, nullptr) << "a descendant cannot become the parent";
    INSTANCE_AttachTo(&second->attachment, second, 0, -1, 0, -1);
    EXPECT_EQ(second->attachment.parentInstance, nullptr) << "nor the instance itself";

    INSTANCE_SetStreamUnitID(second, 8);
    EXPECT_EQ(child->unitId, 8);
    EXPECT_EQ(grandchild->unitId, 8) << "the unit change walks the whole tree";
}

TEST_F(Attach, LinkedChildHangsOnAKeyedSlotThatDetachingRemoves) {
    TestObject withMarker(0, 0, 4, {MarkerSpec{1, 5, 6, Vector3(0, 0, 1)}});
    Instance* parent = Spawn(1, withMarker);
    Instance* child = Spawn(2);
    ASSERT_NE(parent->modelRecords, nullptr);
    parent->boneMatrices[2].m[3][0] = 10.0f;
    child->position = Vector3(10, 1, 0);
    InstanceLink::LinkToSegment(&child->attachment, parent, 2, 0, -1);
    ASSERT_EQ(child->attachment.parentInstance, parent);
    EXPECT_EQ(child->attachment.mode, kAttachModeLinked);
    const InstanceModelRecord& record = parent->modelRecords[0];
    ASSERT_EQ(record.slotCount, 1);
    EXPECT_EQ(child->attachment.segment, record.slots[0].key);
    EXPECT_EQ(record.slots[0].segment, 2);
    EXPECT_FLOAT_EQ(record.slots[0].offset[1], 1.0f) << "the offset in the bone's frame";
    Matrix4 slot;
    EXPECT_TRUE(INSTANCE_GetMarkerMatrixByFirstId(parent, record.slots[0].key, slot, false));
    EXPECT_FLOAT_EQ(slot.m[3][0], 10.0f);
    EXPECT_FLOAT_EQ(slot.m[3][1], 1.0f);
    // A tagged reference names the slot by key and gives its bone negated.
    const uint32_t key = record.slots[0].key;
    EXPECT_EQ(ResolveTaggedSegmentRef(parent, kSegmentRefSlotKey << 16 | key), -2);
    EXPECT_EQ(ResolveTaggedSegmentRef(parent, kSegmentRefSlotKey << 16 | ((key + 1) & 0xFFFF)), 0);
    EXPECT_EQ(ResolveTaggedSegmentRef(nullptr, kSegmentRefSlotKey << 16 | key), 0);
    INSTANCE_Detach(&child->attachment);
    EXPECT_EQ(parent->modelRecords[0].slotCount, 0);
    EXPECT_EQ(ResolveTaggedSegmentRef(parent, kSegmentRefSlotKey << 16 | key), 0);
    DestroyAll();
}

TEST_F(Attach, RelocatingMovesTheSlotsOnNoBoneWithTheInstanceAndLeavesBoneSlots) {
    TestObject withMarker(0, 0, 4, {MarkerSpec{1, 5, 6, Vector3(0, 0, 1)}});
    Instance* parent = Spawn(1, withMarker);
    ASSERT_NE(parent->modelRecords, nullptr);
    InstanceKeyedSlot free;
    free.offset[0] = 5.0f;
    InstanceKeyedSlot onBone = free;
    onBone.segment = 2;
    INSTANCE_AddKeyedSlot(parent, free);
    INSTANCE_AddKeyedSlot(parent, onBone);
    parent->boneMatrices[2].m[3][1] = 1.0f;
    const float offset[3] = {1.0f, 2.0f, 3.0f};
    INSTANCE_Relocate(parent, offset);
    const InstanceModelRecord& record = parent->modelRecords[0];
    EXPECT_FLOAT_EQ(record.slots[0].offset[0], 6.0f);
    EXPECT_FLOAT_EQ(record.slots[0].offset[1], 2.0f);
    EXPECT_FLOAT_EQ(record.slots[0].offset[2], 3.0f);
    EXPECT_FLOAT_EQ(record.slots[1].offset[0], 5.0f) << "a bone slot follows its bone";
    EXPECT_FLOAT_EQ(parent->boneMatrices[2].m[3][1], 3.0f);
    EXPECT_FLOAT_EQ(parent->position.z, 3.0f);

    // Without bone matrices the record is left alone.
    qel::Matrix4* bones = parent->boneMatrices;
    parent->boneMatrices = nullptr;
    INSTANCE_ShiftModelRecord(parent, offset);
    EXPECT_FLOAT_EQ(record.slots[0].offset[0], 6.0f);
    parent->boneMatrices = bones;
    DestroyAll();
}

// The demo crate as the demo data writes it: its one bone's sphere and marker
// become the instance's per-model records, and the marker is found by its id.
TEST_F(Attach, TheDemoCrateGivesItsInstancesASphereAndAMarker) {
    const datagen::ResSectionSpec section =
        datagen::BuildObjectSection(datagen::kDemoCrateObjectId, datagen::DemoCrateDefinition());
    const auto size = static_cast<uint32_t>(section.data.size());
    auto* bytes = static_cast<uint8_t*>(instance_test::ArenaZeroed(size));
    std::memcpy(bytes, section.data.data(), size);
    for (const auto& f : section.table0) {
        const uint32_t offset = qel::ArenaOffsetOf(bytes + f.targetOffset);
        std::memcpy(bytes + f.patchOffset, &offset, 4);
    }
    std::string why;
    ASSERT_TRUE(ObjectDefinition_Check(reinterpret_cast<const ObjectDefinition*>(bytes), size, &why)) << why;
    TestObject crate;
    crate.entry.objectData = bytes;
    Instance* i = Spawn(1, crate);
    ASSERT_NE(i->modelRecords, nullptr);
    EXPECT_EQ(i->modelRecords[0].primitiveCount, 2);
    EXPECT_EQ(i->modelRecords[0].primitives[0].type, kPrimitiveSphere);
    EXPECT_EQ(i->modelRecords[0].primitives[1].type, kPrimitiveMarker);
    Matrix4 m;
    EXPECT_TRUE(INSTANCE_GetMarkerMatrixByFirstId(i, datagen::kDemoCrateMarkerId, m, false));
    EXPECT_FALSE(INSTANCE_GetMarkerMatrixByFirstId(i, datagen::kDemoCrateMarkerId + 1, m, false));
    DestroyAll();
    qel::GetDefaultAllocator()->Free(bytes);
}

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
        std::memset(record, 0x11, sizeof record);
        if (c.offset != 0) {
            record[c.offset] = 0x34;
            record[c.offset + 1] = 0x92;
        }
        const InstancePrimitive primitive{0, 0, c.type, 0, record};
        EXPECT_EQ(GetPrimitiveSubId(&primitive), c.offset != 0 ? 0x9234 : 0) << int(c.type);
    }
    const InstancePrimitive noRecord{0, 0, kPrimitiveSphere, 0, nullptr};
    EXPECT_EQ(GetPrimitiveSubId(&noRecord), 0);
    EXPECT_EQ(GetPrimitiveSubId(nullptr), 0);
}

TEST_F(Attach, MarkersAreFoundByEitherIdAndUnknownKeysGiveThePosition) {
    TestObject withMarker(0, 0, 4, {MarkerSpec{1, 5, 6, Vector3(0, 2, 0)}}, 3);
    Instance* i = Spawn(1, withMarker);
    ASSERT_NE(i->modelRecords, nullptr);
    EXPECT_EQ(i->modelRecords[0].primitiveCount, 2) << "the marker and the sphere";
    EXPECT_EQ(i->modelRecords[0].primitives[1].type, kPrimitiveSphere);
    EXPECT_EQ(i->modelRecords[0].primitives[1].collisionClass, 47);
    i->position = Vector3(7, 8, 9);
    i->boneMatrices[1].m[3][2] = 4.0f;
    Matrix4 m;
    ASSERT_TRUE(INSTANCE_GetMarkerMatrixByFirstId(i, 5, m, false));
    EXPECT_FLOAT_EQ(m.m[3][1], 2.0f);
    EXPECT_FLOAT_EQ(m.m[3][2], 4.0f);
    ASSERT_TRUE(INSTANCE_GetMarkerMatrix(i, 6, m, false));
    EXPECT_FLOAT_EQ(m.m[3][2], 4.0f);

    EXPECT_FALSE(INSTANCE_GetMarkerMatrix(i, 99, m, false));
    EXPECT_FLOAT_EQ(m.m[3][0], 7.0f);
    EXPECT_FLOAT_EQ(m.m[0][0], 1.0f);
    EXPECT_FLOAT_EQ(m.m[0][1], 0.0f);
    Vector3 at;
    INSTANCE_GetBoneOrMarkerPosition(at, i, 0);
    EXPECT_EQ(at.x, 7.0f) << "n = 0 gives the position";
    INSTANCE_GetBoneOrMarkerPosition(at, i, -5);
    EXPECT_EQ(at.y, 2.0f);
    INSTANCE_GetBoneOrMarkerPosition(at, i, 1);
    EXPECT_EQ(at.z, 4.0f);
    EXPECT_FALSE(INSTANCE_GetBoneOrMarkerMatrix(m, i, 40)) << "past the bones";

    Instance* plain = Spawn(2);
    EXPECT_EQ(plain->modelRecords, nullptr);
    EXPECT_NE(plain->flags2 & kInstanceFlag2NoModelRecords, 0u);
    DestroyAll();
}

TEST_F(Attach, PartMaskAndHiddenPartBits) {
    Instance* i = Spawn(1);
    INSTANCE_ApplyPartMask(i, 0xFFFFFFFFu);
    EXPECT_EQ(i->hiddenParts, 0u) << "all shown";
    INSTANCE_ApplyPartMask(i, 0);
    EXPECT_EQ(i->hiddenParts, 0xFFFFFFFFu) << "all hidden";
    INSTANCE_ApplyPartMask(i, 0xFFFFFFFEu);
    EXPECT_EQ(i->hiddenParts, 1u) << "bit 0 drives part 0";
    INSTANCE_ApplyPartMask(i, 0xFFFFFFFDu);
    EXPECT_EQ(i->hiddenParts, 0x80000000u) << "bit 1 drives part 31";
    INSTANCE_SetHiddenPartBit(i, -1, true);
    EXPECT_EQ(i->hiddenParts, 0u) << "part -1 is part 31";
    INSTANCE_SetHiddenPartBit(i, 33, false);
    EXPECT_EQ(i->hiddenParts, 2u);
}

TEST(ModelMirror, SegmentsInAPairedRangeMapAcross) {
    const ModelMirrorEntry table[] = {{2, 10, 3}, {20, 21, 1}, {0, 0, 0}};
    Model model;
    model.mirrorTable = table;
    struct Case {
        int32_t in, out;
    };
    for (const Case& c : {Case{2, 10}, Case{4, 12}, Case{5, 5}, Case{11, 3}, Case{20, 21}, Case{21, 20}, Case{0, 0}})
        EXPECT_EQ(model.MirrorSegment(c.in), c.out) << c.in;
    EXPECT_EQ(Model().MirrorSegment(4), 4);
}
