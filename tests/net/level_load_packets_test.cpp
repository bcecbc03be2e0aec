// The level-start packets' wire forms and what their receipt does.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/level_load_packets.h"
#include "net/network_manager.h"

namespace {

// The tests carry LevelLoadPacket and NotSendingBuffersPacket through Write and Read on plain byte
// buffers, check the reason given for each refusal, and then call Receive for its effect. Read
// gives null and fills the error text when it refuses. Receive works through state outside the
// packet, the network manager or a static handler, so the last test sets that up and clears it
// again.
TEST(LevelLoadPackets, TheLevelStartTravelsWithItsNameAndFourOptionsInOrder) {
    const LevelLoadPacket sent("obn_1_aa_beginning", false, true, true, false);
    // The 133 bytes are one identifier, a name field of 128 (bytes 1 to 128) and four option bytes
    // (129 to 132).
    uint8_t wire[LevelLoadPacket::kWireSize];
    sent.Write(wire);
    EXPECT_EQ(wire[0], 28);
    EXPECT_STREQ(reinterpret_cast<const char*>(wire + 1), "obn_1_aa_beginning");
    // The option bytes follow the constructor's argument order: false, true, true, false becomes
    // 0, 1, 1, 0.
    EXPECT_EQ(std::vector<uint8_t>(wire + 129, wire + 133), (std::vector<uint8_t>{0, 1, 1, 0}));

    std::string error;
    const auto read = LevelLoadPacket::Read(wire, sizeof wire, &error);
    ASSERT_NE(read, nullptr) << error;
    EXPECT_STREQ(read->Name(), "obn_1_aa_beginning");
    EXPECT_FALSE(read->ToStateTen());
    EXPECT_TRUE(read->RequireImmediateAdjacent());
    EXPECT_TRUE(read->CarryOver());
    EXPECT_FALSE(read->GrantItems());
}

// A name too long for the field is cut to 127 characters and terminated,
// whether it is built here or arrives without its terminator.
TEST(LevelLoadPackets, ANameWithoutRoomForItsEndIsCutAndTerminated) {
    // 300 characters overrun the field of 128; 127 are kept so that the terminator still fits.
    const std::string longName(300, 'n');
    const LevelLoadPacket built(longName.c_str(), true, false, false, true);
    EXPECT_EQ(std::strlen(built.Name()), 127u);

    uint8_t wire[LevelLoadPacket::kWireSize];
    // Filling everything with 'x' leaves no terminator in the name field and makes each option
    // byte non-zero but not 1.
    std::memset(wire, 'x', sizeof wire);
    // Without the right identifier the form would be refused before its name mattered.
    wire[0] = LevelLoadPacket::kWireId;
    std::string error;
    const auto read = LevelLoadPacket::Read(wire, sizeof wire, &error);
    ASSERT_NE(read, nullptr) << error;
    EXPECT_EQ(std::string(read->Name()), std::string(127, 'x'));
    EXPECT_TRUE(read->GrantItems()) << "any non-zero option byte is set";
}

TEST(LevelLoadPackets, AReceivedFormOfTheWrongSizeOrKindIsRefusedWithItsReason) {
    uint8_t level[LevelLoadPacket::kWireSize] = {};
    LevelLoadPacket("a", false, false, false, false).Write(level);
    uint8_t none[NotSendingBuffersPacket::kWireSize];
    NotSendingBuffersPacket().Write(none);
    struct Case {
        const char* what;
        const uint8_t* bytes;
        size_t size;
        bool levelKind;
        const char* reason;
    };
    // Size is checked before identifier, so a wrong size is reported whatever the first byte
    // holds. The level form passed with size 2 has the right size for the other packet and fails
    // on its identifier, 28. The row of 134 names one byte more than the array has, so Read must
    // refuse on the size alone. A null pointer counts as 0 bytes even when a size of 133 comes
    // with it.
    const Case cases[] = {
        {"level start cut short", level, 40, true, "LevelLoadPacket: 40 bytes, expected 133"},
        {"level start too long", level, 134, true, "LevelLoadPacket: 134 bytes, expected 133"},
        {"level start of no bytes", nullptr, 133, true, "LevelLoadPacket: 0 bytes, expected 133"},
        {"another kind in a level start's size", level, 2, false, "NotSendingBuffersPacket: identifier 28, expected 59"},
        {"no-buffers cut short", none, 1, false, "NotSendingBuffersPacket: 1 bytes, expected 2"},
    };
    for (const Case& c : cases) {
        std::string error;
        const bool refused = c.levelKind ? LevelLoadPacket::Read(c.bytes, c.size, &error) == nullptr
                                         : NotSendingBuffersPacket::Read(c.bytes, c.size, &error) == nullptr;
        EXPECT_TRUE(refused) << c.what;
        EXPECT_EQ(error, c.reason) << c.what;
    }
    // Now the opposite mix-up: the full level-start size carrying the other packet's identifier.
    uint8_t wrongKind[LevelLoadPacket::kWireSize] = {};
    wrongKind[0] = NotSendingBuffersPacket::kWireId;
    std::string error;
    EXPECT_EQ(LevelLoadPacket::Read(wrongKind, sizeof wrongKind, &error), nullptr);
    EXPECT_EQ(error, "LevelLoadPacket: identifier 59, expected 28");
    // The same bytes at their full size are accepted, so the refusal in the table was due to the
    // length.
    EXPECT_NE(NotSendingBuffersPacket::Read(none, sizeof none, &error), nullptr);
}

TEST(LevelLoadPackets, TheNoBuffersReceiptEndsThePartnersWaitAndTheStartGoesToItsHandler) {
    NetworkManagerPC* network = CreateNetworkManager();
    network->SetSession(true, false, 1);
    EXPECT_FALSE(network->ExtraDataFlag());
    // Receive gets no manager from the caller; it finds the one created above and raises its
    // extra-data flag, which Reset lowers again.
    NotSendingBuffersPacket().Receive(nullptr);
    EXPECT_TRUE(network->ExtraDataFlag());
    network->Reset();
    EXPECT_FALSE(network->ExtraDataFlag());
    DestroyNetworkManager();
    NotSendingBuffersPacket().Receive(nullptr);   // no manager: nothing to raise

    // Being static, the string can be used by a lambda without a capture.
    static std::string started;
    LevelLoadPacket::s_receiveHandler = [](const LevelLoadPacket& p) { started = p.Name(); };
    LevelLoadPacket("b", false, false, false, false).Receive(nullptr);
    EXPECT_EQ(started, "b");
    // The handler is static and would otherwise stay set for later tests in the same program.
    LevelLoadPacket::s_receiveHandler = nullptr;
}

}  // namespace
