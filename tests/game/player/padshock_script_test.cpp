// Scripts' rumble values: who may play, the shock names, effects with their
// rate and scale, the sequence and the thread that sees an effect end.
#include <gtest/gtest.h>

#include "datagen/padshock_writer.h"
#include "game/player/padshock_script.h"
#include "game/player/player_manager.h"
#include "input/padshock.h"
#include "instance/record/instance.h"
#include "support/test_players.h"

namespace {

// Drives rumble instances directly, without a script world, and reads the outcome from the global
// rumble records. Set-up makes two players on input slots 0 and 1, swaps in a demo effect library
// and clears the records; tear-down stops the rumble before it puts the old library back. Each
// test makes an instance, plays it and releases it. The shock names write motor values straight
// into the player's record, while other names start a library effect that a handle, a thread and a
// sequence then follow.
class PadshockScript : public ::testing::Test {
protected:
    void SetUp() override {
        PlayerManager::Destroy();
        test_players::SetPlayers(2);
        PlayerManager::GetPlayer(0)->m_inputSlot = 0;
        PlayerManager::GetPlayer(1)->m_inputSlot = 1;
        const std::vector<uint8_t> bytes = datagen::BuildPadshockLibrary(datagen::DemoPadshockEffects());
        std::string why;
        ASSERT_TRUE(padshock::ParseLibrary(bytes.data(), static_cast<uint32_t>(bytes.size()), &library.effects, &why));
        before = gDefaultPadshockLibrary;
        gDefaultPadshockLibrary = &library;
        for (RumbleRecord& r : gRumble) r = RumbleRecord{};
    }
    void TearDown() override {
        PadshockStopAll(false);
        for (RumbleRecord& r : gRumble) r = RumbleRecord{};
        gDefaultPadshockLibrary = before;
        PlayerManager::Destroy();
    }
    // The rate is fixed at 2, which the effect test relies on. What the four parameters mean
    // depends on the name: for the shocks they are on, frames, strength and frames, while for an
    // effect the first is the scale.
    NtPadshockInst* Make(const char* name, int32_t player, float p1 = 1.0f, float p2 = 1.0f, float p3 = 1.0f,
                         float p4 = 1.0f) {
        const float p[4] = {p1, p2, p3, p4};
        return NtPadshock_Create(name, player, 2.0f, p);
    }
    PadshockLibrary library;
    PadshockLibrary* before = nullptr;
};

TEST_F(PadshockScript, ShockNamesSetTheShocksOfThePlayersPad) {
    // Durations are given in thirtieths of a second and strength out of 255: 30 becomes 1 s, 255
    // becomes 1.0 and 60 becomes 2 s. The rate of 2 does not shorten them.
    NtPadshockInst* both = Make("shock", 1, 1.0f, 30.0f, 255.0f, 60.0f);
    both->Play();
    EXPECT_FLOAT_EQ(gRumble[1].shock0Duration, 1.0f);
    EXPECT_EQ(gRumble[1].shock0On, 1.0f);
    EXPECT_FLOAT_EQ(gRumble[1].shock1Strength, 1.0f);
    EXPECT_FLOAT_EQ(gRumble[1].shock1Duration, 2.0f);
    // A shock leaves nothing to follow, so the instance does not count as playing even while the
    // motors run.
    EXPECT_FALSE(both->playing);
    NtPadshock_Release(both);

    // Here 51 / 255 gives 0.2 and 15 / 30 gives 0.5 s; shock 0 stays untouched although its
    // parameters are passed.
    NtPadshockInst* one = Make("shock1", 0, 0.0f, 0.0f, 51.0f, 15.0f);
    one->Play();
    EXPECT_FLOAT_EQ(gRumble[0].shock1Strength, 0.2f);
    EXPECT_FLOAT_EQ(gRumble[0].shock1Duration, 0.5f);
    EXPECT_EQ(gRumble[0].shock0Duration, 0.0f);
    NtPadshock_Release(one);
    // Names are exact: "Shock0" is an effect name, and there is none.
    NtPadshockInst* other = Make("Shock0", 0);
    other->Play();
    EXPECT_EQ(gRumble[0].shock0Duration, 0.0f);
    EXPECT_EQ(other->handle, 0u);
    NtPadshock_Release(other);
}

TEST_F(PadshockScript, PlayersThatMayNotRumblePlayNothing) {
    PlayerManager::GetPlayer(0)->m_flags |= 0x8;
    NtPadshockInst* held = Make("shock1", 0, 0.0f, 0.0f, 255.0f, 30.0f);
    held->Play();
    EXPECT_EQ(gRumble[0].shock1Duration, 0.0f);
    NtPadshock_Release(held);

    PlayerManager::GetPlayer(1)->m_inputSlot = -1;
    NtPadshockInst* noPad = Make("Hit", 1);
    noPad->Play();
    EXPECT_FALSE(noPad->playing);
    NtPadshock_Release(noPad);

    Instance remote{};
    remote.netOrigin = 2;
    // The valid slot is put back so that only the instance's net origin can be the reason for
    // refusing.
    PlayerManager::GetPlayer(1)->m_inputSlot = 1;
    PlayerManager::GetPlayer(1)->m_instance = &remote;
    NtPadshockInst* partner = Make("Hit", 1);
    partner->Play();
    EXPECT_FALSE(partner->playing);
    // The instance is a local of this test, so the player must let go of it before it leaves
    // scope; the players live on until TearDown.
    PlayerManager::GetPlayer(1)->m_instance = nullptr;
    NtPadshock_Release(partner);

    // Index 5 lies beyond the two players and must be refused quietly.
    NtPadshockInst* nobody = Make("Hit", 5);
    nobody->Play();
    EXPECT_FALSE(nobody->playing);
    NtPadshock_Release(nobody);
}

TEST_F(PadshockScript, AnEffectEndsOnceForItsThreadAndSequence) {
    NtPadshockInst* inst = Make("hit", 0, 0.5f);
    inst->Play();
    ASSERT_TRUE(inst->playing);
    const PadshockSlot* slot = PadshockFindSlot(inst->handle);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->rate, 2.0f);
    EXPECT_EQ(slot->scale, 0.5f);
    EXPECT_TRUE(slot->started);

    NtPadshockSequence sequence(inst);
    EXPECT_TRUE(sequence.IsRunning());
    EXPECT_STREQ(sequence.GetTypeName(), "NtPadshockSequence");
    NtPadshockThread* thread = inst->thread;
    ASSERT_NE(thread, nullptr);
    thread->Update(0.0f);
    EXPECT_TRUE(inst->playing);
    // At rate 2 "Hit" (0.4 s) ends after 0.2 s.
    for (int i = 0; i < 7; ++i) PadshockUpdateRecord(gRumble[0], 1.0f / 30.0f);
    EXPECT_FALSE(PadshockIsActive(inst->handle));
    // The sequence reports the end at once, but the playing flag falls only when the thread next
    // updates.
    EXPECT_FALSE(sequence.IsRunning());
    thread->Update(0.0f);
    EXPECT_FALSE(inst->playing);
    thread->Update(0.0f);
    EXPECT_FALSE(inst->playing);
    EXPECT_TRUE(thread->IsAlive());

    // The sequence holds the instance: the thread outlives the value's own
    // reference and ends with the last one.
    thread->AddRef();
    NtPadshock_Release(inst);
    EXPECT_TRUE(thread->IsAlive());
    sequence.Stop();
    EXPECT_FALSE(thread->IsAlive());
    thread->Release();
}

}  // namespace
