// The multiplayer data value's player rows (0-85): defaults without a player,
// the slot table and pad mapping, the character and artifact banks, the
// nearest player and the wait while there are no players.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../data/objects/loaded_section.h"
#include "core/memory/allocator.h"
#include "data/objects/player_banks.h"
#include "datagen/player_bank_writer.h"
#include "game/progress/multiplayer_data.h"
#include "game/player/player_manager.h"
#include "game/player/player_slots.h"
#include "instance/record/instance.h"
#include "instance/values/instance_values.h"
#include "net/network_manager.h"
#include "script/native_script_type.h"
#include "script/script_data.h"
#include "script/script_sequence.h"
#include "script/script_text.h"
#include "support/test_players.h"

namespace {

// Stands in for the script text source. The string is static so that the returned pointer outlives
// the call, but the next call overwrites it. Id 21 gives "text 21".
const char* Text(int id) {
    static std::string text;
    text = "text " + std::to_string(id);
    return text.c_str();
}

// The row list is built once and searched by row number. A row that was not registered gives a
// function with neither an immediate nor a latent form, which is what the test of all the rows
// looks for.
qel::NativeFunction Native(uint32_t row) {
    static const qel::MultiPlayerDataRows rows = [] {
        qel::MultiPlayerDataRows r;
        qel::MULTIPLAYERDATA_AddPlayerNatives(r);
        return r;
    }();
    for (const auto& [r, id] : rows)
        if (r == row) return qel::GetNativeFunction(id);
    return {};
}

// Starts each test with no players, reset slots, a known text source and three small banks. Tests
// add the players they need. The banks are overrides that point into sections owned by the
// fixture.
class MultiPlayerData : public ::testing::Test {
protected:
    void SetUp() override {
        PlayerManager::Create();
        PLAYER_GetSlotTable().Reset();
        qel::SetScriptTextSource(Text);
        m_slot = static_cast<uint32_t*>(qel::GetDefaultAllocator()->Alloc(64, qel::kMemTagMisc));
        std::memset(m_slot, 0, 64);
        std::vector<PlayerCharacterEntry> characters(3, PlayerCharacterEntry{});
        // Character 5 is listed for slot 0 and, last, for slot 2.
        const int16_t ids[3] = {4, 5, 5};
        // Entry i belongs to slot i. Since id 5 appears twice, the tests can tell which of its
        // entries decides the slot.
        for (int32_t i = 0; i < 3; ++i) {
            characters[i].id = ids[i];
            characters[i].slot = i;
        }
        Install(kPlayerBankCharacters, datagen::BuildPlayerCharacterBankSection(13, characters));
        // An artifact's id is its index in the bank, so 0 and 1 are the valid ids. Entry 0 stays
        // all zero and entry 1 carries values that can be told apart.
        std::vector<PlayerTreasureEntry> artifacts(2, PlayerTreasureEntry{});
        artifacts[1].word0 = 11;
        artifacts[1].word1 = 12;
        artifacts[1].textIds[0] = 21;
        artifacts[1].textIds[1] = 22;
        artifacts[1].textIds[2] = 23;
        artifacts[1].modifiers = qel::Ref32<PlayerAmmoModifier>::FromOffset(99);   // no rows: never read
        Install(kPlayerBankArtifacts, datagen::BuildPlayerTreasureBankSection(11, artifacts));
        PlayerWeaponEntry sword{};
        sword.key = 7;
        Install(kPlayerBankWeapons, datagen::BuildPlayerWeaponBankSection(10, {sword}));
    }
    void TearDown() override {
        // The overrides are removed first, while the sections they point into still exist: m_banks
        // is destroyed with the fixture, after TearDown.
        for (int32_t kind = 0; kind < 4; ++kind) PlayerBank_Override(static_cast<PlayerBankKind>(kind), nullptr, 0);
        qel::GetDefaultAllocator()->Free(m_slot);
        qel::SetScriptTextSource(nullptr);
        // A session left online would change the answers of later tests, since several rows depend
        // on it.
        DestroyNetworkManager();
        PLAYER_GetSlotTable().Reset();
        PlayerManager::Destroy();
    }
    // Keeps the loaded section alive in m_banks for as long as the override points at it. A second
    // call for the same kind replaces the override but does not free the earlier section.
    void Install(PlayerBankKind kind, const datagen::ResSectionSpec& section) {
        m_banks.push_back(std::make_unique<LoadedSection>(section));
        PlayerBank_Override(kind, m_banks.back()->As<void>(), m_banks.back()->Size());
    }

