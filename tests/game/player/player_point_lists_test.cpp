// The player's fourteen point lists: registering instances by their models'
// target points, groups by the definitions of the player's object data, the
// chosen node and its lock, picks, layouts and the scan.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/debug/trace.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "datagen/object_writer.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_point_lists.h"
#include "game/player/player_reticle.h"
#include "game/player/player_targeting.h"
#include "game/player/target_rules.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance/record/instance_target_points.h"
#include "sc_test_data.h"
#include "test_player_object.h"
#include "../../support/test_players.h"

namespace {

// Builds a one-player world for each test, feeds nodes into that player's lists and checks where
// they end up. Nodes enter through AddInstance, which reads the target points of an object made by
// PointObject, or through AddNode with a hand-written category mask. Define puts point-list
// definitions into the player's object data and runs Init again; without it a list has no groups
// and its nodes stay in the out group. Update then regroups and sorts, and the pick, choose and
// clear calls work on the result. The small query handlers decide whether an instance has health
// and how it is registered.
uintptr_t Healthy(Instance*, int32_t query) { return query == 30 ? 100 : 0; }
// Answers query 371 besides health, which keeps an instance out of the lists unless its flags hold
// kPointInstanceAlwaysListed.
uintptr_t Composite(Instance*, int32_t query) { return query == 371 ? 1 : (query == 30 ? 100 : 0); }
// Answers query 372 besides health, so that only the points of the model at modelIndex are
// registered.
uintptr_t CurrentModelOnly(Instance*, int32_t query) { return query == 372 ? 1 : (query == 30 ? 100 : 0); }

// Bone and offset stay zero from the value initialisation; a test that needs them sets them on the
// result.
ObjectTargetPoint TargetPointOf(int16_t flags, int32_t value) {
    ObjectTargetPoint p{};
    p.flags = flags;
    p.value = value;
    return p;
}

// An object whose models carry the given target points.
struct PointObject {
    // The entry refers to the block held by data, so a PointObject has to outlive the use of its
    // entry. The fixture's instances live longer than an object local to a test, which is why the
    // tests set a.object back to null.
    ObjectTrackerEntry entry;
    SCTestData data;
    // Makes one model record per inner vector, and slot m names record m, so modelIndex m selects
    // models[m]. An empty inner vector still gives a model, one without target points. With {{p},
    // {q, r}} slot 0 has one point and slot 1 has two.
    void Make(const std::vector<std::vector<ObjectTargetPoint>>& models, uint32_t classFlags = 0) {
        datagen::ObjectDefinitionSpec spec;
        spec.flags = classFlags;
        for (size_t m = 0; m < models.size(); ++m) {
            datagen::ObjectModelSpec model;
            model.targetPoints = models[m];
            spec.modelRecords.push_back(model);
            spec.modelSlots.push_back(static_cast<int32_t>(m));
        }
        datagen::SectionLayout layout;
        datagen::LayoutObjectDefinition(layout, spec);
        data.Place(layout, 0);
        entry.objectData = data.Block();
        entry.dataSize = data.Size();
        entry.name = "pointobject";
    }
    const ObjectDefinition* Definition() const { return reinterpret_cast<const ObjectDefinition*>(data.Block()); }
};

// Holds player 0 with its lists and three plain instances that the tests move, disable or kill by
// writing their fields. Each test starts from freshly initialised lists without definitions.
class PointLists : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        test_players::SetPlayers(1);
        player = PlayerManager::GetPlayer(0);
        self = player->m_instance;
        lists = player->m_pointLists;
        ASSERT_NE(lists, nullptr);
        savedSerial = self->serial;
        self->serial = 99;   // live, so the lists know their owner
        lists->Init(self);
        savedPosition = self->position;
        // Gives a, b and c the serials 101, 102 and 103, distinct from one another and from the
        // owner's 99. The serial must not be 0, since that is how a later test makes an instance
        // dead.
        uint32_t serial = 100;
        for (Instance* i : {&a, &b, &c}) {
            i->serial = ++serial;
            i->queryHandler = &Healthy;
        }
    }
    // Puts the player instance's fields back while the player still exists, so this comes before
    // Destroy. The object pointer is cleared because it may point at ownObject or at an object
    // local to the test, and the message handler because a test may have installed its own.
    void TearDown() override {
        self->object = nullptr;
        self->position = savedPosition;
        self->serial = savedSerial;
        self->messageHandler = nullptr;
        PlayerManager::Destroy();
        INSTANCE_InitPool();
    }
    // The player's own object carries these point-list definitions.
    void Define(const std::vector<datagen::PlayerDataSpec::PointListSpec>& defs) {
        datagen::PlayerDataSpec spec;
        spec.pointLists = defs;
        PlaceTestPlayerObject(ownData, ownObject, "pointplayer", spec);
        // The object has to be attached before Init, which takes the definitions from it.
        // ownObject and ownData are members so that the definitions stay valid for the whole test
        // body.
        self->object = &ownObject;
        lists->Init(self);
    }
    // Makes a definition with one group per inner vector. A group without rules accepts what the
    // groups before it refused, so {{kNear}, {}} reads as "within 100, then the rest". No ranking
    // is given here; a test that wants one sets it on the group itself.
    static datagen::PlayerDataSpec::PointListSpec List(int32_t index, std::vector<std::vector<PointRule>> groups,
                                                       uint32_t flags = 0) {
        datagen::PlayerDataSpec::PointListSpec list;
        list.list = index;
        list.flags = flags;
        for (auto& rules : groups) list.groups.push_back({rules, {}});
        return list;
    }
    // Points into the player's current object data, so the layout tests can compare a list's
    // definition by address. It also lets them hand one list's definition to another list.
    const PointListDefinition* DefinitionOf(int32_t list) const {
        return PLAYER_GetObjectData(self)->pointLists[list].Get();
    }
    // Walks the links from the front, so a comparison with the result checks both which instances
    // are in the group and their sequence.
    static std::vector<const Instance*> Order(const PointGroup& group) {
        std::vector<const Instance*> out;
        for (const PlayerPointNode* n = group.first; n != nullptr; n = n->next) out.push_back(n->point.handle.Get());
        return out;
    }

    Player* player = nullptr;
    Instance* self = nullptr;
    PlayerPointLists* lists = nullptr;
    Instance a, b, c;
    ObjectTrackerEntry ownObject;
    SCTestData ownData;
    qel::Vector3 savedPosition;
    uint32_t savedSerial = 0;
};

