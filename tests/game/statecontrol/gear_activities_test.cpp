// The gear in the player's hands: the inventory's draw, holster and release
// requests (what each item instance is told), the upper body's gear states
// and the attack point, over a player holding a weapon, a dual weapon, a
// two-part item and a target; and the items' per-character animation lists
// read from object-data bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/containers/scratch.h"
#include "core/math/quat.h"
#include "data/objects/object_list.h"
#include "data/objects/object_tracker.h"
#include "data/objects/uber_object_data.h"
#include "game/player/inventory.h"
#include "game/gear/item_anim_lists.h"
#include "game/player/item_record.h"
#include "game/player/player_anim_sets.h"
#include "game/player/player_targeting.h"
#include "game/statecontrol/sc_combat_activities.h"
#include "instance/messages/instance_attach.h"
#include "physics/physics_proxy.h"
#include "game/player/player_activity_fixture.h"
#include "game/statecontrol/sc_activities.h"
#include "game/statecontrol/sc_shared_routines.h"

namespace {

// One message as the handler saw it. Only an animation request has its payload copied into `anim`.
// For any other message `data` is the raw argument, which may be a plain number or a pointer whose
// target has to be still alive when a test looks at it.
struct Received {
    const Instance* to;
    int32_t message;
    uintptr_t data;
    ItemAnimRequestData anim;   // message 388's record, copied while it lives
};
// Shared log of messages to the player and to the eight item and target instances, in sending
// order. A test that makes several calls clears it between them, since the helpers below read it
// from the start.
std::vector<Received> g_gearReceived;

// Installed as the message handler of the player and of the fixture's instances. The request
// record is copied at once because its address may mean nothing after the call returns; a zero
// `data` leaves `anim` zeroed. Each message is answered with 0.
uintptr_t GearRecordMessage(Instance* to, int32_t message, uintptr_t data) {
    Received r{to, message, data, {}};
    if (message == kItemMessageAnimRequest && data != 0) std::memcpy(&r.anim, reinterpret_cast<void*>(data), sizeof r.anim);
    g_gearReceived.push_back(r);
    return 0;
}

// What one item instance answers when asked for its record and its use data. A null member is
// answered as 0, which is how a test describes an item that has a record but cannot be used as a
// weapon.
struct ItemAnswers {
    ItemRecord* record = nullptr;
    ItemUseData* weapon = nullptr;
};
std::map<const Instance*, ItemAnswers> g_gearAnswers;
Instance* g_gearGrappleItem = nullptr;

// Instances not in the map answer 0 to everything. After SetUp that holds for the companion, the
// two-part item's second part, the target and the linked instance, so they have neither record nor
// use data.
uintptr_t GearItemQuery(Instance* item, int32_t query) {
    auto it = g_gearAnswers.find(item);
    if (it == g_gearAnswers.end()) return 0;
    if (query == kItemQueryRecord) return reinterpret_cast<uintptr_t>(it->second.record);
    if (query == kItemQueryUseData) return reinterpret_cast<uintptr_t>(it->second.weapon);
    return 0;
}

// The player answers a single query, 382, with whatever grapple item a test has set. The default
// null becomes 0.
uintptr_t GearPlayerQuery(Instance*, int32_t query) {
    return query == 382 ? reinterpret_cast<uintptr_t>(g_gearGrappleItem) : 0;
}

// A dual weapon's record: draw 11, holster 12, companion draw 13, companion holster 14.
ItemRecord MakeGearItemRecord(int32_t kind = 0) {
    ItemRecord r;
    r.kind = kind;
    r.drawAnim = 11;
    r.holsterAnim = 12;
    r.companionDrawAnim = 13;
    r.companionHolsterAnim = 14;
    return r;
}

class GearActivities : public PlayerActivities {
protected:
    // The base SetUp runs first because it makes the player, the agents and the instance used
    // here. The globals are emptied next, so nothing recorded by an earlier test can be read, and
    // only then are the handlers installed that fill them.
    void SetUp() override {
        PlayerActivities::SetUp();
        g_gearReceived.clear();
        g_gearAnswers.clear();
        g_gearGrappleItem = nullptr;
        inventory = player->m_inventory;
        targeting = player->m_targeting;
        ASSERT_NE(inventory, nullptr);
        ASSERT_NE(targeting, nullptr);
        inventory->owner = instance;
        upper->owner = instance;
        instance->serial = 5;
        instance->messageHandler = &GearRecordMessage;
        instance->queryHandler = &GearPlayerQuery;
        // Gives the eight instances the distinct serials 41 to 48, all different from the player's
        // 5, so that none of them shares an identity with another.
        int32_t serial = 40;
        for (Instance* i : {&weapon, &dual, &companion, &twoPart, &twoPartSecond, &target, &linked, &grapple}) {
            i->serial = ++serial;
            i->messageHandler = &GearRecordMessage;
            i->queryHandler = &GearItemQuery;
        }
        weaponRecord = MakeGearItemRecord();
        dualRecord = MakeGearItemRecord();
        twoPartRecord = MakeGearItemRecord(3);
        // The two ranges differ so that a marker's range shows which item it came from. The
        // companion flag below is what makes the list 3 item a dual weapon; the list 1 weapon has
        // no such flag.
        weaponData.farRange = 25.0f;
        dualData.flags = ItemUseData::kFlagCompanion;
        dualData.farRange = 40.0f;
        g_gearAnswers[&weapon] = {&weaponRecord, &weaponData};
        g_gearAnswers[&dual] = {&dualRecord, &dualData};
        // The two-part item and the grapple item have a record but no use data. Tests rely on this
        // to reach the branches for an item that is no weapon.
        g_gearAnswers[&twoPart] = {&twoPartRecord, nullptr};
        g_gearAnswers[&grapple] = {&grappleRecord, nullptr};
        // Its own number keeps a grapple holster (-21) apart from the -12 of the other items in
        // the logged requests.
        grappleRecord.holsterAnim = 21;
        File(1, &weapon, nullptr);
        File(3, &dual, &companion);
        File(7, &twoPart, &twoPartSecond);
    }
    // The list entries refer to instances that are members of this fixture, so they are dropped
    // before those members go. The handlers, the proxy and the linked instance are detached before
    // the base TearDown takes the player down, so that cleanup cannot log into or reach this
    // test's data.
    void TearDown() override {
        for (ItemList& list : inventory->lists) list.entries.Clear();
        instance->messageHandler = nullptr;
        instance->queryHandler = nullptr;
        instance->serial = 0;
        instance->physicsProxy = nullptr;
        player->m_linkedInstance.Set(nullptr);
        upper->owner = nullptr;
        g_gearAnswers.clear();
        OBJLIST_Clear();
        PlayerActivities::TearDown();
    }
    // Appends the pair and makes it the list's current entry. With an empty list the count becomes
    // 1 and `current` becomes 0; filing a second item in the same list moves `current` on to that
    // one.
    void File(int32_t list, Instance* item, Instance* second) {
        ItemEntry entry;
        entry.first.Set(item);
        entry.second.Set(second);
        inventory->lists[list].entries.Append(entry);
        inventory->lists[list].current = static_cast<int32_t>(inventory->lists[list].entries.Count()) - 1;
    }
    // The messages `to` received, in order.
    std::vector<int32_t> To(const Instance* to) const {
        std::vector<int32_t> out;
        for (const Received& r : g_gearReceived)
            if (r.to == to) out.push_back(r.message);
        return out;
    }
    // The animation requests `to` received: +anim for a draw, -anim for a holster.
    std::vector<int32_t> Requests(const Instance* to) const {
        // Packs each request into one signed number: `flags[2]` equal to 1 is a draw and keeps the
        // sign, anything else is a holster and is negated. A draw of 11 followed by a holster of
        // 12 reads {11, -12}. The other two flags and the owner are checked on the way, so each
        // test using this also checks them.
        std::vector<int32_t> out;
        for (const Received& r : g_gearReceived) {
            if (r.to != to || r.message != kItemMessageAnimRequest) continue;
            EXPECT_EQ(r.anim.flags[0], 0);
            EXPECT_EQ(r.anim.flags[1], 0);
            EXPECT_EQ(r.anim.owner, instance) << "the request names the player";
            out.push_back(r.anim.flags[2] == 1 ? r.anim.anim : -r.anim.anim);
        }
        return out;
    }
    // Fills the object list with two names and gives `item` the object called
    // test_rocket_launcher, while the list 1 weapon becomes the crossbow. Both then have a name to
    // look up, and only the name tells them apart. TearDown clears the list again.
    void NameRocketLauncher(Instance* item) {
        std::string error;
        const char list[] = "2\n9,test_rocket_launcher\n10,crossbow\n";
        // The length leaves out the literal's closing zero byte, so the parser sees just the text.
        // The first line of that text is the number of entries that follow.
        ASSERT_TRUE(qel::ParseObjectListText(list, sizeof list - 1, &OBJLIST_GetTable(), &error)) << error;
        rocket.objectId = 9;
        other.objectId = 10;
        weapon.object = &other;
        item->object = &rocket;
    }