    // Native `row` with `args`; the result word (the slot starts as `fill`).
    uint32_t Call(uint32_t row, std::vector<uint32_t> args = {}, uint32_t fill = 0) {
        const qel::NativeFunction f = Native(row);
        EXPECT_NE(f.immediate, nullptr) << "row " << row;
        if (f.immediate == nullptr) return fill;
        m_slot[0] = fill;
        // The script object starts with the tag of a multiplayer data value, so the natives are
        // called on a properly marked one.
        m_slot[4] = qel::kMultiPlayerDataTag;
        f.immediate(reinterpret_cast<qel::ScriptObject*>(&m_slot[4]), static_cast<int32_t>(args.size()), args.data(),
                    qel::Ref32<void>(&m_slot[0]));
        return m_slot[0];
    }
    int32_t CallI(uint32_t row, std::vector<uint32_t> args = {}, uint32_t fill = 0) {
        return static_cast<int32_t>(Call(row, std::move(args), fill));
    }
    // Copies the returned string before freeing it, then clears the slot. A null result becomes
    // "<null>", so it cannot pass for an empty text.
    std::string CallText(uint32_t row, std::vector<uint32_t> args) {
        Call(row, std::move(args));
        auto* text = reinterpret_cast<qel::Ref32<char>*>(&m_slot[0]);
        std::string s = text->Get() ? text->Get() : "<null>";
        qel::ScriptStringFree(text->Get());
        *text = nullptr;
        return s;
    }
    // A script value in the arena (vectors, references).
    template <class T>
    uint32_t Value(const T& value) {
        auto* block = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(sizeof(T), qel::kMemTagMisc));
        std::memcpy(block, &value, sizeof(T));
        // The deleter gives the block back to the allocator it came from. The blocks live as long
        // as the fixture, so an offset stays valid throughout a test.
        m_values.emplace_back(block, [](uint8_t* b) { qel::GetDefaultAllocator()->Free(b); });
        return qel::ArenaOffsetOf(block);
    }

    uint32_t* m_slot = nullptr;
    std::vector<std::unique_ptr<LoadedSection>> m_banks;
    std::vector<std::unique_ptr<uint8_t, void (*)(uint8_t*)>> m_values;
};

TEST_F(MultiPlayerData, EveryPlayerRowWithoutThePlayerGivesItsDefaultAndChangesNothing) {
    test_players::SetPlayers(1);
    Player* only = PlayerManager::GetPlayer(0);
    // Gives player 0 something to lose, so a row that wrongly fell back to that player would show
    // up in the checks at the end.
    only->m_inventory->AddArtifact(1);
    const Inventory before = *only->m_inventory;
    const uint32_t kFill = 0xA5A5A5A5u;
    struct Case {
        uint32_t row;
        std::vector<uint32_t> args;
        uint32_t expected;
    };
    // Row 72 is a changing row without a result, so the fill survives. Row 74 answers -1, because
    // 0 is a valid artifact id.
    const Case cases[] = {
        {1, {2}, 0},           {72, {2, 0}, kFill},  {73, {2, 1}, 0},      {74, {2}, 0xFFFFFFFFu},
        {76, {2, 0}, 0},       {83, {2}, 0},         {84, {2}, 0},         {85, {2}, 0},
    };
    for (const Case& c : cases) {
        const uint32_t got = Call(c.row, c.args, kFill);
        // Flags write their low byte only.
        const uint32_t expected = c.row == 73 ? (kFill & 0xFFFFFF00u) : c.expected;
        EXPECT_EQ(got, expected) << "row " << c.row;
    }
    EXPECT_EQ(before.artifactsOwned, only->m_inventory->artifactsOwned);
    EXPECT_EQ(only->m_inventory->lastArtifact, 1);
    EXPECT_EQ(only->m_inventory->lastKind, Inventory::kAcquiredArtifact);
}