constexpr PointRule kNear{1, 1, 100.0f, {0.0f, 0.0f, 0.0f}};       // within 100
// No node passes this rule, so a scan that has to apply it ends without a candidate.
constexpr PointRule kNever{9, 0, 0.0f, {0.0f, 0.0f, 0.0f}};
// Has the same kind as kNear but no limit. Used as a group's ranking, it puts the smaller distance
// in front.
constexpr PointRule kNearestFirst{1, 0, 0.0f, {0.0f, 0.0f, 0.0f}};

// ---- Registering ----

TEST_F(PointLists, TwoModelsOfThreePointsGiveSixNodesInEveryListTheFlagsName) {
    PointObject object;
    object.Make({{TargetPointOf(1, 0), TargetPointOf(1, 1), TargetPointOf(1, 2)},
                 {TargetPointOf(1, 3), TargetPointOf(1, 4), TargetPointOf(0x41, 5)}});
    a.object = &object.entry;
    lists->AddInstance(&a);
    // Point flag 1 gives the category bits 1009 = 1 + 16 + 32 + 64 + 128 + 256 + 512, which are
    // bits 0 and 4 to 9. Two models of three points therefore leave 2 x 3 = 6 nodes in each of
    // these lists.
    for (int32_t list : {0, 4, 5, 6, 7, 8, 9}) EXPECT_EQ(lists->lists[list].nodeCount, 6) << list;
    EXPECT_EQ(lists->lists[3].nodeCount, 1) << "flag 0x40 names list 3";
    for (int32_t list : {1, 2, 10, 11, 12, 13}) EXPECT_EQ(lists->lists[list].nodeCount, 0) << list;
    EXPECT_TRUE(lists->Contains(&a));
    lists->AddInstance(&a);
    EXPECT_EQ(lists->lists[0].nodeCount, 6) << "registered once";
    a.object = nullptr;
}

// Bit n of the result admits the point to list n, and several flags combine by OR. For 0x4D = 0x40
// + 0x8 + 0x4 + 0x1 the parts are 0x8, 0x4, 0x2 and 1009, together 1023: lists 0 to 9. Flag 0x2
// names no list.
TEST_F(PointLists, EachPointFlagNamesItsCategoryBits) {
    struct Case {
        int16_t flags;
        uint32_t bits;
    } cases[] = {{0x1, 1009}, {0x4, 0x2}, {0x8, 0x4}, {0x40, 0x8}, {0x2, 0}, {0x4D, 1009 | 0xE}};
    for (const Case& c : cases) EXPECT_EQ(PointCategoryBits(c.flags), c.bits) << c.flags;
}