    Inventory* inventory = nullptr;
    PlayerTargeting* targeting = nullptr;
    Instance weapon, dual, companion, twoPart, twoPartSecond, target, linked, grapple;
    // A point of `i` in point list `list`, so the list can choose it.
    void ListPoint(int32_t list, Instance* i) {
        // The node's mask has the bit of the same list it is added to. A null result would mean
        // that no node was added, and a later ChooseInstance in that list would then have nothing
        // to choose, so the helper checks it here.
        ASSERT_NE(player->m_pointLists->lists[list].AddNode(player, i, 1u << list, 0), nullptr);
    }
    ItemRecord weaponRecord, dualRecord, twoPartRecord, grappleRecord;
    ItemUseData weaponData, dualData;
    ObjectTrackerEntry rocket, other;
};

using Ints = std::vector<int32_t>;

// ---- Drawing ----

TEST_F(GearActivities, ListsOutsideTheArrayAndMinusOneDrawNothing) {
    // Flag 5 is set beforehand because an ordinary draw clears it, as the next test shows. Its
    // survival, with no other bit added, proves that the bad list number was turned away before
    // any state was touched.
    targeting->SetFlag(5, true);
    for (int32_t list : {-1, -2, 18, 1000, -1000}) {
        EXPECT_EQ(inventory->DrawItem(list, 0), 0) << list;
        EXPECT_EQ(inventory->DrawItem(list, 119), 0) << list;
    }
    EXPECT_TRUE(g_gearReceived.empty());
    EXPECT_EQ(targeting->flags, uint64_t{1} << 5) << "no flag moves";
}

TEST_F(GearActivities, DrawingAWeaponAsksForItsDrawAndMarksItDrawnAndReady) {
    targeting->SetFlag(5, true);
    // A plain draw of a weapon sends the item its request first and then tells the player, which
    // is why the last logged message carries the weapon's address. Flags 4 and 17 go up, flag 5
    // goes down, and both markers take the weapon's range of 25.
    EXPECT_EQ(inventory->DrawItem(1, 0), 1);
    EXPECT_EQ(Requests(&weapon), Ints{11});
    EXPECT_EQ(To(instance), Ints{kItemMessageReady}) << "a usable weapon tells the player it is ready";
    EXPECT_EQ(g_gearReceived.back().data, reinterpret_cast<uintptr_t>(&weapon));
    EXPECT_TRUE(targeting->TestFlag(4));
    EXPECT_TRUE(targeting->TestFlag(17));
    EXPECT_FALSE(targeting->TestFlag(5));
    EXPECT_FLOAT_EQ(targeting->primaryMarker.range, 25.0f);
    EXPECT_FLOAT_EQ(targeting->secondaryMarker.range, 25.0f);
}

TEST_F(GearActivities, ADualWeaponShowsItsCompanionOnlyWhileNothingIsLinked) {
    EXPECT_EQ(inventory->DrawItem(3, 0), 1);
    EXPECT_EQ(Requests(&dual), Ints{11});
    EXPECT_EQ(Requests(&companion), Ints{13});
    g_gearReceived.clear();
    // Clears what the first draw set, flag 4 above all, so that the second draw starts from the
    // same state and differs in nothing but the linked instance.
    targeting->flags = 0;
    linked.serial = 90;
    player->m_linkedInstance.Set(&linked);
    EXPECT_EQ(inventory->DrawItem(3, 0), 1);
    EXPECT_EQ(Requests(&dual), Ints{11});
    EXPECT_TRUE(Requests(&companion).empty()) << "holding a linked instance shows only the main item";
}

TEST_F(GearActivities, ModesOneNineteenAndOneTwentySwapItemAndCompanion) {
    // Each row is the ordinary draw followed by the swap. Mode 120 unlinked: the draw sends 11 to
    // the item and 13 to the companion, then the swap draws the item again (11) and holsters the
    // companion (-14). Mode 119 goes the other way: after 11 and 13 the item is holstered (-12)
    // and the companion drawn once more (13).
    struct Case {
        int32_t list, mode;
        bool linked;
        Ints item, second;
    } cases[] = {
        {3, 120, false, {11, 11}, {13, -14}},
        {3, 120, true, {11}, {}},            // a linked instance: no companion, no swap
        {3, 119, false, {11, -12}, {13, 13}},
        {3, 119, true, {11, -12}, {13}},     // the item goes out, the companion comes in
        {1, 120, false, {11}, {}},           // not dual: only the draw
        {1, 119, false, {11}, {}},
    };
    for (const Case& c : cases) {
        g_gearReceived.clear();
        targeting->flags = 0;
        player->m_linkedInstance.Set(c.linked ? &linked : nullptr);
        Instance* item = c.list == 3 ? &dual : &weapon;
        inventory->DrawItem(c.list, c.mode);
        EXPECT_EQ(Requests(item), c.item) << c.list << " mode " << c.mode << " linked " << c.linked;
        EXPECT_EQ(Requests(&companion), c.second) << c.list << " mode " << c.mode << " linked " << c.linked;
        EXPECT_TRUE(targeting->TestFlag(5)) << "a swap request sets flag 5 again";
    }
}

TEST_F(GearActivities, AWeaponInUseIsHolsteredBeforeTheNextDraw) {
    // Both conditions for holstering are met, a list in use and flag 4, so asking for list 3 first
    // puts the list 1 weapon away. The requests are read per instance, so the test fixes who is
    // told what, not the order between the two items.
    inventory->inUseList = 1;
    targeting->SetFlag(4, true);
    inventory->DrawItem(3, 0);
    EXPECT_EQ(Requests(&weapon), Ints{-12});
    EXPECT_EQ(Requests(&dual), Ints{11});
}

TEST_F(GearActivities, HolsteringNeedsADrawnWeaponInUse) {
    // Holstering depends on three things at once: flag 4, a valid list in use, and use data on its
    // item. For a dual weapon the request goes to the companion alone, -14, and the main item
    // hears nothing from this call.
    struct Case {
        int32_t inUse;
        bool drawn;
        Ints item, second;
        int32_t result;
    } cases[] = {
        {1, false, {}, {}, 0},       // flag 4 clear: nothing
        {-1, true, {}, {}, 0},
        {7, true, {}, {}, 0},        // no weapon data
        {1, true, {-12}, {}, 1},
        {3, true, {}, {-14}, 1},     // a dual weapon: the companion's holster
    };
    for (const Case& c : cases) {
        g_gearReceived.clear();
        inventory->inUseList = c.inUse;
        targeting->SetFlag(4, c.drawn);
        EXPECT_EQ(inventory->HolsterInUse(), c.result) << c.inUse << " " << c.drawn;
        Instance* item = c.inUse == 3 ? &dual : &weapon;
        EXPECT_EQ(Requests(item), c.item) << c.inUse << " " << c.drawn;
        EXPECT_EQ(Requests(&companion), c.second) << c.inUse << " " << c.drawn;
        // For lists 7 and -1 the instance looked at above is merely the list 1 weapon, so the
        // whole log is checked as well. That also catches a message sent to the two-part item or
        // to the player.
        if (c.item.empty() && c.second.empty()) {
            EXPECT_TRUE(g_gearReceived.empty()) << c.inUse << " " << c.drawn;
        }
    }
}

// ---- Release ----

TEST_F(GearActivities, ATwoPartItemIsShownAndReleasedOnBothPartsWithoutTheSlotSevenMessages) {
    // Kind 3 makes this a two-part item, which gets messages 49 and 132 ahead of its draw request.
    // The draw leaves flag 4 set, and that is why the release further down begins with a holster
    // request before 327 and 47.
    inventory->DrawItem(7, 0);
    EXPECT_EQ(To(&twoPart), (Ints{49, 132, kItemMessageAnimRequest}));
    g_gearReceived.clear();
    inventory->inUseList = 7;
    inventory->ReleaseActiveGear();
    EXPECT_EQ(To(&twoPart), (Ints{kItemMessageAnimRequest, 327, 47})) << "drawn: its holster first";
    EXPECT_EQ(To(&twoPartSecond), (Ints{327, 47}));
    EXPECT_TRUE(To(instance).empty()) << "no message 130";
    EXPECT_EQ(inventory->inUseList, -1);
    EXPECT_FALSE(targeting->TestFlag(4));
}

TEST_F(GearActivities, ReleasingSlotSevenTellsBothInstancesAndThePlayer) {
    // Turns the same item into an ordinary dual weapon: kind 0 takes it off the two-part path and
    // the borrowed use data has the companion flag. The release then uses the slot 7 messages, 68
    // to both instances and 130 to the player.
    twoPartRecord.kind = 0;
    g_gearAnswers[&twoPart] = {&twoPartRecord, &dualData};
    inventory->inUseList = 7;
    targeting->SetFlag(17, true);
    inventory->activeItem.Set(&twoPart);
    // Flag 4 is clear here, so the first instance gets no holster request, while the second gets
    // -14 regardless and then 68. The release also drops flag 17 and the active item and sets the
    // index to -1, which is what makes the second call below do nothing.
    inventory->ReleaseActiveGear();
    EXPECT_EQ(To(&twoPart), Ints{68}) << "not drawn: no holster request";
    EXPECT_EQ(Requests(&twoPartSecond), Ints{-14}) << "a dual weapon's second instance always holsters";
    EXPECT_EQ(To(&twoPartSecond), (Ints{kItemMessageAnimRequest, 68}));
    EXPECT_EQ(To(instance), Ints{130});
    EXPECT_FALSE(targeting->TestFlag(17));
    EXPECT_EQ(inventory->activeItem.Get(), nullptr);
    EXPECT_EQ(inventory->inUseList, -1);
    g_gearReceived.clear();
    inventory->ReleaseActiveGear();
    EXPECT_TRUE(g_gearReceived.empty()) << "nothing in use: nothing to release";
}

TEST_F(GearActivities, TheReleaseMessagesAloneKeepTheGearInUse) {
    // The messages match those of a full release, but without the holster request and without any
    // change of state. Flag 4 is set in each round so that a holster request would show up if one
    // were sent.
    struct Case {
        int32_t kind;   // the list-7 item's record kind
        Ints first, second, player;
    } cases[] = {
        {3, {327, 47}, {327, 47}, {}},   // a two-part item: both parts, no 130
        {0, {68}, {68}, {130}},          // list 7's item: both instances and the player
    };
    for (const Case& c : cases) {
        twoPartRecord.kind = c.kind;
        g_gearReceived.clear();
        inventory->inUseList = 7;
        targeting->SetFlag(4, true);
        Inventory_NotifyActiveRelease(inventory);
        EXPECT_EQ(To(&twoPart), c.first) << c.kind << ": no holster request";
        EXPECT_EQ(To(&twoPartSecond), c.second) << c.kind;
        EXPECT_EQ(To(instance), c.player) << c.kind;
        EXPECT_EQ(inventory->inUseList, 7) << "still in use";
        EXPECT_TRUE(targeting->TestFlag(4));
    }
    g_gearReceived.clear();
    inventory->inUseList = 1;   // a weapon of list 1: no release messages
    Inventory_NotifyActiveRelease(inventory);
    inventory->inUseList = -1;
    Inventory_NotifyActiveRelease(inventory);
    Inventory_NotifyActiveRelease(nullptr);
    EXPECT_TRUE(g_gearReceived.empty());
}

TEST_F(GearActivities, TheActiveWeaponRecordClearsTheSelection) {
    // The lookup has a side effect: it resets `selectedWeapon` from 2 to none while returning the
    // use data of the item in use. A caller that needs the selection has to read it first. An item
    // without use data, no list in use and a null inventory all give null.
    inventory->inUseList = 1;
    inventory->selectedWeapon = 2;
    EXPECT_EQ(Inventory_ActiveWeaponRecord(inventory), &weaponData);
    EXPECT_EQ(inventory->selectedWeapon, Inventory::kNone);
    inventory->inUseList = 7;   // an item without use data
    EXPECT_EQ(Inventory_ActiveWeaponRecord(inventory), nullptr);
    inventory->inUseList = -1;
    EXPECT_EQ(Inventory_ActiveWeaponRecord(inventory), nullptr);
    EXPECT_EQ(Inventory_ActiveWeaponRecord(nullptr), nullptr);
}

TEST_F(GearActivities, EndingThePutAwayOnAnEmptySlotOnlyEmptiesTheIndex) {
    // List 5 holds an entry with both references empty, while this test files nothing in lists 6
    // and 17, so an empty entry and an unfilled list are both covered. Flags 4 and 17 must
    // survive, because there is no item whose holster or release would clear them.
    inventory->lists[5].entries.Append(ItemEntry{});
    for (int32_t slot : {5, 6, 17}) {
        inventory->inUseList = slot;
        targeting->flags = (uint64_t{1} << 4) | (uint64_t{1} << 17);
        PSCAF_Combat_EndPutAway(upper);
        EXPECT_EQ(inventory->inUseList, -1) << slot;
        EXPECT_TRUE(targeting->TestFlag(4)) << slot;
        EXPECT_TRUE(targeting->TestFlag(17)) << slot;
    }
    EXPECT_TRUE(g_gearReceived.empty());
}

TEST_F(GearActivities, EndingThePutAwayOfADualWeaponHolstersItThenReleasesIt) {
    inventory->inUseList = 3;
    // All three flags set here have to be gone afterwards. The holster must come before the
    // release: the release sets the list in use to -1, and HolsterInUse does nothing for -1. In
    // total the main item is asked twice and the companion once.
    targeting->flags = (uint64_t{1} << 4) | (uint64_t{1} << 7) | (uint64_t{1} << 14);
    PSCAF_Combat_EndPutAway(upper);
    EXPECT_EQ(Requests(&dual), (Ints{-12, -12}));
    EXPECT_EQ(Requests(&companion), Ints{-14});
    EXPECT_EQ(targeting->flags, 0u);
    EXPECT_EQ(inventory->inUseList, -1);
}

// ---- The upper body's gear states ----

TEST_F(GearActivities, AimingWithoutATargetSends475AndOnlyTheRocketLauncherSends474) {
    // List 3 becomes the rocket launcher and list 1 the crossbow. Flag 11, meaning no target, wins
    // over the name: with it set both items lead to 475. With a target the launcher leads to 474
    // and the crossbow to no message.
    NameRocketLauncher(&dual);
    struct Case {
        int32_t list;
        bool noTarget;
        Ints player;
    } cases[] = {
        {1, true, {475}},
        {3, true, {475}},
        {3, false, {474}},
        {1, false, {}},
    };
    for (const Case& c : cases) {
        g_gearReceived.clear();
        inventory->inUseList = c.list;
        // Flag 4 is set in each case so that the state has nothing to draw and the log holds just
        // the aim message. Flag 11 is added where the row has no target.
        targeting->flags = (uint64_t{1} << 4) | (c.noTarget ? uint64_t{1} << 11 : 0);
        PSCAF_Combat_DrawAim(upper);
        EXPECT_EQ(To(instance), c.player) << c.list << " " << c.noTarget;
        EXPECT_TRUE(To(c.list == 3 ? &dual : &weapon).empty()) << "already drawn";
    }
}

TEST_F(GearActivities, DrawAimEquipsTheSlotWhenNothingIsDrawnAndSetsTheItemFlag) {
    // The item flag in the use data is what raises `m_itemFlag` on the player. Flag 4 starts
    // clear, so the state first has to draw the weapon (request 11). With no list in use the same
    // state sends nothing.
    weaponData.flags = ItemUseData::kFlagItemFlag;
    inventory->inUseList = 1;
    player->m_itemFlag = 0;
    PSCAF_Combat_DrawAim(upper);
    EXPECT_EQ(Requests(&weapon), Ints{11});
    EXPECT_EQ(player->m_itemFlag, 1);
    g_gearReceived.clear();
    inventory->inUseList = -1;
    PSCAF_Combat_DrawAim(upper);
    EXPECT_TRUE(g_gearReceived.empty()) << "no active item: nothing further";
}

TEST_F(GearActivities, PuttingAwayTellsTheItemAndClearsTheAim) {
    NameRocketLauncher(&dual);
    inventory->inUseList = 3;
    player->m_aimSpeedFactor = 0.7f;
    player->m_itemFlag = 1;
    // Flags 8, 12 and 14 belong to the aim and are cleared by the put-away. Flag 4 stays up
    // because the item still has to be holstered when the put-away ends, and holstering is skipped
    // once that flag is clear.
    targeting->flags = (uint64_t{1} << 4) | (uint64_t{1} << 8) | (uint64_t{1} << 12) | (uint64_t{1} << 14);
    PSCAF_Combat_PutAway(upper);
    EXPECT_EQ(To(&dual), Ints{kMessageGearPutAway});
    EXPECT_EQ(To(instance), Ints{kMessageAimNoTarget});
    EXPECT_EQ(player->m_aimSpeedFactor, 0.0f);
    EXPECT_EQ(player->m_itemFlag, 0);
    EXPECT_EQ(targeting->flags, uint64_t{1} << 4) << "the item stays drawn until the put-away ends";
    // The references the aim held go with it; the current target stays.
    targeting->focusTarget.Set(&target);
    targeting->aimTargetB.Set(&linked);
    targeting->currentTarget.Set(&target);
    // Both charges get a running time so that the difference shows: the secondary one goes to -1
    // and loses its target, the primary one keeps its 3.0.
    targeting->secondaryCharge.chargeTime = 2.0f;
    targeting->secondaryCharge.target.Set(&target);
    targeting->primaryCharge.chargeTime = 3.0f;
    PSCAF_Combat_PutAway(upper);
    EXPECT_EQ(targeting->focusTarget.Get(), nullptr);
    EXPECT_EQ(targeting->aimTargetB.Get(), nullptr);
    EXPECT_EQ(targeting->currentTarget.Get(), &target);
    EXPECT_EQ(targeting->secondaryCharge.chargeTime, -1.0f);
    EXPECT_EQ(targeting->secondaryCharge.target.Get(), nullptr);
    EXPECT_EQ(targeting->primaryCharge.chargeTime, 3.0f) << "only the secondary charge is let go";
}

TEST_F(GearActivities, AimRecordsKeepTheirValueOnceInitialisedAndTheSecondNeedsADualWeapon) {
    // The four values differ, so each record shows which weapon filled it. A plain weapon fills
    // record 0 and leaves record 1 uninitialised; the dual weapon fills record 1 from its own 2.0
    // and 9.0.
    dualData.aimInitial = 2.0f;
    dualData.aimMaximum = 9.0f;
    weaponData.aimInitial = 1.0f;
    weaponData.aimMaximum = 5.0f;
    inventory->inUseList = 1;
    PSCAF_Combat_InitAim(upper);
    EXPECT_FLOAT_EQ(targeting->aimRecords[0].value, 1.0f);
    EXPECT_FLOAT_EQ(targeting->aimRecords[0].maximum, 5.0f);
    EXPECT_FALSE(targeting->aimRecords[1].initialised);
    // The maximum comes before the initial value in the arguments. On a record that is already
    // initialised the 7.0 replaces the maximum of 5.0, while the 3.0 is ignored and the value
    // stays at 1.0.
    AimRecord_Init(targeting, 0, 7.0f, 3.0f);
    EXPECT_FLOAT_EQ(targeting->aimRecords[0].value, 1.0f) << "kept once initialised";
    EXPECT_FLOAT_EQ(targeting->aimRecords[0].maximum, 7.0f) << "the maximum follows";
    targeting->aimRecords[0] = {};
    inventory->inUseList = 3;
    PSCAF_Combat_InitAim(upper);
    EXPECT_FLOAT_EQ(targeting->aimRecords[1].value, 2.0f);
    EXPECT_FLOAT_EQ(targeting->aimRecords[1].maximum, 9.0f);
}

TEST_F(GearActivities, TheDrawStateUsesTheItemOrHolstersTheGrappleItem) {
    // Entering with nothing drawn sends the draw request and then the use message with data 1. The
    // draw sets flag 4, so a second entry sends the use message alone.
    inventory->inUseList = 1;
    PSCAF_A_Combat_Draw(upper);
    EXPECT_EQ(To(&weapon), (Ints{kItemMessageAnimRequest, kItemMessageUse}));
    EXPECT_EQ(g_gearReceived.back().data, 1u);
    g_gearReceived.clear();
    PSCAF_A_Combat_Draw(upper);
    EXPECT_EQ(To(&weapon), Ints{kItemMessageUse}) << "flag 4 set: no second draw";
    g_gearReceived.clear();
    // The second part has no entry in the answers, so the list 2 item has neither record nor use
    // data. In that case the state sends it nothing and holsters the item that the player's query
    // 382 returns, with its own animation 21.
    File(2, &twoPartSecond, nullptr);
    g_gearGrappleItem = &grapple;
    inventory->inUseList = 2;
    PSCAF_A_Combat_Draw(upper);
    EXPECT_EQ(Requests(&grapple), Ints{-21});
    EXPECT_TRUE(To(&twoPartSecond).empty());
}

TEST_F(GearActivities, DeathReleaseSwapsTheDualWeaponOutAndMarksTheDeath) {
    inventory->inUseList = 3;
    // The expected requests can be put together from the earlier tests. The companion's -14 is
    // what HolsterInUse sends for a drawn dual weapon. The rest is DrawItem on list 3 in mode 119:
    // 11 and -12 for the item, 13 twice for the companion. Flag 34 marks the death.
    targeting->SetFlag(4, true);
    PSCAF_Combat_DeathRelease(upper);
    EXPECT_TRUE(targeting->TestFlag(34));
    EXPECT_EQ(Requests(&dual), (Ints{11, -12}));
    EXPECT_EQ(Requests(&companion), (Ints{-14, 13, 13}));
}

TEST_F(GearActivities, AWeaponCheckWithoutWeaponDataLeavesNoWeaponChoice) {
    // List 7's item has no use data, so the check stores none; list 1's weapon stores its list
    // number. The first call goes through the upper body's agent and the second through the main
    // one, so both have to reach the same inventory.
    inventory->selectedList = 7;
    PSCAF_A_Combat_CheckWeapon(upper);
    EXPECT_EQ(inventory->heldListByte, Inventory::kNone);
    inventory->selectedList = 1;
    PSCAF_A_Combat_CheckWeapon(agent);
    EXPECT_EQ(inventory->heldListByte, 1);
}

TEST_F(GearActivities, TheLayerFadesOnlyInTheAimPose) {
    // The test puts its own animation component in place of the instance's, destroys it at the end
    // and restores the old pointer, so that the base TearDown finds what it set up.
    AnimComponent* saved = instance->anim;
    instance->anim = AnimComponent::Create(1, instance);
    AnimProcessor* processor = instance->anim->GetProcessor(0);
    ASSERT_NE(processor, nullptr);
    PSCAF_Combat_LowerLayer(upper);
    EXPECT_EQ(processor->layerWeightRate, 0.0f) << "no aim pose: no fade";
    // Beginning the aim pose sets flag 14, and the fade depends on it. The rate is the full weight
    // of 1 divided by the fade time, so a complete fade lasts kUpperLayerFadeTime whichever way it
    // goes.
    PSCAF_Combat_BeginAimPose(upper);
    PSCAF_Combat_LowerLayer(upper);
    EXPECT_EQ(processor->layerWeightTarget, 0.0f);
    EXPECT_FLOAT_EQ(processor->layerWeightRate, 1.0f / kUpperLayerFadeTime);
    PSCAF_Combat_RaiseLayer(upper);
    EXPECT_EQ(processor->layerWeightTarget, 1.0f);
    AnimComponent::Destroy(instance->anim);
    instance->anim = saved;
}

TEST_F(GearActivities, TheGearActionEndAndTheTargetTakenAreTold) {
    inventory->inUseList = 1;
    PSCAF_Combat_EndGearAction(upper);
    EXPECT_EQ(To(&weapon), Ints{kMessageGearActionEnded});
    targeting->aimWord = 6;
    targeting->currentTarget.Set(&target);
    PSCAF_Target_Acquire(agent);
    ASSERT_EQ(To(&target), Ints{kMessageTargetAcquired});
    // The payload is not copied by the recorder; it is read through the logged address. Look at it
    // before anything else is sent, since `back()` must still be the acquire message. It carries
    // the player's instance and the `aimWord` set above.
    const auto* data = reinterpret_cast<const qel::ScratchPair*>(g_gearReceived.back().data);
    EXPECT_EQ(data->pointer, instance);
    EXPECT_EQ(data->value, 6u);
}

TEST_F(GearActivities, TheAimSpeedComesFromTheLinkedInstanceThenAScaledItemElseOne) {
    // Raw object data is laid out by offset. The linked object's speed is the float at 48, so 52
    // bytes just hold it. The item has a selector at 140 and its speed at 184, which ends at byte
    // 188.
    alignas(4) uint8_t linkedData[52] = {};
    alignas(4) uint8_t itemData[188] = {};
    const float linkedSpeed = 0.25f, itemSpeed = 0.5f;
    const int32_t scaled = 4;
    std::memcpy(linkedData + 48, &linkedSpeed, 4);
    std::memcpy(itemData + 140, &scaled, 4);
    std::memcpy(itemData + 184, &itemSpeed, 4);
    ObjectTrackerEntry linkedObject, itemObject;
    linkedObject.objectData = linked.objectData = linkedData;
    linkedObject.dataSize = sizeof linkedData;
    linked.object = &linkedObject;
    itemObject.objectData = weapon.objectData = itemData;
    itemObject.dataSize = sizeof itemData;
    weapon.object = &itemObject;
    inventory->inUseList = 1;
    player->m_linkedInstance.Set(&linked);
    PSCAF_Combat_SetAimSpeed(upper);
    EXPECT_FLOAT_EQ(player->m_aimSpeedFactor, 0.25f);
    player->m_linkedInstance.Set(nullptr);
    PSCAF_Combat_SetAimSpeed(upper);
    EXPECT_FLOAT_EQ(player->m_aimSpeedFactor, 0.5f);
    // The float at 184 needs 188 bytes, so a size of 186 cuts it in half. The reader has to
    // compare the end of the field, not its start, with the size; it then falls back to 1.0.
    itemObject.dataSize = 186;   // the speed runs past the item's data
    PSCAF_Combat_SetAimSpeed(upper);
    EXPECT_FLOAT_EQ(player->m_aimSpeedFactor, 1.0f);
    itemObject.dataSize = sizeof itemData;
    // With the full size restored, a selector of 3 instead of 4 means that the item's speed is not
    // used, although 0.5 is still stored in the data.
    const int32_t plain = 3;
    std::memcpy(itemData + 140, &plain, 4);
    PSCAF_Combat_SetAimSpeed(upper);
    EXPECT_FLOAT_EQ(player->m_aimSpeedFactor, 1.0f);
    EXPECT_FALSE(targeting->TestFlag(8)) << "no target";
    // Setting the aim speed also decides flag 8, which goes up once point list 0 has a chosen
    // target. The point has to be listed before it can be chosen.
    ListPoint(0, &target);
    player->m_pointLists->ChooseInstance(0, &target);
    PSCAF_Combat_SetAimSpeed(upper);
    EXPECT_TRUE(targeting->TestFlag(8));
    // The objects and byte arrays are locals of this test, while the instances live on in the
    // fixture until after TearDown, so the pointers to them are cleared here.
    weapon.object = nullptr;
    weapon.objectData = nullptr;
    linked.object = nullptr;
    linked.objectData = nullptr;
}

TEST_F(GearActivities, TheSecondaryDrawEquipsTheSecondaryListAndEndsTheMeleeMarker) {
    // The draw goes to the list named by `secondaryList`, with no list in use set by the test.
    // Flag 12 ends with it, and flag 4, set by the draw, makes the second call do nothing.
    inventory->secondaryList = 3;
    targeting->SetFlag(12, true);
    PSCAF_Combat_DrawSecondary(upper);
    EXPECT_EQ(Requests(&dual), Ints{11});
    EXPECT_FALSE(targeting->TestFlag(12));
    g_gearReceived.clear();
    PSCAF_Combat_DrawSecondary(upper);
    EXPECT_TRUE(g_gearReceived.empty()) << "drawn already";
}

// ---- The attack point ----

TEST_F(GearActivities, TheAttackPointStandsOffByBothRadiiAndAPlayerOnTheTargetTakesItsPoint) {
    PhysicsProxy own, theirs;
    own.currentRadius = 30.0f;
    theirs.currentRadius = 20.0f;
    instance->physicsProxy = &own;
    target.physicsProxy = &theirs;
    ListPoint(5, &target);
    player->m_pointLists->ChooseInstance(5, &target);
    // The player stands 200 units away along x. The point lies on the line from the target to the
    // player at a distance of both radii, 30 + 20 = 50, so x is 100 + 50 = 150.
    target.position = qel::Vector3(100.0f, 0.0f, 0.0f);
    instance->position = qel::Vector3(300.0f, 0.0f, 0.0f);
    PSCAF_Target_PickAttackPoint(agent);
    EXPECT_FLOAT_EQ(player->m_attackPosition.x, 150.0f);
    EXPECT_EQ(player->m_attackTarget.Get(), &target);
    // With both in the same place the direction has length zero, and normalising it without a
    // check would give NaN. The point must then be the target's own position.
    instance->position = target.position;
    PSCAF_Target_PickAttackPoint(agent);
    EXPECT_FALSE(std::isnan(player->m_attackPosition.x));
    EXPECT_FLOAT_EQ(player->m_attackPosition.x, 100.0f) << "no line to stand off along";
    EXPECT_FLOAT_EQ(player->m_attackPosition.y, 0.0f);
    // Flag 11 overrules the target still chosen in list 5: the attack target is emptied and the
    // point falls back to where the player stands.
    targeting->SetFlag(11, true);
    instance->position = qel::Vector3(7.0f, 8.0f, 9.0f);
    PSCAF_Target_PickAttackPoint(agent);
    EXPECT_FLOAT_EQ(player->m_attackPosition.x, 7.0f) << "no target: the player's own position";
    EXPECT_EQ(player->m_attackTarget.Get(), nullptr);
    target.physicsProxy = nullptr;
}

TEST_F(GearActivities, ALockedForcedTargetIsTheAttackPointUnlessItIsGoneOrAimedAlongTheStick) {
    instance->position = qel::Vector3(0.0f, 0.0f, 0.0f);
    target.position = qel::Vector3(50.0f, 60.0f, 0.0f);
    // Flag 10 is the lock-on that lets the forced target be read. The steps below change one
    // condition at a time, each expecting the previous one to be undone: no point lists, lists
    // without the target, the target's 0x80000 flag, and finally no lock-on.
    targeting->SetFlag(10, true);
    targeting->forcedTarget.Set(&target);
    PlayerPointLists* lists = player->m_pointLists;
    player->m_pointLists = nullptr;
    PSCAF_Target_PickPointTarget(agent);
    EXPECT_EQ(player->m_attackTarget.Get(), &target);
    EXPECT_FLOAT_EQ(player->m_attackPosition.x, 50.0f) << "no point lists: the target's position";
    // An empty set of lists is not the same as a null pointer. With null the target's position is
    // used; with lists that do not hold the target the point is the player's own. The real lists
    // go back in right after, since `unlisted` is a local.
    PlayerPointLists unlisted;
    player->m_pointLists = &unlisted;
    PSCAF_Target_PickPointTarget(agent);
    EXPECT_FLOAT_EQ(player->m_attackPosition.x, 0.0f) << "a target the lists do not hold: the player's own position";
    player->m_pointLists = lists;
    target.flags = 0x80000;
    PSCAF_Target_PickPointTarget(agent);
    EXPECT_EQ(player->m_attackTarget.Get(), nullptr) << "a target aimed along the stick is not taken";
    target.flags = 0;
    targeting->SetFlag(10, false);
    PSCAF_Target_PickPointTarget(agent);
    EXPECT_EQ(player->m_attackTarget.Get(), nullptr) << "no lock-on: the forced target is not read";
    EXPECT_EQ(targeting->forcedTarget.Get(), &target);
}

TEST_F(GearActivities, TheRootAlignsToTheStoredTargetOverTheAgentsFramesOrAtTheAnimationsEnd) {
    AnimComponent* saved = instance->anim;
    instance->anim = AnimComponent::Create(1, instance);
    AnimProcessor* processor = agent->Processor();
    ASSERT_NE(processor, nullptr);
    instance->position = qel::Vector3(0.0f, 0.0f, 0.0f);
    target.position = qel::Vector3(100.0f, 0.0f, 0.0f);
    PSCAF_Target_BeginRootAlign(agent);
    EXPECT_EQ(processor->alignmentMode, 0) << "no target: no alignment";
    ListPoint(7, &target);
    player->m_pointLists->ChooseInstance(7, &target);
    // Three frames give a target time of 300, so a frame counts as 100 time units here. The
    // tracking test further down agrees, with 2 frames giving 200. Zero frames means the end of
    // the current animation.
    agent->motion.alignFrames = 3;
    PSCAF_Target_BeginRootAlign(agent);
    EXPECT_EQ(processor->alignmentMode, 3);
    EXPECT_FLOAT_EQ(processor->alignmentTargetTranslation.x, 100.0f);
    EXPECT_FLOAT_EQ(processor->alignmentTargetTime, 300.0f);
    // The choice is cleared, but the target was already stored on the player by the first
    // alignment. Its 0x80000 flag makes the state aim at the player's own point, x = 0, instead of
    // the target at 100.
    player->m_pointLists->ClearChosen(7);
    target.flags = 0x80000;
    agent->motion.alignFrames = 0;
    PSCAF_Target_RootAlign(agent);
    EXPECT_FLOAT_EQ(processor->alignmentTargetTranslation.x, 0.0f) << "a target aimed along the stick: the player's point";
    EXPECT_FLOAT_EQ(processor->alignmentTargetTime, 0.0f) << "at the end of an animation that is not there";
    target.flags = 0;
    AnimComponent::Destroy(instance->anim);
    instance->anim = saved;
}

TEST_F(GearActivities, AMoveThatHoldsItsPlaceKeepsTheRootWhereItStandsInsteadOfAligning) {
    AnimComponent* saved = instance->anim;
    instance->anim = AnimComponent::Create(1, instance);
    AnimProcessor* processor = agent->Processor();
    ASSERT_NE(processor, nullptr);
    instance->position = qel::Vector3(10.0f, 20.0f, 0.0f);
    target.position = qel::Vector3(100.0f, 0.0f, 0.0f);
    ListPoint(7, &target);
    player->m_pointLists->ChooseInstance(7, &target);
    agent->motion.alignFrames = 3;
    uint8_t move[kUberMoveRecordSize] = {};
    // Holding needs both a move of the hold-place kind and its active byte. If either is missing,
    // or there is no move at all, the root aligns to the target in list 7 as usual, with mode 3.
    struct Case {
        const char* name;
        bool withMove;
        int32_t kind;
        uint8_t active;
        bool holds;
    } cases[] = {
        {"no move", false, 0, 0, false},
        {"a move of kind 2, active", true, kMoveKindHoldPlace, 1, true},
        {"a move of kind 2, not active", true, kMoveKindHoldPlace, 0, false},
        {"an active move of another kind", true, 1, 1, false},
    };
    for (const Case& c : cases) {
        // The state reads the move through its raw record, so the head is copied to the front of a
        // buffer of full record size. The mode is reset for each case, so a value left by the one
        // before cannot pass the check.
        MoveRecordHead head{7u, c.kind, c.active, {}};
        std::memcpy(move, &head, sizeof head);
        player->m_moveState.currentMove = c.withMove ? move : nullptr;
        processor->alignmentMode = 0;
        PSCAF_Target_BeginRootAlign(agent);
        if (c.holds) {
            EXPECT_EQ(processor->alignmentMode, 2) << c.name;
            EXPECT_FLOAT_EQ(processor->alignmentTargetTranslation.x, 10.0f) << c.name;
            EXPECT_FLOAT_EQ(processor->alignmentTargetTranslation.y, 20.0f) << c.name;
            // Holding aims at the player's own position, and the target time lies one unit before
            // the current animation time, so it has already passed when it is set.
            EXPECT_FLOAT_EQ(processor->alignmentTargetTime, processor->GetCurrentAnimTime() - 1.0f) << c.name;
        } else {
            EXPECT_EQ(processor->alignmentMode, 3) << c.name;
            EXPECT_FLOAT_EQ(processor->alignmentTargetTranslation.x, 100.0f) << c.name;
        }
    }
    // `move` is a local buffer, so the player must not keep pointing at it after the test.
    player->m_moveState.currentMove = nullptr;
    player->m_pointLists->ClearChosen(7);
    AnimComponent::Destroy(instance->anim);
    instance->anim = saved;
}

TEST_F(GearActivities, TheOrientationFromADirectionTurnsTheForwardAxisOntoItAndKeepsTheHeadingWithoutOne) {
    // The yaw of 0.5 is the heading kept when a direction has no horizontal part. Turning the
    // forward axis (0, -1, 0) by it about z gives (sin 0.5, -cos 0.5, 0), the value in the last
    // two rows.
    instance->rotation = qel::Vector3(0.0f, 0.0f, 0.5f);
    struct Case {
        qel::Vector3 direction;
        qel::Vector3 forward;
    } cases[] = {
        {{1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {{0.0f, 3.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
        {{-2.0f, -2.0f, 5.0f}, {-0.70710677f, -0.70710677f, 0.0f}},
        // Straight up or nothing: the instance's own heading (yaw 0.5).
        {{0.0f, 0.0f, 1.0f}, {std::sin(0.5f), -std::cos(0.5f), 0.0f}},
        {{0.0f, 0.0f, 0.0f}, {std::sin(0.5f), -std::cos(0.5f), 0.0f}},
    };
    for (const Case& c : cases) {
        // The height of the direction is ignored. For (-2, -2, 5) only the horizontal part counts,
        // its length is the root of 8, and -2 divided by that is -0.7071 on both axes, with z
        // staying at 0.
        const qel::Quat q = player->OrientationFromDirection(c.direction);
        const qel::Vector3 f = qel::QuatRotated(q, qel::Vector3(0.0f, -1.0f, 0.0f));
        EXPECT_NEAR(f.x, c.forward.x, 1e-5f) << c.direction.x << " " << c.direction.y << " " << c.direction.z;
        EXPECT_NEAR(f.y, c.forward.y, 1e-5f) << c.direction.x << " " << c.direction.y << " " << c.direction.z;
        EXPECT_NEAR(f.z, 0.0f, 1e-5f);
    }
    instance->rotation = qel::Vector3(0.0f, 0.0f, 0.0f);
}

// ---- The per-character animation lists ----

struct GearTableBuilder {
    // Table bytes in the order they were added, without padding between the pieces. The writers
    // use memcpy because the vector holds plain bytes; resizing may move the storage, so the
    // address is taken after it.
    std::vector<uint8_t> bytes;
    void U32(uint32_t v) {
        const size_t at = bytes.size();
        bytes.resize(at + 4);
        std::memcpy(bytes.data() + at, &v, 4);
    }
    void Entry(int32_t key, uint16_t type, uint16_t id, uint8_t byte) {
        // The entry is copied as a whole struct, so its size in the table follows ItemAnimEntry.
        // The offsets written by GearGoodTable count on 12 bytes each.
        ItemAnimEntry e{key, {type, id}, byte, {}};
        const size_t at = bytes.size();
        bytes.resize(at + sizeof e);
        std::memcpy(bytes.data() + at, &e, sizeof e);
    }
};

// Character 2's list {key 3: request (1, 40) byte 7; key 6: (0, 41) byte 8}
// and character 5's empty list.
GearTableBuilder GearGoodTable() {
    GearTableBuilder t;
    // The pair count sits in the upper half of the first word. Two pairs of character and offset
    // follow, 4 + 2 * 8 = 20 bytes in all, so character 2's list starts at 20. Its count and two
    // entries take 4 + 24 = 28 bytes, which puts character 5's list at 48 and the end of the table
    // at 52. Character 5 comes first, so the pairs are not in ascending order.
    t.U32(2u << 16);
    t.U32(5);
    t.U32(20 + 28);
    t.U32(2);
    t.U32(20);
    t.U32(2);
    t.Entry(3, 1, 40, 7);
    t.Entry(6, 0, 41, 8);
    t.U32(0);
    return t;
}

TEST_F(GearActivities, AnimationListsAreFoundByCharacterAndKey) {
    GearTableBuilder t = GearGoodTable();
    // The record points straight into the builder's buffer, so `t` must neither grow nor go away
    // while lookups are made.
    weaponRecord.characterTable = t.bytes.data();
    weaponRecord.characterTableSize = static_cast<uint32_t>(t.bytes.size());
    inventory->characterIndex = 2;
    const AnimRequestRecord aim = ItemRecord_FindAnimRequest(inventory, &weapon, 3);
    EXPECT_EQ(aim.type, 1);
    EXPECT_EQ(aim.id, 40);
    uint8_t byte = 0;
    EXPECT_TRUE(ItemRecord_FindEntryByte(inventory, &weapon, 6, &byte));
    EXPECT_EQ(byte, 8);
    // A key without an entry gives the none id, not a neighbouring entry: key 4 falls between the
    // 3 and the 6 that exist.
    EXPECT_EQ(ItemRecord_FindAnimRequest(inventory, &weapon, 4).id, kItemAnimNone);
    inventory->characterIndex = 5;
    // An empty list, a record without a table and an instance without a record all read as a count
    // of 0, so a caller can loop over the result without telling them apart.
    EXPECT_EQ(ItemRecord_FindCharacterList(&weapon, 5).count, 0u);
    EXPECT_FALSE(ItemRecord_FindEntryByte(inventory, &weapon, 3, &byte));
    EXPECT_EQ(ItemRecord_FindCharacterList(&dual, 2).count, 0u) << "no table";
    EXPECT_EQ(ItemRecord_FindCharacterList(&target, 2).count, 0u) << "no record";
}

TEST_F(GearActivities, AnimationListsPastTheirDataReadAsEmpty) {
    // Each row breaks one thing in the good table of 52 bytes. Nine pairs would need 4 + 72 = 76
    // bytes; an offset of 52 leaves no room for a count; three entries from byte 24 would end at
    // 60. A cut at 40 goes through the list that ends at 48, and 3 bytes do not even hold the
    // first word.
    struct Case {
        const char* what;
        uint32_t word;   // which word of the good table to replace
        uint32_t value;
        uint32_t size;   // 0: the whole table
    } cases[] = {
        {"pair count past the table", 0, 9u << 16, 0},
        {"list offset past the end", 4, 1000, 0},
        {"list offset at the very end", 4, 52, 0},
        {"entry count past the end", 5, 3, 0},
        {"huge entry count", 5, 0xFFFFFFFF, 0},
        {"table cut inside the list", 0, 2u << 16, 40},
        {"table shorter than its header", 0, 2u << 16, 3},
    };
    inventory->characterIndex = 2;
    for (const Case& c : cases) {
        GearTableBuilder t = GearGoodTable();
        // Overwrites one 32-bit word in place. For the huge count, 0xFFFFFFFF entries of 12 bytes
        // do not fit in 32 bits, so a size check that multiplied in 32 bits could wrap round and
        // accept it.
        std::memcpy(t.bytes.data() + c.word * 4, &c.value, 4);
        weaponRecord.characterTable = t.bytes.data();
        weaponRecord.characterTableSize = c.size != 0 ? c.size : static_cast<uint32_t>(t.bytes.size());
        EXPECT_EQ(ItemRecord_FindCharacterList(&weapon, 2).count, 0u) << c.what;
        EXPECT_EQ(ItemRecord_FindAnimRequest(inventory, &weapon, 3).id, kItemAnimNone) << c.what;
    }
}

// ---- The aim pose's animation set ----

TEST(PlayerAnimSets, TheRemapAndTheModelsSetsBothBoundASet) {
    const int32_t a = 1, b = 2;
    const void* sets[2] = {&a, &b};
    const PlayerModelAnimSets model{sets, 2};
    // An index goes through two bounds. Index 4 maps to 1, the model's second set; index 5 maps to
    // 7, past its two sets; 0xFFFF stands for no set. Index 6 is already outside the remap, whose
    // length is 6.
    const uint16_t remap[6] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 1, 7};
    PlayerAnimSet_SetRemap(remap, 6);
    EXPECT_EQ(PlayerAnimSet_Get(&model, 4), &b);
    EXPECT_EQ(PlayerAnimSet_Get(&model, 5), nullptr) << "remapped past the model's sets";
    EXPECT_EQ(PlayerAnimSet_Get(&model, 0), nullptr) << "0xFFFF";
    EXPECT_EQ(PlayerAnimSet_Get(&model, -1), nullptr);
    EXPECT_EQ(PlayerAnimSet_Get(&model, 6), nullptr) << "past the remap";
    const PlayerModelAnimSets none{};
    EXPECT_EQ(PlayerAnimSet_Get(&none, 4), nullptr);
    EXPECT_EQ(PlayerAnimSet_Get(nullptr, 4), nullptr);
    // The remap is set without naming a model or player, so it outlasts the test. Taking it away
    // makes every later lookup null, checked here with index 4, which worked before.
    PlayerAnimSet_SetRemap(nullptr, 0);
    EXPECT_EQ(PlayerAnimSet_Get(&model, 4), nullptr);
}

TEST_F(GearActivities, TheAimPoseSwitchChoosesTheCustomSetForTheModeItsSetBelongsTo) {
    AnimComponent* saved = instance->anim;
    instance->anim = AnimComponent::Create(1, instance);
    const int32_t aim = 4, idle = 5, other = 6;
    const void* sets[2] = {&aim, &idle};
    // Entries 4 and 5 map to the model's sets 0 and 1, so `aim` is the set belonging to mode 0 and
    // `idle` the one belonging to mode 1. `other` is in neither place.
    const uint16_t remap[6] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 1};
    PlayerAnimSet_SetRemap(remap, 6);
    PlayerAnimSetSwitch& sw = player->m_animSetSwitch;
    sw.player = instance;
    sw.model = PlayerModelAnimSets{sets, 2};
    const void* custom = &sw.custom;
    // A mode's own set is replaced by the custom one and stores the new rate. Another set is taken
    // as it is and the stored rate stays. Asking for none gives the other mode's set and rate 0,
    // and so does asking for the custom set unless both rates are above zero; with both positive
    // it is kept along with its stored rate.
    struct Case {
        uint8_t mode;
        const void* set;
        float storedRate, rate;
        const void* override_;
        float rateAfter;
    } cases[] = {
        {0, &aim, 0.0f, 2.0f, custom, 2.0f},
        {1, &idle, 0.0f, 3.0f, custom, 3.0f},
        {1, &aim, 1.0f, 3.0f, &aim, 1.0f},      // another mode's set is taken as it is
        {0, nullptr, 1.0f, 3.0f, &idle, 0.0f},  // none: the other set, rate 0
        {1, nullptr, 1.0f, 3.0f, &aim, 0.0f},
        {0, custom, 1.0f, 0.0f, &idle, 0.0f},   // the custom set needs a positive rate
        {0, custom, 0.0f, 2.0f, &idle, 0.0f},   // and a positive stored rate
        {0, custom, 1.0f, 2.0f, custom, 1.0f},
        {0, &other, 1.0f, 2.0f, &other, 1.0f},
    };
    for (const Case& c : cases) {
        sw.mode = c.mode;
        // Both rates start equal so that the mode does not matter to the starting state. The two
        // words get a nonzero value to make it visible whether choosing a fresh custom set clears
        // them.
        sw.aimRates[0] = sw.aimRates[1] = c.storedRate;
        sw.custom.words[2] = sw.custom.words[4] = 9;
        sw.Select(c.set, c.rate);
        const void* now = instance->anim->GetProcessor(0)->overrideAnimSet;
        EXPECT_EQ(now, c.override_) << int(c.mode) << " " << c.rate;
        EXPECT_FLOAT_EQ(sw.aimRates[0], c.rateAfter) << int(c.mode) << " " << c.rate;
        // Left out when the custom set itself was asked for, since it is then carried on rather
        // than started afresh.
        if (now == custom && c.set != custom) {
            EXPECT_EQ(sw.custom.words[2] + sw.custom.words[4], 0u) << "a fresh custom set starts cleared";
        }
    }
    // Puts the plain aim set in place first, so that the custom set seen afterwards must come from
    // beginning the aim pose.
    instance->anim->GetProcessor(0)->overrideAnimSet = &aim;
    PSCAF_Combat_BeginAimPose(upper);
    EXPECT_TRUE(targeting->TestFlag(14));
    EXPECT_EQ(instance->anim->GetProcessor(0)->overrideAnimSet, custom) << "the aim pose takes the custom set";
    // The remap refers to this test's arrangement of sets and is shared with other tests, so it is
    // emptied again.
    PlayerAnimSet_SetRemap(nullptr, 0);
    AnimComponent::Destroy(instance->anim);
    instance->anim = saved;
}

}  // namespace

// ---- The attack's hit list, its link and the notify list ----

TEST_F(GearActivities, TakingATargetEmptiesTheHitListUnlessTheStateKeepsIt) {
    // Property 287 on the agent decides whether the list is kept. A missing property counts as
    // false, so the list is emptied unless the property is there and true.
    struct Case {
        const char* name;
        int keep;   // -1: no property
        bool cleared;
    };
    for (const Case& c : {Case{"no property", -1, true}, Case{"false", 0, true}, Case{"true", 1, false}}) {
        SCOPED_TRACE(c.name);
        agent->links[287].propertyValue = nullptr;
        if (c.keep >= 0) Bool(287, c.keep == 1);
        // Each slot is filled, so the loop below shows that the whole list is emptied or kept, not
        // just its beginning.
        for (Instance*& hit : targeting->hitList) hit = &linked;
        g_gearReceived.clear();
        PSCAF_Target_Acquire(agent);
        for (Instance* hit : targeting->hitList) EXPECT_EQ(hit, c.cleared ? nullptr : &linked);
        EXPECT_TRUE(g_gearReceived.empty()) << "no current target: nothing is told";
    }
}

TEST_F(GearActivities, ReleasingTheAttackLinkTellsTheTargetOnlyBeforeTheBlowAndClearsTheLink) {
    struct Case {
        int32_t eventCounter;
        bool told;
    };
    // The animation event counter tells whether the blow has fallen. At zero or below the target
    // is still told that the link has ended; from 1 on it hears nothing. The rest of the cleanup
    // is the same in all four cases.
    for (const Case& c : {Case{-2, true}, Case{0, true}, Case{1, false}, Case{3, false}}) {
        SCOPED_TRACE(c.eventCounter);
        g_gearReceived.clear();
        agent->motion.animEventCounter = c.eventCounter;
        targeting->attackTarget.Set(&target);
        // Record 0 has two more bits set beside the link bit, and flag 23 is set beside flag 24.
        // They show that the release clears just what belongs to the link.
        targeting->attackRecords[0].flags = PlayerTargeting::kAttackLinked | 0x3;
        targeting->attackRecords[1].flags = PlayerTargeting::kAttackLinked;
        targeting->SetFlag(24, true);
        targeting->SetFlag(23, true);
        instance->attachment.ownerInstance = instance;
        // Attaches the player to another instance for real, and the assertion confirms it, so that
        // the null parent after the release means it was detached and not that it was never
        // attached.
        INSTANCE_AttachTo(&instance->attachment, &linked, 0, 0, 0, -1);
        ASSERT_EQ(instance->attachment.parentInstance, &linked);
        PSCAF_Target_ReleaseAttackLink(agent);
        EXPECT_EQ(To(&target), c.told ? Ints{kMessageAttackLinkEnded} : Ints{});
        EXPECT_EQ(targeting->attackTarget.Get(), nullptr);
        EXPECT_EQ(targeting->attackRecords[0].flags, 0x3u) << "only the link bit goes";
        EXPECT_EQ(targeting->attackRecords[1].flags, 0u);
        EXPECT_FALSE(targeting->TestFlag(24));
        EXPECT_TRUE(targeting->TestFlag(23));
        EXPECT_EQ(instance->attachment.parentInstance, nullptr) << "the player hangs on nothing";
    }
    g_gearReceived.clear();
    // The last pass of the loop emptied the attack target, so this second release must cope with
    // null and send nothing.
    PSCAF_Target_ReleaseAttackLink(agent);
    EXPECT_TRUE(g_gearReceived.empty()) << "no attack target: nobody to tell";
}

TEST_F(GearActivities, TrackingTheAttackStandsOffItsAimPointAndFallsBackToTheLinkedObject) {
    AnimComponent* saved = instance->anim;
    instance->anim = AnimComponent::Create(1, instance);
    AnimProcessor* processor = agent->Processor();
    ASSERT_NE(processor, nullptr);
    PhysicsProxy own, theirs;
    own.currentRadius = 30.0f;
    theirs.currentRadius = 20.0f;
    instance->physicsProxy = &own;
    target.physicsProxy = &theirs;
    agent->motion.alignFrames = 2;
    PSCAF_Target_TrackLinked(agent);
    EXPECT_EQ(processor->alignmentMode, 0) << "nothing linked: no alignment";

    // The attack target sits at (100, 0) and the player 300 below it on y. Standing off by 30 + 20
    // towards the player gives y = -50 and leaves x at 100. The expected point comes from the
    // target's position even though the record names bone 4.
    targeting->attackTarget.Set(&target);
    targeting->attackRecords[0].bone = 4;
    target.position = qel::Vector3(100.0f, 0.0f, 0.0f);
    instance->position = qel::Vector3(100.0f, -300.0f, 0.0f);
    PSCAF_Target_TrackLinked(agent);
    EXPECT_EQ(processor->alignmentMode, 3);
    EXPECT_FLOAT_EQ(processor->alignmentTargetTranslation.x, 100.0f);
    EXPECT_FLOAT_EQ(processor->alignmentTargetTranslation.y, -50.0f);
    EXPECT_FLOAT_EQ(processor->alignmentTargetTime, 200.0f);

    instance->position = target.position;
    PSCAF_Target_TrackLinked(agent);
    EXPECT_FALSE(std::isnan(processor->alignmentTargetTranslation.x));
    EXPECT_FALSE(std::isnan(processor->alignmentTargetTranslation.y));
    EXPECT_FLOAT_EQ(processor->alignmentTargetTranslation.x, 100.0f) << "no line to stand off along";
    EXPECT_FLOAT_EQ(processor->alignmentTargetTranslation.y, 0.0f);

    // Without an attack the linked object is the one the root keeps to.
    targeting->attackTarget.Set(nullptr);
    // The linked object is used just when there is no attack target. The root goes to its exact
    // position, (-40, 5), without a stand-off. Both references are dropped at the end, along with
    // the proxies, which are locals.
    targeting->linkedObject.Set(&linked);
    linked.position = qel::Vector3(-40.0f, 5.0f, 0.0f);
    instance->position = qel::Vector3(0.0f, 0.0f, 0.0f);
    agent->motion.alignFrames = 0;
    PSCAF_Target_TrackLinked(agent);
    EXPECT_FLOAT_EQ(processor->alignmentTargetTranslation.x, -40.0f);
    EXPECT_FLOAT_EQ(processor->alignmentTargetTranslation.y, 5.0f);
    EXPECT_FLOAT_EQ(processor->alignmentTargetTime, 0.0f) << "at the animation's end";
    targeting->linkedObject.Set(nullptr);
    target.physicsProxy = nullptr;
    instance->physicsProxy = nullptr;
    AnimComponent::Destroy(instance->anim);
    instance->anim = saved;
}

TEST_F(GearActivities, TheNotifyListTellsEntriesByTheirChanceAndStopsWhereAnEntrySaysSo) {
    // Entries: target (certain, stop), linked (certain), grapple (never).
    Instance* order[] = {&target, &linked, &grapple};
    // The column is the notify type, 0 or 1. Using nothing but 0 and 1 as chances keeps the
    // outcome certain, whatever random number is drawn.
    const float chances[][2] = {{1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}};
    for (int32_t i = 0; i < 3; ++i) {
        targeting->notifyList[i].instance.Set(order[i]);
        targeting->notifyList[i].chance[0] = chances[i][0];
        targeting->notifyList[i].chance[1] = chances[i][1];
    }
    targeting->notifyList[0].stop = true;
    targeting->notifyCount = 3;
    // Type 0 tells the target and its stop flag ends the walk there. In type 1 the target's chance
    // is 0, so it is not told, its stop flag has no effect and the walk goes on to the linked
    // instance. Type 2 ignores both chances and stop flags and tells all three. The returned count
    // is the number told.
    struct Case {
        int32_t type;
        std::vector<const Instance*> told;
    };
    // Any other type counts every chance as 1.0 and keeps the stop flag.
    for (const Case& c : {Case{0, {&target}}, Case{1, {&linked}}, Case{2, {&target, &linked, &grapple}},
                          Case{3, {&target}}, Case{-1, {&target}}}) {
        SCOPED_TRACE(c.type);
        g_gearReceived.clear();
        EXPECT_EQ(targeting->NotifyListEntries(c.type), static_cast<int32_t>(c.told.size()));
        for (const Instance* i : order) {
            const bool expected = std::find(c.told.begin(), c.told.end(), i) != c.told.end();
            EXPECT_EQ(To(i), expected ? Ints{kMessageTargetNotify} : Ints{});
        }
    }
    g_gearReceived.clear();
    // The target's stop flag is still set, so the grapple item, last in the list and with a chance
    // of 0, hears this only if the exit uses the type that tells all.
    PSCAF_Target_NotifyList(agent);
    EXPECT_EQ(To(&grapple), Ints{kMessageTargetNotify}) << "the state's exit tells every entry";
    // The count is bounded at both ends. With 99 the walk stops at the end of the list and the
    // entries without an instance are not counted, which leaves 3; a negative count tells nobody.
    targeting->notifyCount = 99;   // a count past the list reads the list only
    g_gearReceived.clear();
    EXPECT_EQ(targeting->NotifyListEntries(2), 3);
    targeting->notifyCount = -4;
    EXPECT_EQ(targeting->NotifyListEntries(2), 0);
}

TEST_F(GearActivities, TheLinkNotifyAndTrackActivitiesSitInTheirRows) {
    // The other tests call the activities directly, so these checks are what ties them to the
    // links that run them. Row 162 is checked on both agents because each has its own links.
    EXPECT_EQ(agent->links[151].activities[kSCExit], &PSCAF_Target_ReleaseAttackLink);
    EXPECT_EQ(agent->links[157].activities[kSCPerFrame], &PSCAF_Target_TrackLinked);
    EXPECT_EQ(agent->links[162].activities[kSCExit], &PSCAF_Target_NotifyList);
    EXPECT_EQ(upper->links[162].activities[kSCExit], &PSCAF_Target_NotifyList);
}

namespace {
// Property 14 of type 21 picks the item in hand's animation by key: the
// request, the item's object and processor 4 when the entry's byte is set.
TEST_F(GearActivities, TheItemInHandsKeyedAnimationFillsTheFirstPendingSlot) {
    GearTableBuilder t = GearGoodTable();
    weaponRecord.characterTable = t.bytes.data();
    weaponRecord.characterTableSize = static_cast<uint32_t>(t.bytes.size());
    inventory->characterIndex = 2;
    inventory->inUseList = 1;
    ObjectTrackerEntry weaponObject;
    weapon.object = &weaponObject;
    // The property's value is the key to look up. Key 3 finds request (1, 40) with byte 7, and
    // since that byte is not zero the slot's index becomes 4.
    SCProperty source{14, 21, 3};
    agent->links[14].propertyValue = &source;
    PendingAnimation& slot = agent->pendingAnimations[0];
    PSCAF_SelectObjectAnimation(agent);
    // The list in use alone is not enough: flag 4 must be set for the weapon to count as being in
    // hand, or the slot stays untouched.
    EXPECT_FALSE(slot.pending) << "no item in hand";
    targeting->SetFlag(4, true);
    PSCAF_SelectObjectAnimation(agent);
    EXPECT_TRUE(slot.pending);
    EXPECT_EQ(slot.animation.type, 1);
    EXPECT_EQ(slot.animation.id, 40);
    EXPECT_EQ(slot.object, &weaponObject);
    EXPECT_EQ(slot.index, 4) << "the entry's byte is set";
    // Starts from a fresh slot, so that the failed lookup of key 4 cannot be hidden by the earlier
    // success. The id of 0xFFFF checked below is the one a fresh slot has.
    slot = PendingAnimation{};
    source.value = 4;
    PSCAF_SelectObjectAnimation(agent);
    EXPECT_FALSE(slot.pending) << "no entry under key 4: the slot stays";
    EXPECT_EQ(slot.animation.id, 0xFFFF);
    // The object, the property and the table bytes are locals, so the weapon, its record and the
    // agent's link let go of them before they disappear.
    targeting->SetFlag(4, false);
    weapon.object = nullptr;
    weaponRecord.characterTable = nullptr;
    weaponRecord.characterTableSize = 0;
    agent->links[14].propertyValue = nullptr;
}
}  // namespace