TEST_F(MultiPlayerData, PlayerCountFallsBackToTheSessionCount) {
    // No players and no network session: the count is 0.
    EXPECT_EQ(CallI(0), 0);
    test_players::SetPlayers(2);
    EXPECT_EQ(CallI(0), 2);
}

TEST_F(MultiPlayerData, SlotPadsAndTheLocalOrderOfSlots) {
    test_players::SetPlayers(0);
    // Refused: a slot outside 0-3 and the pad -1.
    Call(6, {4, 1});
    Call(6, {0, static_cast<uint32_t>(-1)});
    // After a reset each slot has the pad with its own number, so unchanged pads show that both
    // calls were refused.
    for (int32_t s = 0; s < PlayerSlotTable::kSlots; ++s) EXPECT_EQ(PLAYER_GetSlotTable().Get(s)->pad, s) << s;
    // Every slot on pad 9: slot 3 answers first, then 2, 1 and 0 as the
    // later ones move away.
    for (uint32_t s = 0; s < 4; ++s) Call(6, {s, 9});
    // When several slots share a pad, the highest one answers. Moving each answering slot to pad
    // 20 uncovers the next, and by the end all four are on pad 20.
    for (int32_t expected : {3, 2, 1, 0}) {
        EXPECT_EQ(CallI(7, {9}), expected);
        Call(6, {static_cast<uint32_t>(expected), 20});
    }
    EXPECT_EQ(CallI(7, {9}), -1);
    // Without a user, the user slot is the local slot; no user on the pad
    // gives the pad back as the user index.
    EXPECT_EQ(CallI(9, {20}), 3);
    EXPECT_EQ(CallI(10, {2}), 2);
    // The second player carries user index 2 and plays in the first slot on
    // pad 2.
    test_players::SetPlayers(2);
    // -1 gives the first player no user index, so a match can come only from the second player.
    PlayerManager::GetPlayer(0)->m_inputSlot = -1;
    PlayerManager::GetPlayer(1)->m_inputSlot = 2;
    Call(6, {1, 2});
    // Slot 1 is the only one on pad 2 by now, as the others are still on pad 20.
    EXPECT_EQ(CallI(7, {2}), 1);
    EXPECT_EQ(CallI(9, {2}), 1);
    EXPECT_EQ(CallI(10, {2}), 1);
    // Online: -1 for a user index no player carries; pad 1 is the second
    // player's user, whose slot the joining machine swaps with the host's.
    CreateNetworkManager()->SetSession(true, false, 1);
    test_players::SetPlayers(2);
    PlayerManager::GetPlayer(0)->m_inputSlot = 0;
    PlayerManager::GetPlayer(1)->m_inputSlot = 1;
    // Offline, an index without a player fell back to a local slot. Online that guess is not made,
    // and the answer is -1.
    EXPECT_EQ(CallI(10, {3}), -1);
    EXPECT_EQ(CallI(9, {3}), -1);
    // Pad 1 leads to the second player, in slot 1, and the swap with the host's slot turns 1 into
    // 0.
    EXPECT_EQ(CallI(7, {1}), 0);
    EXPECT_EQ(CallI(7, {3}), -1);
    // Pads of slots outside the table.
    EXPECT_EQ(CallI(8, {4}), -1);
    EXPECT_EQ(CallI(8, {static_cast<uint32_t>(-1)}), -1);
}