TEST_F(PointLists, WhoIsRegisteredAndWithWhichPoints) {
    PointObject object;
    object.Make({{TargetPointOf(1, 10)}, {TargetPointOf(1, 20), TargetPointOf(1, 21)}});
    PointObject none;
    none.Make({{}});
    PointObject listed;
    listed.Make({{}}, kPointObjectListedWithoutPoints);
    struct Case {
        const char* what;
        PointObject* object;
        InstanceQueryHandler query;
        uint32_t flags;
        uint8_t model;
        int32_t nodes;       // in list 0
        int32_t firstValue;
    } cases[] = {
        {"every model's points", &object, &Healthy, 0, 1, 3, 10},
        {"query 372: the current model's only", &object, &CurrentModelOnly, 0, 1, 2, 20},
        {"query 371: not registered", &object, &Composite, 0, 0, 0, 0},
        {"query 371 with flag bit 3: every model", &object, &Composite, kPointInstanceAlwaysListed, 0, 3, 10},
        {"no points: nothing", &none, &Healthy, 0, 0, 0, 0},
        {"no points, object bit 27: one node of value -1", &listed, &Healthy, 0, 0, 1, -1},
    };
    // The rows share instance a, so each one sets all four inputs and removes the instance again
    // at its end; a leftover node would be counted in the next row. In the first row modelIndex is
    // 1 and yet all 1 + 2 = 3 points are registered, because the index matters only with query
    // 372.
    for (const Case& c : cases) {
        a.object = &c.object->entry;
        a.queryHandler = c.query;
        a.flags = c.flags;
        a.modelIndex = c.model;
        lists->AddInstance(&a);
        EXPECT_EQ(lists->lists[0].nodeCount, c.nodes) << c.what;
        // No definition is set in this test, so the nodes are in the out group, with the point of
        // the earliest model read at the front.
        const PlayerPointNode* first = lists->lists[0].outGroup.first;
        if (c.nodes > 0 && first != nullptr) {
            EXPECT_EQ(first->point.value, c.firstValue) << c.what;
        }
        lists->RemoveInstance(&a);
        EXPECT_EQ(lists->lists[0].nodeCount, 0) << c.what;
        EXPECT_FALSE(lists->Contains(&a)) << c.what;
    }
    a.object = nullptr;
}

TEST_F(PointLists, TheOwnInstanceIsNeverRegisteredAndRemovingItChangesNothing) {
    PointObject object;
    object.Make({{TargetPointOf(1, 0)}});
    // The player's instance gets the same object as a, so it is refused for being the owner and
    // not for lack of target points.
    self->object = &object.entry;
    lists->AddInstance(self);
    EXPECT_FALSE(lists->Contains(self));
    EXPECT_EQ(lists->lists[0].nodeCount, 0);
    a.object = &object.entry;
    lists->AddInstance(&a);
    lists->RemoveInstance(self);
    EXPECT_EQ(lists->lists[0].nodeCount, 1);
    a.object = nullptr;
}

TEST_F(PointLists, APointCountPastTheObjectAddsNoNodeForTheExcessAndTheLoadRefusesIt) {
    PointObject object;
    object.Make({{TargetPointOf(1, 0), TargetPointOf(1, 1)}});
    const ObjectModelHeader* model = object.Definition()->models.Get()[0].Get();
    // The count is changed in place after the object was laid out, so the rest of the data stays
    // consistent and only this field is wrong.
    auto* table = const_cast<ObjectModelTargetPoints*>(ObjectModel_GetTargetPoints(model));
    ASSERT_NE(table, nullptr);
    // The count claims a million records: only the bytes up to the end of
    // the object can hold any.
    table->count = 1000000;
    std::string why;
    EXPECT_FALSE(ObjectDefinition_Check(object.Definition(), object.data.Size(), &why));
    EXPECT_NE(why.find("target points"), std::string::npos) << why;
    // The end of the object minus the start of the records, both as arena offsets, divided by the
    // record size; the integer division drops a partial record. The two real records fit, and any
    // bytes after them may make room for one more, hence the bound of 3 below.
    const uint64_t fits = (qel::ArenaOffsetOf(object.data.Block()) + object.data.Size() - table->points.Offset()) /
                          sizeof(ObjectTargetPoint);
    a.object = &object.entry;
    // The object was attached directly, without the load check that refuses it, so registering has
    // to respect the end of the data by itself.
    lists->AddInstance(&a);
    EXPECT_EQ(static_cast<uint64_t>(lists->lists[0].nodeCount), fits);
    EXPECT_LE(fits, 3u) << "nothing read past the object";
    a.object = nullptr;
}

// List 2 accepts only a mask with bit 2, that is 0x4. The first call has the bits for lists 0, 1
// and 3 and is refused, the second has the right bit but no instance. Neither may change the count
// or the links.
TEST_F(PointLists, ANodeOutsideTheMaskIsNotAdded) {
    PlayerPointList& list = lists->lists[2];
    EXPECT_EQ(list.AddNode(player, &a, 0x1 | 0x2 | 0x8, 0), nullptr);
    EXPECT_EQ(list.AddNode(player, nullptr, 0x4, 0), nullptr);
    EXPECT_EQ(list.nodeCount, 0);
    EXPECT_EQ(list.outGroup.first, nullptr);
    EXPECT_NE(list.AddNode(player, &a, 0x4, 0), nullptr);
    EXPECT_EQ(list.nodeCount, 1);
}

