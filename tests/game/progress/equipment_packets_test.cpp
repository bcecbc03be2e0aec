// The partner's gear on this machine: the equipment a player's machine
// resends after a load, the partner's inventory changes as they arrive, what
// of them the inventory never sees, and the equipment request.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "game/player/inventory.h"
#include "game/player/inventory_packets.h"
#include "multiplayer_data_fixture.h"
#include "net/gear_packets.h"
#include "support/net_delivery.h"
#include "support/net_controllers.h"

using namespace mptest;

namespace {

constexpr uint16_t kGearPartner = 12;

class EquipmentPackets : public ItemRows {
protected:
    void SetUp() override {
        ItemRows::SetUp();
        PLAYER_InstallGearPacketHandlers();
        network = GetNetworkManager();
        network->SetSession(true, true, 1);
        test_net::FollowPartner(network, P0().m_instance, kGearPartner);
    }
    void TearDown() override {
        if (m_body != nullptr) {
            m_body->localController = nullptr;
            Inv().owner = m_owner;
        }
        InvWeaponChangePacket::s_receiveHandler = nullptr;
        InvArtifactChangePacket::s_receiveHandler = nullptr;
        InvRelicChangePacket::s_receiveHandler = nullptr;
        SetCurWeaponFromSlotPacket::s_receiveHandler = nullptr;
        AmmoUpdatePacket::s_receiveHandler = nullptr;
        AddToInventoryPacket::s_receiveHandler = nullptr;
        RequestEquipDataPacket::s_sendEquipment = nullptr;
        ItemRows::TearDown();
    }
    Inventory& Inv() { return *P0().m_inventory; }
    // The inventory's owner becomes an instance this machine drives (id 9).
    void OwnLocally() {
        m_body = INSTANCE_Alloc();
        m_local.networkId = 9;
        m_body->localController = &m_local;
        m_owner = Inv().owner;
        Inv().owner = m_body;
    }
    // The identifiers of the gear kinds that went out since the last call, in order.
    std::vector<int32_t> SentGearIds() {
        std::vector<int32_t> ids;
        for (const auto& packet : network->TakeSentPackets()) {
            const int32_t id = packet->Id();
            if (id == 76 || (id >= 86 && id <= 91)) ids.push_back(id);
        }
        return ids;
    }
    NetworkManagerPC* network = nullptr;
    Instance* m_body = nullptr;
    Instance* m_owner = nullptr;
    InstanceNetworkController m_local{};
};

// The resend, in its order: every owned item among 0-49 (artifact, weapon,
// relic of each number), weapon slots 1 on (slot 0 never; an empty one as a
// removal), the current slot, both artifact slots and the relic slot even
// when empty, and the pool counter.
TEST_F(EquipmentPackets, TheResendSkipsSlotZeroAndAlwaysSendsTheTreasureSlotsAndTheCounter) {
    OwnLocally();
    Inv().AddRelic(1);
    Inv().AddWeaponByIndex(1);   // the bow
    FillWeaponSlots({0, 0, 0});
    m_items[1]->object.objectId = 50;   // the bow's item: its key goes
    Inv().lists[1].entries[2].first.Set(nullptr);
    Inv().lists[1].current = 1;
    Inv().counterValue[0] = 33;
    network->TakeSentPackets();
    Inv().SendEquipData();
    const auto sent = network->TakeSentPackets();
    std::vector<int32_t> ids;
    for (const auto& packet : sent) ids.push_back(packet->Id());
    EXPECT_EQ(ids, (std::vector<int32_t>{91, 91, 76, 76, 88, 86, 86, 87, 90}));
    ASSERT_EQ(sent.size(), 9u);
    const auto* weapon = static_cast<const AddToInventoryPacket*>(sent[0].get());
    const auto* relic = static_cast<const AddToInventoryPacket*>(sent[1].get());
    EXPECT_EQ(weapon->Kind(), 1);
    EXPECT_EQ(weapon->Item(), 1);
    EXPECT_EQ(relic->Kind(), 2);
    EXPECT_EQ(relic->Item(), 1);
    const auto* slot1 = static_cast<const InvWeaponChangePacket*>(sent[2].get());
    const auto* slot2 = static_cast<const InvWeaponChangePacket*>(sent[3].get());
    EXPECT_EQ(slot1->First(), 1);
    EXPECT_EQ(slot1->Second(), kBow);
    EXPECT_EQ(slot1->Flag(), 1);
    EXPECT_EQ(slot2->First(), 2);
    EXPECT_EQ(slot2->Second(), 0);
    EXPECT_EQ(slot2->Flag(), 0) << "an empty slot goes as a removal";
    EXPECT_EQ(static_cast<const SetCurWeaponFromSlotPacket*>(sent[4].get())->Entry(), 1);
    const auto* emptyRelic = static_cast<const InvRelicChangePacket*>(sent[7].get());
    EXPECT_EQ(emptyRelic->Second(), -1);
    EXPECT_EQ(emptyRelic->Flag(), 1);
    EXPECT_EQ(static_cast<const AmmoUpdatePacket*>(sent[8].get())->Value(), 33);
    for (const auto& packet : sent) {
        uint8_t bytes[kPacketBlockSize];
        packet->Serialize(bytes);
        EXPECT_EQ(bytes[1] << 8 | bytes[2], 9) << "the player's id leads every kind: " << int(packet->Id());
    }

    // Outside a session: nothing.
    network->SetSession(false, false, 0);
    Inv().SendEquipData();
    EXPECT_TRUE(network->TakeSentPackets().empty());
}

// A removal empties the slot whatever the item field says; a put asks for
// the weapon's item object (the bank key's first object).
TEST_F(EquipmentPackets, AWeaponRemovalEmptiesTheSlotWhateverTheItemField) {
    for (int32_t item : {-1, 0, 7}) {
        FillWeaponSlots({0, 0, 0});
        NET_Deliver(InvWeaponChangePacket(kGearPartner, 1, item, false));
        EXPECT_EQ(Inv().GetItemInstance(1, 1), nullptr) << item;
        EXPECT_NE(Inv().GetItemInstance(1, 2), nullptr) << item;
    }
    NET_Deliver(InvWeaponChangePacket(kGearPartner, 1, kBow, true));
    EXPECT_TRUE(Requested(50)) << "the bow's item";
}

// The pool counter ends at the sent value held to its range; the value it
// holds changes nothing.
TEST_F(EquipmentPackets, ThePartnersCounterIsTakenClampedToItsMaximum) {
    Inv().counterMax[0] = 100;
    struct Case {
        int32_t held, sent, expected;
    } cases[] = {{40, 40, 40}, {40, 70, 70}, {40, 500, 100}, {40, -5, 0}, {40, INT_MIN, 0}, {90, INT_MAX, 100}};
    for (const Case& c : cases) {
        Inv().counterValue[0] = c.held;
        NET_Deliver(AmmoUpdatePacket(kGearPartner, c.sent));
        EXPECT_EQ(Inv().counterValue[0], c.expected) << c.held << " <- " << c.sent;
    }
}

// What the partner names outside the inventory's ranges is refused before the
// inventory sees it: a slot past the weapon list, artifact slots other than 0
// and 1, relic slots other than 0, ids past the owned sets, item numbers past
// 49 and unknown kinds.
TEST_F(EquipmentPackets, SlotsItemsAndKindsOutsideTheInventoryDoNothing) {
    FillWeaponSlots({0, 0});
    const uint64_t relics = Inv().relicsOwned;
    const uint64_t weapons = Inv().weaponsOwned[0];
    Inv().AddRelic(1);
    Inv().EquipRelic(1);
    const std::unique_ptr<Packet> bad[] = {
        std::make_unique<InvWeaponChangePacket>(kGearPartner, 5, kBow, true),
        std::make_unique<InvWeaponChangePacket>(kGearPartner, -1, kBow, true),
        std::make_unique<InvWeaponChangePacket>(kGearPartner, 2, 0, false),
        std::make_unique<InvArtifactChangePacket>(kGearPartner, 1, 2),
        std::make_unique<InvArtifactChangePacket>(kGearPartner, 64, 0),
        std::make_unique<InvRelicChangePacket>(kGearPartner, 200),
        std::make_unique<SetCurWeaponFromSlotPacket>(kGearPartner, 2),
        std::make_unique<SetCurWeaponFromSlotPacket>(kGearPartner, -3),
        std::make_unique<AddToInventoryPacket>(kGearPartner, 2, 64),
        std::make_unique<AddToInventoryPacket>(kGearPartner, 1, 50),
        std::make_unique<AddToInventoryPacket>(kGearPartner, 3, 0),
        std::make_unique<AddToInventoryPacket>(kGearPartner, 0, -1),
    };
    InvRelicChangePacket relicSlot1(kGearPartner, -1);
    relicSlot1.Record().slot.Set(1);
    Inv().lists[1].current = 1;
    for (const auto& packet : bad) NET_Deliver(*packet);
    NET_Deliver(relicSlot1);
    EXPECT_FALSE(Requested(50));
    EXPECT_NE(Inv().GetItemInstance(1, 0), nullptr);
    EXPECT_NE(Inv().GetItemInstance(1, 1), nullptr);
    EXPECT_EQ(Inv().lists[1].current, 1);
    EXPECT_EQ(Inv().relicSlot.id, 1) << "the relic slot kept";
    EXPECT_EQ(Inv().relicsOwned, relics | 2u);
    EXPECT_EQ(Inv().weaponsOwned[0], weapons);
    EXPECT_EQ(network->RetryCount(), 0) << "all consumed";

    // The same kinds in range reach the inventory.
    NET_Deliver(AddToInventoryPacket(kGearPartner, 1, 1));
    NET_Deliver(InvRelicChangePacket(kGearPartner, -1));
    NET_Deliver(SetCurWeaponFromSlotPacket(kGearPartner, 0));
    EXPECT_TRUE(Inv().HasWeaponIndex(1));
    EXPECT_EQ(Inv().relicSlot.id, -1);
    EXPECT_EQ(Inv().lists[1].current, 0);
}

// Asked before this machine's level is up, the request waits; then the
// equipment goes out, and the host asks back once. A client does not.
TEST_F(EquipmentPackets, AnEquipmentRequestBeforeTheLoadIsAnsweredAfterIt) {
    OwnLocally();
    for (const bool host : {true, false}) {
        network->SetSession(true, host, 1);
        network->SetGameInProgress(false);
        NET_Deliver(RequestEquipDataPacket());
        EXPECT_EQ(network->RetryCount(), 1) << host;
        network->Update();
        EXPECT_EQ(network->RetryCount(), 1) << host;
        EXPECT_TRUE(SentGearIds().empty()) << host;
        network->SetGameInProgress(true);
        network->Update();
        EXPECT_EQ(network->RetryCount(), 0) << host;
        std::vector<int32_t> expected = {88, 86, 86, 87, 90};
        expected.insert(expected.begin(), static_cast<size_t>(Inv().lists[1].entries.Count() - 1), 76);
        if (host) expected.push_back(89);
        EXPECT_EQ(SentGearIds(), expected) << host;
    }
}

}  // namespace