TEST_F(MultiPlayerData, CharactersOfTheBankAndTheSlots) {
    EXPECT_EQ(CallI(14), 3);
    // The low 16 bits are the id of entry 1. The upper half is 0 although that entry's slot is 1,
    // so it does not carry the slot.
    EXPECT_EQ(CallI(12, {1}), 5 | (0 << 16));
    // 3 is just past the last entry and 0xFFFFFFFF is -1 as a word. The starting value of 7 shows
    // that the 0 is written.
    for (uint32_t outside : {3u, 0xFFFFFFFFu}) EXPECT_EQ(CallI(12, {outside}, 7), 0);
    // Character 5's last entry belongs to slot 2: only slot 2 takes it.
    Call(15, {0, 5});
    // Entry 1 also has id 5, but the last entry with that id decides, so slot 0 keeps -1, meaning
    // no character.
    EXPECT_EQ(CallI(16, {0}), -1);
    Call(15, {2, 5});
    EXPECT_EQ(CallI(16, {2}), 5);
    EXPECT_EQ(CallI(13, {2}), 5);
    Call(15, {0, 4});
    EXPECT_EQ(CallI(16, {0}), 4);
    // Unknown characters and slots outside 0-3.
    Call(15, {1, 77});
    EXPECT_EQ(CallI(16, {1}), -1);
    Call(15, {4, 4});
    EXPECT_EQ(CallI(16, {4}), -1);
    // For a slot outside the table row 13 gives 0, where row 16 gives -1.
    EXPECT_EQ(CallI(13, {4}, 9), 0);
    // The weapon bank has one entry, with key 7. Index 1 is already past it and gives 0.
    EXPECT_EQ(CallI(70, {0}), 7);
    EXPECT_EQ(CallI(70, {1}, 3), 0);
}

TEST_F(MultiPlayerData, ACutCharacterBankKeepsTheEntriesThatFit) {
    std::vector<PlayerCharacterEntry> characters(3, PlayerCharacterEntry{});
    const datagen::ResSectionSpec section = datagen::BuildPlayerCharacterBankSection(13, characters);
    // The last entry runs past the loaded bytes: the first two are kept.
    m_banks.push_back(std::make_unique<LoadedSection>(section, 4));
    // Replaces the whole bank that SetUp installed. The size passed on is that of the shortened
    // section, which is how the bank can tell that the third entry does not fit.
    PlayerBank_Override(kPlayerBankCharacters, m_banks.back()->As<void>(), m_banks.back()->Size());
    EXPECT_EQ(CallI(14), 2);
    EXPECT_EQ(CallI(12, {0}, 9), 0);
    EXPECT_EQ(CallI(12, {2}, 9), 0) << "the cut entry is not read";
    // The entries are all zero, so character 0 for slot 0 is a valid choice. Id 0 must not be
    // taken for "none", which is -1.
    Call(15, {0, 0});
    EXPECT_EQ(CallI(16, {0}), 0);
}