TEST_F(PointLists, ATargetPointsAimPointIsItsOffsetFromItsBoneAndOtherValuesTakeThePosition) {
    PointObject object;
    ObjectTargetPoint high = TargetPointOf(1, 5);
    high.offset[2] = 50.0f;
    ObjectTargetPoint boned = TargetPointOf(1, 6);
    boned.bone = 1;
    boned.offset[0] = 4.0f;
    object.Make({{high}, {boned}});
    a.object = &object.entry;
    a.position = qel::Vector3(10.0f, 20.0f, 30.0f);
    qel::Vector3 out(-1.0f, -1.0f, -1.0f);
    EXPECT_FALSE(INSTANCE_GetTargetPointPosition(out, &a, 7));
    EXPECT_EQ(out.x, -1.0f) << "left unchanged";
    // The instance has no bone matrices, so the offsets are added to its position: 30 + 50 = 80
    // along z for value 5 and 10 + 4 = 14 along x for value 6. No target point has value 7:
    // INSTANCE_GetTargetPointPosition fails for it, while GetTargetAimPoint falls back to the
    // plain position.
    struct Case {
        int32_t value;
        qel::Vector3 aim;
    } cases[] = {{5, {10.0f, 20.0f, 80.0f}}, {6, {14.0f, 20.0f, 30.0f}}, {7, {10.0f, 20.0f, 30.0f}}};
    for (const Case& c : cases) {
        ASSERT_TRUE(GetTargetAimPoint(player, out, &a, c.value)) << c.value;
        EXPECT_EQ(out.x, c.aim.x) << c.value;
        EXPECT_EQ(out.y, c.aim.y) << c.value;
        EXPECT_EQ(out.z, c.aim.z) << c.value;
    }
    EXPECT_FALSE(GetTargetAimPoint(player, out, nullptr, 5));
    a.object = nullptr;
}

// ---- Groups and the update ----

TEST_F(PointLists, NodesGoToTheFirstGroupTheyPassAndAreSortedThere) {
    Define({List(0, {{kNear}, {}})});
    PlayerPointList& list = lists->lists[0];
    // Set after Define, since Init builds the groups from the definition. The group keeps only a
    // pointer, which is fine for a constant of namespace scope.
    list.groups[0].ranking = &kNearestFirst;
    self->position = qel::Vector3(0.0f, 0.0f, 0.0f);
    a.position = qel::Vector3(90.0f, 0.0f, 0.0f);
    b.position = qel::Vector3(500.0f, 0.0f, 0.0f);
    c.position = qel::Vector3(10.0f, 0.0f, 0.0f);
    // Adding a node picks its group at once but does not sort. With the limit of 100, a (90) and c
    // (10) enter group 0 in the order they were added, and b (500) falls through to group 1; the
    // ranking takes effect only in Update.
    for (Instance* i : {&a, &b, &c}) list.AddNode(player, i, 1u, 0);
    EXPECT_EQ(Order(list.groups[0]), (std::vector<const Instance*>{&a, &c}));
    EXPECT_EQ(Order(list.groups[1]), (std::vector<const Instance*>{&b}));
    lists->Update(1.0f);
    EXPECT_EQ(Order(list.groups[0]), (std::vector<const Instance*>{&c, &a})) << "the first group sorted, nearest first";
    b.position = qel::Vector3(50.0f, 0.0f, 0.0f);
    lists->Update(1.0f);
    EXPECT_EQ(Order(list.groups[0]), (std::vector<const Instance*>{&c, &b, &a})) << "moved in at the end, then sorted";
    EXPECT_EQ(list.groups[1].count, 0);
}

TEST_F(PointLists, AnOrderedGroupIsUnchangedAfterOnePass) {
    PlayerPointList& list = lists->lists[0];
    PointGroup group;
    // The comparator is a plain function pointer, so its lambda can't capture and the counter has
    // to be static. It is reset by hand because a static keeps its value if the test is repeated.
    static int32_t calls;
    calls = 0;
    group.comparator = [](const PlayerPointList&, Player*, const PlayerPointNode* x, const PlayerPointNode* y,
                          const PointRule*) -> const PlayerPointNode* {
        ++calls;
        return x->point.value <= y->point.value ? x : y;
    };
    PlayerPointNode nodes[4];
    for (int32_t i = 0; i < 4; ++i) {
        nodes[i].point.value = i;
        group.Append(&nodes[i]);
    }
    group.Sort(list, player);
    // Four nodes have three neighbouring pairs, so exactly three calls show that the sort stops
    // after a pass that moved nothing.
    EXPECT_EQ(calls, 3) << "one pass over four nodes";
    int32_t expected = 0;
    for (const PlayerPointNode* n = group.first; n != nullptr; n = n->next) EXPECT_EQ(n->point.value, expected++);
    // Reversed, it sorts into order; MoveBefore keeps the links whole.
    group.MoveBefore(&nodes[3], &nodes[0]);
    group.Sort(list, player);
    expected = 0;
    for (const PlayerPointNode* n = group.first; n != nullptr; n = n->next) EXPECT_EQ(n->point.value, expected++);
    EXPECT_EQ(group.last, &nodes[3]);
    EXPECT_EQ(group.count, 4);
    for (PlayerPointNode& n : nodes) group.Unlink(&n);
    EXPECT_EQ(group.first, nullptr);
}