TEST_F(MultiPlayerData, ArtifactsAreCheckedAgainstTheBank) {
    test_players::SetPlayers(1);
    EXPECT_EQ(CallI(83, {0}), 0) << "nothing acquired yet: a new inventory's ids are 0";
    Call(72, {0, 1});
    Call(72, {0, 5});   // outside the bank of two: ignored
    Call(72, {0, 300}); // outside the owned set: ignored
    EXPECT_EQ(Call(73, {0, 1}) & 0xFF, 1u);
    EXPECT_EQ(Call(73, {0, 5}) & 0xFF, 0u);
    EXPECT_EQ(Call(73, {0, static_cast<uint32_t>(-1)}) & 0xFF, 0u);
    // The two refused ids came after artifact 1, so this also shows that they did not replace it
    // as the last one acquired.
    EXPECT_EQ(CallI(74, {0}), 1);
    EXPECT_EQ(CallI(83, {0}), 1);
    EXPECT_EQ(CallText(77, {1}), "text 21");
    EXPECT_EQ(CallText(78, {1}), "text 22");
    EXPECT_EQ(CallText(79, {1}), "text 23");
    EXPECT_EQ(CallI(80, {1}), 11);
    EXPECT_EQ(CallI(81, {1}), 12);
    const uint32_t handle = Call(82, {1});
    ASSERT_NE(handle, 0u);
    // The handle is an arena offset, and the word there is the 99 that SetUp stored as artifact
    // 1's modifiers.
    EXPECT_EQ(*static_cast<const uint32_t*>(qel::ArenaPointer(handle)), 99u);
    // Just past the bank, negative, and far outside. Each gives an empty text or 0 in place of
    // whatever was in the slot.
    for (uint32_t id : {2u, 0xFFFFFFFFu, 1000u}) {
        EXPECT_EQ(CallText(77, {id}), "") << id;
        EXPECT_EQ(CallI(80, {id}, 5), 0) << id;
        EXPECT_EQ(Call(82, {id}, 5), 0u) << id;
    }
    // Equipped artifacts: slots 0 and 1 only.
    PlayerManager::GetPlayer(0)->m_inventory->EquipArtifact(1, 1);
    EXPECT_EQ(CallI(76, {0, 1}), 1);
    // A valid slot with nothing in it gives -1, whereas slot 2 below does not exist and gives 0.
    EXPECT_EQ(CallI(76, {0, 0}), -1);
    EXPECT_EQ(CallI(76, {0, 2}, 9), 0);
    // Row 75 takes (player, slot, id): artifact 1 goes into slot 0, and a
    // negative id empties the slot again.
    Call(75, {0, 0, 1});
    EXPECT_EQ(CallI(76, {0, 0}), 1);
    Call(75, {0, 0, 0xFFFFFFFFu});
    EXPECT_EQ(CallI(76, {0, 0}), -1);
    // The bank texts need player 0.
    test_players::SetPlayers(0);
    // Artifact 1 is still in the bank, so these empty answers come only from the missing player.
    EXPECT_EQ(CallText(77, {1}), "");
    EXPECT_EQ(CallI(81, {1}, 5), 0);
}

TEST_F(MultiPlayerData, LastAcquiredReadsZeroForARemotePlayerOnline) {
    test_players::SetPlayers(2);
    Instance remote;
    PlayerManager::GetPlayer(1)->m_instance = &remote;
    PlayerManager::GetPlayer(1)->m_inventory->AddArtifact(1);
    // Offline the row reads the inventory, where the artifact was just added. The inventory does
    // not change after this; only the session does, and the answer becomes 0.
    EXPECT_EQ(CallI(83, {1}), 1);
    EXPECT_EQ(CallI(84, {1}), 0) << "no relic acquired: a new inventory's id is 0";
    CreateNetworkManager()->SetSession(true, true, 1);
    EXPECT_EQ(CallI(83, {1}), 0);
    // The instance is a local, so the player lets go of it before TearDown destroys the players.
    PlayerManager::GetPlayer(1)->m_instance = nullptr;
}