// The choice is locked by ChooseInstance while a is at 10, inside kNear. Moving a to 1000 makes
// Update put its node into the out group. Without the drop flag the locked choice survives and
// kChosenInOutGroup records where it stands; with the flag the choice is cleared.
TEST_F(PointLists, ALockedChoiceOutsideEveryGroupStaysChosenUnlessTheDefinitionDropsIt) {
    for (bool drop : {false, true}) {
        Define({List(0, {{kNear}}, drop ? kPointDefDropLockedOut : 0u)});
        PlayerPointList& list = lists->lists[0];
        a.position = qel::Vector3(10.0f, 0.0f, 0.0f);
        list.AddNode(player, &a, 1u, 0);
        lists->ChooseInstance(0, &a);
        ASSERT_EQ(lists->PickTarget(0), &a);
        a.position = qel::Vector3(1000.0f, 0.0f, 0.0f);
        lists->Update(1.0f);
        EXPECT_EQ(list.outGroup.count, 1) << drop;
        EXPECT_EQ(list.chosen != nullptr, !drop) << drop;
        EXPECT_EQ(lists->ChosenTarget(0)->Get(), drop ? nullptr : &a) << drop;
        if (!drop) {
            EXPECT_NE(list.flags & PlayerPointList::kChosenInOutGroup, 0u);
        }
        // The next pass defines the list anew and adds a again, so the node of this pass must be
        // gone first.
        lists->RemoveInstance(&a);
    }
}

TEST_F(PointLists, AnUntargetableChoiceTellsThePlayerAndDeadInstancesLoseTheirNodes) {
    Define({List(0, {{}})});
    PlayerPointList& list = lists->lists[0];
    list.AddNode(player, &a, 1u, 7);
    list.AddNode(player, &b, 1u, 8);
    lists->ChooseInstance(0, &a);
    static int32_t lost;
    static int32_t lostValue;
    lost = 0;
    // The lambda can't capture, so it reports through the two statics. It copies the value out
    // while the message is being handled instead of keeping the pointer to the message.
    self->messageHandler = [](Instance*, int32_t message, uintptr_t data) -> uintptr_t {
        if (message != kMessagePointChoiceLost) return 0;
        ++lost;
        lostValue = reinterpret_cast<const PointLostMessage*>(data)->point->value;
        return 1;
    };
    // This bit makes a untargetable although it still has health. Its node is not removed: it
    // moves to the out group, the choice is cleared and the player hears of the lost point by its
    // value 7.
    a.flags |= 1u << 21;
    lists->Update(1.0f);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(lostValue, 7);
    EXPECT_EQ(list.chosen, nullptr);
    EXPECT_EQ(list.outGroup.count, 1);
    // A crate that dies loses its node at the next update.
    b.serial = 0;
    lists->Update(1.0f);
    EXPECT_EQ(list.nodeCount, 1);
    // The one node left belongs to a and is in the out group, so group 0 is empty once b's node is
    // gone.
    EXPECT_EQ(list.groups[0].count, 0);
    self->messageHandler = nullptr;
}

// ---- Choosing ----

TEST_F(PointLists, ChoosingAnInstanceNoNodeHoldsClearsTheChoice) {
    PlayerPointList& list = lists->lists[4];
    list.AddNode(player, &a, 1u << 4, 0);
    lists->ChooseInstance(4, &a);
    EXPECT_EQ(lists->ChosenTarget(4)->Get(), &a);
    // The mask has two bits and the result must be 0x3, so a choice made from outside has to set
    // both of them.
    EXPECT_EQ(list.flags & (PlayerPointList::kLocked | PlayerPointList::kChosenFromOutside), 0x3u);
    EXPECT_EQ(list.lockTime, -1.0f);
    lists->ChooseInstance(4, &b);
    EXPECT_EQ(list.chosen, nullptr);
    EXPECT_EQ(lists->ChosenTarget(4)->Get(), nullptr);
    EXPECT_EQ(list.flags & (PlayerPointList::kChosenVisible | PlayerPointList::kChosenInOutGroup), 0u);
}

// A list chooses at most once between two updates, and later picks return that choice even if it
// has become null. An existing choice is still tested on each of these picks: when b loses its
// health, the same call drops it, clears its mark and takes c.
TEST_F(PointLists, TwoPicksBetweenUpdatesChooseOnceAndAnUntargetableChoiceIsReplaced) {
    Define({List(0, {{}})});
    PlayerPointList& list = lists->lists[0];
    list.AddNode(player, &a, 1u, 0);
    list.AddNode(player, &b, 1u, 0);
    EXPECT_EQ(lists->PickTarget(0), &a);
    EXPECT_NE(a.flags & kPointInstanceChosen, 0u) << "list 0 marks its choice";
    lists->RemoveInstance(&a);
    EXPECT_EQ(lists->PickTarget(0), nullptr) << "the second pick keeps the first's choice (gone now)";
    lists->Update(1.0f);
    EXPECT_EQ(lists->PickTarget(0), &b);
    // Lets the list choose again. Without this update the pick below could drop b but would not be
    // free to take c.
    lists->Update(1.0f);
    list.AddNode(player, &c, 1u, 0);
    b.queryHandler = nullptr;   // no health: untargetable
    EXPECT_EQ(lists->PickTarget(0), &c) << "dropped and replaced in the same call";
    EXPECT_EQ(b.flags & kPointInstanceChosen, 0u);
}

TEST_F(PointLists, AValidTargetIsAnEnabledTargetableNodeOutsideTheOutGroup) {
    Define({List(5, {{kNear}})});
    PlayerPointList& list = lists->lists[5];
    a.position = qel::Vector3(10.0f, 0.0f, 0.0f);
    b.position = qel::Vector3(900.0f, 0.0f, 0.0f);
    list.AddNode(player, &a, 1u << 5, 0);
    list.AddNode(player, &b, 1u << 5, 0);
    EXPECT_TRUE(lists->IsValidTarget(&a, 5));
    EXPECT_FALSE(lists->IsValidTarget(&b, 5)) << "in the out group";
    EXPECT_FALSE(lists->IsValidTarget(&c, 5)) << "no node";
    EXPECT_FALSE(lists->IsValidTarget(&a, 4)) << "another list";
    // The valid lists are 0 to 13, so 14 is the first index past the end and has to be answered
    // with false, not looked up.
    EXPECT_FALSE(lists->IsValidTarget(&a, 14));
    lists->SetInstanceEnabled(false, &a, -1);
    EXPECT_FALSE(lists->IsValidTarget(&a, 5)) << "disabled";
    lists->SetInstanceEnabled(true, &a, -1);
    EXPECT_TRUE(lists->IsValidTarget(&a, 5));
    a.queryHandler = nullptr;
    EXPECT_FALSE(lists->IsValidTarget(&a, 5)) << "no health";
}

// A value names one node of the instance, and -1 means all of them. The instance has nodes of
// values 1 and 2, and the choice falls on value 1. Disabling value 2 moves that node to the out
// group and leaves the choice alone, while -1 reaches the chosen node too. Enabling returns both
// nodes to their group at once, without an Update.
TEST_F(PointLists, DisablingTheChosenNodeDropsTheChoiceAndEnablingRegroupsIt) {
    Define({List(0, {{}})});
    PlayerPointList& list = lists->lists[0];
    list.AddNode(player, &a, 1u, 1);
    list.AddNode(player, &a, 1u, 2);
    lists->ChooseInstance(0, &a);
    lists->SetInstanceEnabled(false, &a, 2);
    EXPECT_EQ(list.groups[0].count, 1);
    EXPECT_EQ(list.outGroup.count, 1);
    EXPECT_NE(list.chosen, nullptr) << "the chosen node (value 1) stays enabled";
    lists->SetInstanceEnabled(false, &a, -1);
    EXPECT_EQ(list.chosen, nullptr);
    EXPECT_EQ(list.outGroup.count, 2);
    lists->SetInstanceEnabled(true, &a, -1);
    EXPECT_EQ(list.groups[0].count, 2);
}

// ---- Layouts and the scan ----

TEST_F(PointLists, ALayoutOfFewerGroupsMovesTheDroppedGroupsNodesToTheExtraListAndOfMoreMovesAll) {
    // Lists 1 and 2 are defined only to lend their layouts to list 0, giving it 3, 1 and 5 groups
    // in turn. Instance a (10) starts in group 0 and b (900) in group 1.
    Define({List(0, {{kNear}, {}, {}}), List(1, {{}}), List(2, {{}, {}, {}, {}, {}})});
    PlayerPointList& list = lists->lists[0];
    a.position = qel::Vector3(10.0f, 0.0f, 0.0f);
    b.position = qel::Vector3(900.0f, 0.0f, 0.0f);
    list.AddNode(player, &a, 1u, 0);
    list.AddNode(player, &b, 1u, 0);
    ASSERT_EQ(list.groups[0].count, 1);
    ASSERT_EQ(list.groups[1].count, 1);
    // One group fits the three already allocated, so the array is kept. Only b, whose group no
    // longer exists, moves to the out group; nodes are not tested against the new rules here.
    list.SetLayout(DefinitionOf(1), false);
    EXPECT_EQ(list.GroupCount(), 1u);
    EXPECT_EQ(list.groups[0].count, 1) << "group 0 keeps its node";
    EXPECT_EQ(list.outGroup.count, 1);
    EXPECT_EQ(list.allocatedGroups, 3);
    // A null definition returns the list to the one in the player's data. The layout change alone
    // doesn't bring b back to group 1; the Update does.
    list.SetLayout(nullptr, false);
    lists->Update(1.0f);
    EXPECT_EQ(list.groups[1].count, 1);
    // Five groups don't fit an array of three, so a new one is needed and both nodes leave their
    // groups first. They stay in the list, as the node count of 2 shows, and wait in the out group
    // to be sorted again.
    list.SetLayout(DefinitionOf(2), false);
    EXPECT_EQ(list.allocatedGroups, 5);
    EXPECT_EQ(list.outGroup.count, 2) << "a bigger array: every node to the extra list";
    EXPECT_EQ(list.nodeCount, 2);
    for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(list.groups[k].count, 0) << k;
    EXPECT_EQ(list.flags & PlayerPointList::kPickInProgress, 0u);
}