TEST_F(MultiPlayerData, NearestPlayerScriptByPointAndByInstance) {
    test_players::SetPlayers(2);
    Instance a, b;
    a.position = qel::Vector3(0.0f, 0.0f, 0.0f);
    b.position = qel::Vector3(10.0f, 0.0f, 0.0f);
    // The rows return script objects as arena offsets, so two distinct arena addresses are enough.
    // The objects are never constructed or read by the test.
    void* objects = qel::GetDefaultAllocator()->Alloc(16, qel::kMemTagMisc);
    a.scriptObject = reinterpret_cast<qel::ScriptObject*>(objects);
    b.scriptObject = reinterpret_cast<qel::ScriptObject*>(static_cast<uint8_t*>(objects) + 8);
    PlayerManager::GetPlayer(0)->m_instance = &a;
    PlayerManager::GetPlayer(1)->m_instance = &b;
    // At x = 8 the distances are 8 to the first player and 2 to the second. The point at x = 5 is
    // 5 from both, and the first player wins the tie.
    const uint32_t near_b = Value(std::array<float, 4>{8.0f, 0.0f, 0.0f, 0.0f});
    const uint32_t middle = Value(std::array<float, 4>{5.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(Call(2, {near_b}), qel::ArenaOffsetOf(b.scriptObject));
    EXPECT_EQ(Call(2, {middle}), qel::ArenaOffsetOf(a.scriptObject)) << "the first of equals";
    EXPECT_EQ(Call(2, {0}, 0x55u), 0x55u) << "an absent vector leaves the result";
    EXPECT_EQ(Call(1, {1}), qel::ArenaOffsetOf(b.scriptObject));
    const NtInstanceRef unknown{12345};
    // A reference that is present but resolves to no instance writes 0. An absent one, below,
    // leaves the result as it was.
    EXPECT_EQ(Call(3, {Value(unknown)}, 0x55u), 0u);
    EXPECT_EQ(Call(3, {0}, 0x55u), 0x55u);
    PlayerManager::GetPlayer(0)->m_instance = nullptr;
    PlayerManager::GetPlayer(1)->m_instance = nullptr;
    qel::GetDefaultAllocator()->Free(objects);
}

TEST_F(MultiPlayerData, WaitWhileNoPlayersEndsWhenOneExistsOrWhenStopped) {
    const qel::NativeFunction wait = Native(4);
    ASSERT_NE(wait.latent, nullptr);
    // The wait is a latent native: it returns a sequence that the caller polls and finally
    // destroys, and no result slot is involved.
    qel::ScriptSequence* sequence = wait.latent(nullptr, 0, nullptr);
    ASSERT_NE(sequence, nullptr);
    EXPECT_STREQ(sequence->GetTypeName(), "ScriptMultiPlayerIsNotLoadedSequence");
    EXPECT_TRUE(sequence->IsRunning());
    test_players::SetPlayers(1);
    EXPECT_FALSE(sequence->IsRunning()) << "finished at its first test once a player exists";
    test_players::SetPlayers(0);
    // The end is not remembered: each poll tests the players again, so the wait resumes when they
    // are gone. Only Stop ends it for good, as the next check shows with still no players.
    EXPECT_TRUE(sequence->IsRunning());
    sequence->Stop();
    EXPECT_FALSE(sequence->IsRunning());
    qel::DestroySequence(sequence);
}

TEST_F(MultiPlayerData, EveryRowFrom0To85IsBound) {
    // A row may have either form: the wait in row 4, for one, is latent. What must not happen is a
    // gap that a script could call into.
    for (uint32_t row = 0; row <= 85; ++row) {
        const qel::NativeFunction f = Native(row);
        EXPECT_TRUE(f.immediate != nullptr || f.latent != nullptr) << row;
    }
}

TEST_F(MultiPlayerData, TheValueHoldsOnlyItsTag) {
    qel::NtMultiPlayerData_ScriptType type("game/script/game/game", "multiplayerdata");
    // The second word is a source value that would be noticed if construction copied it.
    uint32_t words[2] = {0, 0xDEADBEEFu};
    type.ConstructValue(&words[0], &words[1]);
    EXPECT_EQ(words[0], qel::kMultiPlayerDataTag) << "the source is ignored";
    // The target starts with a value other than the tag, so a copy that wrote anything would show.
    uint32_t copy = 7;
    type.CopyValue(&copy, &words[0]);
    EXPECT_EQ(copy, 7u) << "copying copies nothing";
    type.DestructValue(&words[0]);
}

}  // namespace