// Passing true as the second argument locks the layout the list has. While it is locked, another
// definition is ignored without changing anything. Naming the current definition with false
// releases the lock, after which the other one is accepted.
TEST_F(PointLists, ALockedLayoutIgnoresAnotherDefinitionAndItsOwnUnlocksIt) {
    Define({List(0, {{}}), List(1, {{}, {}})});
    PlayerPointList& list = lists->lists[0];
    list.SetLayout(nullptr, true);
    EXPECT_NE(list.flags & PlayerPointList::kLayoutLocked, 0u);
    list.SetLayout(DefinitionOf(1), false);
    EXPECT_EQ(list.definition, DefinitionOf(0));
    list.SetLayout(DefinitionOf(0), false);
    EXPECT_EQ(list.flags & PlayerPointList::kLayoutLocked, 0u);
    list.SetLayout(DefinitionOf(1), false);
    EXPECT_EQ(list.definition, DefinitionOf(1));
}

TEST_F(PointLists, AScanWhoseCandidatesAllFailGivesNothingAndKeepsItsPickBit) {
    Define({List(0, {{}}), List(1, {{kNever}})});
    PlayerPointList& list = lists->lists[0];
    list.AddNode(player, &a, 1u, 0);
    list.AddNode(player, &b, 1u, 0);
    EXPECT_EQ(list.ScanCandidates(player), list.groups[0].first);
    list.SetLayout(DefinitionOf(1), false);   // one group too: the nodes stay in it
    EXPECT_EQ(list.ScanCandidates(player), nullptr);
    EXPECT_NE(list.flags & PlayerPointList::kPickInProgress, 0u);
    // A re-pick while a pick is in progress chooses nothing but marks the list.
    lists->RepickList(0);
    EXPECT_EQ(list.chosen, nullptr);
    EXPECT_NE(list.flags & PlayerPointList::kChosenValid, 0u);
    EXPECT_EQ(list.lockTime, -1.0f);
    // Clears the pick bit the failed scan left behind. While it is set, RepickList chooses
    // nothing, as checked above.
    list.flags = 0;
    list.SetLayout(DefinitionOf(0), false);
    lists->RepickList(0);
    EXPECT_EQ(list.chosen != nullptr ? list.chosen->point.handle.Get() : nullptr, &a);
}

TEST_F(PointLists, ClearingTheChoiceLetsTheChargeTargetGoOnlyForList0WhileCharging) {
    Define({List(0, {{}}), List(3, {{}})});
    for (int32_t index : {0, 3}) {
        PlayerPointList& list = lists->lists[index];
        list.AddNode(player, &a, 1u << index, 0);
        lists->ChooseInstance(index, &a);
        // Only list 0 marks its choice, so the mark is set by hand for list 3 as well. Otherwise
        // the check below could not tell "left alone" from "never set".
        a.flags |= kPointInstanceChosen;
        PlayerChargeAction& charge = player->m_targeting->primaryCharge;
        charge.flags = PlayerChargeAction::kCharging;
        // The charge aims at b while the list has chosen a, so the target goes because list 0 was
        // cleared during a charge and not because the two match.
        charge.target.Set(&b);
        list.flags |= PlayerPointList::kChosenMode2 | PlayerPointList::kChosenMode3;
        lists->ClearChosen(index);
        EXPECT_EQ(list.chosen, nullptr);
        EXPECT_EQ(list.flags & (PlayerPointList::kChosenMode2 | PlayerPointList::kChosenMode3), 0u);
        EXPECT_EQ(charge.target.Get(), index == 0 ? nullptr : &b) << index;
        EXPECT_EQ((a.flags & kPointInstanceChosen) != 0, index != 0) << index;
        // Both passes use the same charge action and the same instance, so charging ends and the
        // node goes before the next list is tried.
        charge.flags = 0;
        lists->RemoveInstance(&a);
    }
}

// ---- The targeting's choice ----

// The frame's target choice lets list 0 pick only where the current target
// is that list's choice: not under flag 11, a forced target or without a
// list; the lock-on's current target is list 0's whatever list is named.
TEST_F(PointLists, TheTargetChoicePicksList0OnlyWhereTheCurrentTargetIsItsChoice) {
    Define({List(0, {{}})});
    PlayerTargeting* t = player->m_targeting;
    ASSERT_NE(t, nullptr);
    lists->lists[0].AddNode(player, &a, 1u, 0);
    struct Case {
        const char* what;
        int32_t list;
        int32_t flag;   // -1: none
        bool picks;
    };
    const Case cases[] = {
        {"list 0's own choice", 0, -1, true},
        {"no list named", -1, -1, false},
        {"the state asks for the aim point", 0, targeting_flag::kAimRequested, false},
        {"a forced target", 0, targeting_flag::kForcedTarget, false},
        {"the lock-on goes through list 0", 4, targeting_flag::kLockOnList0, true},
    };
    for (const Case& c : cases) {
        lists->ClearChosen(0);
        lists->Update(1.0f);   // a new update: the list may choose again
        if (c.flag >= 0) t->SetFlag(c.flag);
        // The forced target is b, which has no node in list 0, so it can't be mistaken for a
        // choice of the list.
        if (c.flag == targeting_flag::kForcedTarget) t->forcedTarget.Set(&b);
        t->ChooseTarget(c.list);
        EXPECT_EQ(lists->lists[0].chosen != nullptr, c.picks) << c.what;
        if (c.picks) EXPECT_EQ(t->GetCurrentTarget(c.list), &a) << c.what;
        // The flag and the forced target would otherwise carry over into the next row and decide
        // it.
        if (c.flag >= 0) t->ClearFlag(c.flag);
        t->forcedTarget = qel::InstanceHandle{};
    }
    lists->RemoveInstance(&a);
}

// The reticle's trace aims at the point list 0 chose on its target, not at
// the target's origin.
TEST_F(PointLists, TheReticleTraceAimsAtThePointList0ChoseOnTheTarget) {
    Define({List(0, {{}})});
    PointObject object;
    ObjectTargetPoint raised = TargetPointOf(1, 7);
    raised.offset[2] = 50.0f;
    object.Make({{raised}});
    a.object = &object.entry;
    a.position = qel::Vector3(0.0f, -500.0f, 0.0f);
    lists->AddInstance(&a);
    qel::SetTraceSwitch("reticle");
    ::testing::internal::CaptureStderr();
    // The choice has to be made before the trace, which reads the point list 0 holds at that
    // moment. The point lies 50 above the target, so aiming at the origin would write 0 for z
    // where the test expects 50.
    player->m_targeting->ChooseTarget(0);
    PLAYER_TraceReticle(player);
    const std::string written = ::testing::internal::GetCapturedStderr();
    // Switched off before the first ASSERT, which leaves the test when it fails and would keep
    // tracing on for the tests after it.
    qel::SetTraceSwitch(nullptr);
    float x = 0.0f, y = 0.0f, z = 0.0f;
    const size_t at = written.find(" target ");
    ASSERT_NE(at, std::string::npos) << written;
    ASSERT_EQ(std::sscanf(written.c_str() + at, " target %f %f %f", &x, &y, &z), 3) << written;
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, -500.0f);
    EXPECT_FLOAT_EQ(z, 50.0f) << "the chosen point's offset";
    lists->RemoveInstance(&a);
    a.object = nullptr;
}

// ---- Data ----

TEST_F(PointLists, PointListCountsPastThePlayersDataAreRefusedAtLoad) {
    datagen::PlayerDataSpec spec;
    spec.pointLists = {List(0, {{kNear}, {kNever}}), List(6, {{}})};
    spec.pointLists[1].keeps = {{{kNear}, {kNearestFirst}}};
    struct Case {
        const char* what;
        void (*spoil)(PlayerObjectData*);
        const char* message;
    } cases[] = {
        {"intact data", [](PlayerObjectData*) {}, nullptr},
        {"group count", [](PlayerObjectData* d) { d->pointLists[0]->groupCount = 1000000; }, "point list 0 group tests"},
        {"rule count",
         [](PlayerObjectData* d) { const_cast<PointGroupTest&>(d->pointLists[0]->groups.Get()[1]).ruleCount = 99999; },
         "point list 0 group tests 1 rules"},
        {"keep count", [](PlayerObjectData* d) { d->pointLists[6]->keepCount = 70000; }, "point list 6 keep tests"},
        {"definition outside",
         [](PlayerObjectData* d) { d->pointLists[9] = qel::Ref32<PointListDefinition>::FromOffset(8); },
         "point list 9 definition"},
    };
    // Each row spoils one field in freshly built data, so no damage carries over to another row. A
    // null message marks the row that must pass; the others must fail and name the damaged part.
    // The check gets the block and its size, because the counts can only be judged against where
    // the data ends.
    for (const Case& c : cases) {
        SCTestData data(spec);
        c.spoil(data.Data());
        std::string why;
        const bool ok = PLAYER_CheckObjectData(data.Data(), data.Block(), data.Size(), &why);
        EXPECT_EQ(ok, c.message == nullptr) << c.what << ": " << why;
        if (c.message != nullptr) {
            EXPECT_NE(why.find(c.message), std::string::npos) << c.what << ": " << why;
        }
    }
}

TEST_F(PointLists, TheDemoPlayerSortsList0IntoARangeGroupThenAnAngleGroup) {
    SCTestData data(datagen::DemoPlayerData());
    std::string why;
    ASSERT_TRUE(PLAYER_CheckObjectData(data.Data(), data.Block(), data.Size(), &why)) << why;
    const PointListDefinition* def = data.Data()->pointLists[0].Get();
    // Both ASSERTs guard the reads below: the definition is dereferenced and two group entries are
    // indexed.
    ASSERT_NE(def, nullptr);
    ASSERT_EQ(def->groupCount, 2u);
    EXPECT_EQ(def->groups.Get()[0].rules.Get()[0].kind, 1);
    EXPECT_EQ(def->groups.Get()[0].rules.Get()[0].limit, 1000.0f);
    EXPECT_EQ(def->groups.Get()[1].rules.Get()[0].kind, 4);
    EXPECT_EQ(def->groups.Get()[1].rules.Get()[0].limit, 45.0f);
    for (int32_t list = 1; list < kPlayerPointListCount; ++list) EXPECT_TRUE(data.Data()->pointLists[list].IsNull());
}

}  // namespace
