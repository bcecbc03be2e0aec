// The player's table of expression natives: how many values each entry
// leaves, the answers without a player, the flag-bit, chance, attach-kind
// and partner entries, and the binding to the player's processors.
#include "game/player/player_expr_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "../../instance/markup_test_support.h"
#include "anim/anim_component.h"
#include "anim/expr_evaluator.h"
#include "core/math/random.h"
#include "game/gear/grapple_rope.h"
#include "game/traversal/markup_attach_helpers.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_targeting.h"
#include "game/statecontrol/sc_condition_services.h"
#include "game/statecontrol/sc_support_routines.h"
#include "game/player/state_control.h"
#include "instance/markup/markup_item.h"
#include "player_motion_fixture.h"
#include "game/player/player_accessors.h"

namespace {

// Runs the expression natives straight from the player's table on a player whose instance has a
// two-processor animation component, and checks what each leaves on the evaluator's stack. Run is
// the base: it pushes arguments, calls one entry and drains the stack. Ask builds on it for
// entries that answer yes or no, after the test has written the player state that the entry reads.
// Tests that need a particular evaluator context build their own evaluator and call the entry
// directly. The component must exist before the table is bound, and it is destroyed before the
// base fixture is torn down.
class PlayerExprTable : public PlayerMotionTest {
protected:
    void SetUp() override {
        PlayerMotionTest::SetUp();
        instance->anim = AnimComponent::Create(2, instance);
        // A failed assertion returns from SetUp here, so the bind below never runs on an instance
        // without a component.
        ASSERT_NE(instance->anim, nullptr);
        PLAYER_BindExprTable(instance);
    }
    void TearDown() override {
        AnimComponent::Destroy(instance->anim);
        // The pointer is cleared before the base teardown runs, so nothing there can reach the
        // destroyed component through the instance.
        instance->anim = nullptr;
        PlayerMotionTest::TearDown();
    }
    // Runs entry `index` on processor `p` with `args` pushed (the first
    // pushed first); the values it left, bottom first.
    static std::vector<uint32_t> Run(AnimProcessor* p, int32_t index, const std::vector<int32_t>& args) {
        ExprEvaluator e(p);
        for (int32_t a : args) e.PushInt(a);
        std::vector<uint32_t> left;
        const ExprNative native = PLAYER_ExprTable().entries[index];
        // A null entry gives the same empty result as a native that leaves nothing, so a caller
        // that must tell them apart has to look at the table itself.
        if (native == nullptr) return left;
        native(e);
        // There is no depth query here: values are popped until the evaluator reports failure, and
        // the result of that failing pop is dropped. An argument the native did not consume is
        // therefore counted as a value it left.
        for (;;) {
            const int32_t v = e.PopInt();
            if (e.Failed()) break;
            // Pops come top first, so each goes in at the front. With 1 pushed and then 2, the
            // loop sees 2 and then 1 and returns {1, 2}.
            left.insert(left.begin(), static_cast<uint32_t>(v));
        }
        return left;
    }
    // Asks one entry on processor 0 for a truth value. A wrong number of values is reported as a
    // test failure but does not stop the test, so callers still get a bool back.
    bool Ask(int32_t index, const std::vector<int32_t>& args = {}) {
        const std::vector<uint32_t> left = Run(instance->anim->GetProcessor(0), index, args);
        EXPECT_EQ(left.size(), 1u) << "entry " << index;
        // Only the low byte of the top value counts: 0x101 is true, 0x100 is false. The emptiness
        // check comes first because back() on an empty vector is undefined.
        return !left.empty() && (left.back() & 0xFFu) != 0;
    }
    // Gives the arguments an entry expects on the stack, for the sweep over the whole table. An
    // entry that starts to take arguments needs a case here, or it will run on an empty stack.
    static std::vector<int32_t> Arguments(int32_t index) {
        switch (index) {
            case kPlayerExprDataFlag:
            case kPlayerExprStoreInteger:
            case 71:
            case 72: return {1};
            case kPlayerExprChance: return {1, 1};
            default: return {};
        }
    }
};

TEST_F(PlayerExprTable, SettersLeaveNothingEveryOtherEntryOneValueAndWithoutAPlayerFalse) {
    // Entries expected to leave no value. The sweep expects exactly one value from the others,
    // apart from the null ones below, so a new setter must be added here.
    const std::set<int32_t> silent = {kPlayerExprSetAnimRequest, kPlayerExprClearAnimRequest, kPlayerExprEmpty,
                                      kPlayerExprStoreInteger, kPlayerExprSetGlobalFlag};
    // Slots that must stay null in the player's table. They are skipped before Run, whose empty
    // result would look like a wrong value count.
    const std::set<int32_t> evaluatorOwn = {kExprNativeSecondPathAligned, kExprNativePathAligned,
                                            kExprNativeLinkedObjectAhead, kExprNativePathTurnRight,
                                            kExprNativePathTurnLeft};
    Instance bare;   // an animated instance without a player
    // This component is never bound to the player's table. That does not matter to the sweep,
    // because Run takes the native from PLAYER_ExprTable and uses the processor only for the
    // evaluator.
    AnimComponent* anim = AnimComponent::Create(1, &bare);
    ASSERT_NE(anim, nullptr);
    for (int32_t i = 0; i < kExprNativeTable1Size; ++i) {
        if (evaluatorOwn.count(i) != 0) {
            EXPECT_EQ(PLAYER_ExprTable().entries[i], nullptr) << "entry " << i << " is the evaluator's own";
            continue;
        }
        const std::vector<uint32_t> withPlayer = Run(instance->anim->GetProcessor(0), i, Arguments(i));
        // With a player only the number of values is checked, since the value itself depends on
        // the player's state.
        EXPECT_EQ(withPlayer.size(), silent.count(i) != 0 ? 0u : 1u) << "entry " << i;
        const std::vector<uint32_t> without = Run(anim->GetProcessor(0), i, Arguments(i));
        EXPECT_EQ(without.size(), silent.count(i) != 0 ? 0u : 1u) << "entry " << i;
        // The whole word is compared with 0 here, which is stricter than the low byte Ask looks
        // at.
        for (uint32_t v : without) EXPECT_EQ(v, 0u) << "entry " << i << " without a player";
    }
    // The component goes before the local instance it was created for leaves scope.
    AnimComponent::Destroy(anim);
    // The setters set what they name.
    Run(instance->anim->GetProcessor(0), kPlayerExprSetAnimRequest, {});
    EXPECT_EQ(player->m_animRequest, 1);
    Run(instance->anim->GetProcessor(0), kPlayerExprClearAnimRequest, {});
    EXPECT_EQ(player->m_animRequest, 0);
    // The sweep has already run this setter, so the flag is put back to 0 first; otherwise the 1
    // below would prove nothing.
    PLAYER_ExprGlobalFlag() = 0;
    Run(instance->anim->GetProcessor(0), kPlayerExprSetGlobalFlag, {});
    EXPECT_EQ(PLAYER_ExprGlobalFlag(), 1);
    // The flag is global and outlives the fixture, so it is cleared for later tests.
    PLAYER_ExprGlobalFlag() = 0;
}

TEST_F(PlayerExprTable, FlagBitEntryReadsBit24LessNAndFalseOutsideTheWord) {
    struct Case {
        uint32_t flags;
        int32_t n;
        bool expect;
    };
    // The bit read is 24 - n: n 9 reads bit 15 and n -7 reads bit 31. With every bit set, n -8
    // would need bit 32 and answers false; n 10 would need bit 14 and answers false as well,
    // although that bit lies inside the word.
    const Case cases[] = {
        {1u << 24, 0, true},     {~(1u << 24), 0, false}, {0xFFFFFFFFu, 10, false}, {1u << 15, 9, true},
        {1u << 31, -7, true},    {0xFFFFFFFFu, -8, false}, {0xFFFFFFFFu, -40, false}, {1u << 20, 4, true},
    };
    for (const Case& c : cases) {
        player->m_flags = c.flags;
        EXPECT_EQ(Ask(kPlayerExprDataFlag, {c.n}), c.expect) << std::hex << c.flags << std::dec << " n " << c.n;
    }
    player->m_flags = 0;
}

TEST_F(PlayerExprTable, ChanceTakesANegativeRangeAsOneAndARangeOfZeroAsNoChance) {
    struct Case {
        int32_t a, r;
        bool expect;
    };
    // Each pair has the same outcome whatever number is drawn. A range of -3 counts as 1, which
    // leaves only a draw of 0: a = 1 is above it and a = 0 is not. With a = 10 and r = 3 no draw
    // reaches a, and a range of 0 is false even for a = 5.
    const Case cases[] = {
        {1, -3, true}, {0, -3, false}, {5, 0, false}, {0, 0, false}, {10, 3, true}, {0, 5, false}, {-2, 4, false},
    };
    // A fixed seed makes the draws repeatable, and the eight draws per case would expose an answer
    // that depends on the number drawn.
    qel::SeedRand(7);
    for (const Case& c : cases)
        for (int32_t draw = 0; draw < 8; ++draw)
            EXPECT_EQ(Ask(kPlayerExprChance, {c.a, c.r}), c.expect) << "a " << c.a << " r " << c.r;
}

TEST_F(PlayerExprTable, AttachKindEntriesAnswerForTheirKinds) {
    const std::vector<int32_t> kindEntries = {18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                                              30, 33, 34, 35, 37, 38, 39, 40, 41, 60, 81};
    struct Case {
        int32_t kind;
        std::set<int32_t> entries;
    };
    // Most kinds belong to one entry, but 3, 39 and 41 share entry 20, and 102 and 104 share entry
    // 24. Kinds 0 and 105 belong to none of the entries listed.
    const Case cases[] = {
        {1, {18}},  {2, {19}},  {3, {20}},  {39, {20}}, {41, {20}}, {4, {21}},  {19, {22}}, {20, {23}},
        {102, {24}}, {104, {24}}, {17, {25}}, {22, {26}}, {9, {27}},  {10, {28}}, {8, {29}},  {7, {30}},
        {18, {33}}, {16, {34}}, {21, {35}}, {13, {37}}, {14, {38}}, {15, {39}}, {11, {40}}, {12, {41}},
        {25, {60}}, {56, {81}}, {0, {}},    {105, {}},
    };
    for (const Case& c : cases) {
        // Only the kind is written and no item is attached, so these entries must answer from the
        // kind alone. Asking the full list for each kind also catches an entry that accepts a kind
        // too many.
        player->m_jumpTarget.kind = c.kind;
        for (int32_t entry : kindEntries)
            EXPECT_EQ(Ask(entry), c.entries.count(entry) != 0) << "kind " << c.kind << " entry " << entry;
    }
    player->m_jumpTarget.kind = 0;
}

TEST_F(PlayerExprTable, PartnerEntriesAreFalseWithOnePlayerAndReadTheFirstOtherPlayer) {
    MarkupItem item;
    // The owner ties the item to the first player's instance, so a partner supported by this item
    // counts as being on that player.
    item.owner = instance;
    for (int32_t entry : {kPlayerExprOtherPlayerOnUs, 98, 99, 100, 101}) EXPECT_FALSE(Ask(entry)) << entry;
    test_players::SetPlayers(2);
    Player* other = PlayerManager::GetPlayer(1);
    ASSERT_NE(other, nullptr);
    // The player is fetched again after the player count changes, so the writes below reach the
    // object the manager now holds.
    player = PlayerManager::GetPlayer(0);
    EXPECT_FALSE(Ask(kPlayerExprOtherPlayerOnUs)) << "the partner stands on nothing";
    other->m_support = &item;
    EXPECT_TRUE(Ask(kPlayerExprOtherPlayerOnUs));
    player->m_support = &item;
    other->m_support = nullptr;
    EXPECT_FALSE(Ask(kPlayerExprOtherPlayerOnUs)) << "the player's own support does not count";
    player->m_support = nullptr;
    struct Case {
        int32_t event;
        int32_t entry;
    };
    // The numbers do not run in parallel: event 533 belongs to entry 98 and 532 to entry 99, while
    // 534 and 535 follow in order.
    for (const Case& c : {Case{533, 98}, Case{532, 99}, Case{534, 100}, Case{535, 101}}) {
        other->m_coopEvent = c.event;
        for (int32_t entry : {98, 99, 100, 101}) EXPECT_EQ(Ask(entry), entry == c.entry) << c.event << " " << entry;
    }
    other->m_coopEvent = 0;
}

TEST_F(PlayerExprTable, ContextEntriesStoreAndReadTheProcessorsRecord) {
    // The entries are called directly because Run builds its own evaluator, which would leave the
    // test no access to the context.
    ExprEvaluator e(instance->anim->GetProcessor(0));
    e.context.word = 12;
    e.context.second = -4;
    // This is pi as a float, and entry 61 gives it back as 0.5, the fraction of a full turn.
    e.context.value = 3.14159274f;
    PLAYER_ExprTable().entries[16](e);
    EXPECT_EQ(e.PopInt(), 12);
    PLAYER_ExprTable().entries[65](e);
    EXPECT_EQ(e.PopInt(), -4);
    PLAYER_ExprTable().entries[61](e);
    EXPECT_FLOAT_EQ(e.PopFloat(), 0.5f);
    e.PushInt(33);
    PLAYER_ExprTable().entries[kPlayerExprStoreInteger](e);
    EXPECT_EQ(e.context.integer, 33);
    EXPECT_FALSE(e.Failed());
}

TEST_F(PlayerExprTable, TheTableIsBoundToEveryProcessorOfThePlayer) {
    // Addresses are compared, so each processor must point at the one shared table and not at an
    // equal copy. The fixture's second processor would expose a bind that handles only the first.
    for (int32_t i = 0; i < instance->anim->processorCount; ++i)
        EXPECT_EQ(instance->anim->GetProcessor(i)->exprModule1, &PLAYER_ExprTable()) << i;
    Instance bare;
    AnimComponent* anim = AnimComponent::Create(1, &bare);
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->GetProcessor(0)->exprModule1, nullptr) << "other instances keep the shared table";
    AnimComponent::Destroy(anim);
}

TEST_F(PlayerExprTable, AttachAndTargetItemEntries) {
    MarkupItem attach, target;
    attach.flags = 0x40000000u | 0x80000u;
    player->m_jumpTarget.item = &attach;
    // The flags are written to the jump target as well as the item, so the two agree whichever of
    // them an entry reads.
    player->m_jumpTarget.flags = attach.flags;
    EXPECT_TRUE(Ask(79));
    EXPECT_FALSE(Ask(80));
    EXPECT_TRUE(Ask(43));
    EXPECT_TRUE(Ask(52));
    EXPECT_FALSE(Ask(48));
    player->m_jumpTarget2.item = &target;
    EXPECT_TRUE(Ask(80));
    EXPECT_FALSE(Ask(83));
    // Entry 83 was false with the second jump target set and no support; it turns true once the
    // support is that same item.
    player->m_support = &target;
    EXPECT_TRUE(Ask(83));
    // 63: the support's flags, or with none and instance flag 0x10000 the attach item's.
    target.flags = 0x8000u;
    EXPECT_TRUE(Ask(63));
    player->m_support = nullptr;
    EXPECT_FALSE(Ask(63));
    instance->flags |= 0x10000u;
    EXPECT_TRUE(Ask(63)) << "the attach item carries 0x80000";
    instance->flags &= ~0x10000u;
    // Both items are locals, so the player's pointers to them are cleared before they leave scope
    // and the fixture is torn down.
    player->m_jumpTarget.item = nullptr;
    player->m_jumpTarget.flags = 0;
    player->m_jumpTarget2.item = nullptr;
}

TEST_F(PlayerExprTable, TheJumpTargetsEntryFlagAndItsReachTest) {
    MarkupItem item;
    item.flags = 0x40000000u;
    // 17: flag 0x10 of the item's markup tuning entry.
    PlayerMarkupTuning* entry = PLAYER_GetMarkupTuning(instance, &item);
    ASSERT_NE(entry, nullptr);
    uint32_t saved = 0;
    // The flag word is copied out of and into the reserved bytes with memcpy, which avoids
    // alignment and aliasing trouble. The whole word is saved so that only bit 0x10 changes during
    // the test.
    std::memcpy(&saved, entry->reserved0, sizeof saved);
    const uint32_t flag = saved | 0x10u;
    std::memcpy(entry->reserved0, &flag, sizeof flag);
    EXPECT_FALSE(Ask(17)) << "no jump target item";
    player->m_jumpTarget.item = &item;
    EXPECT_TRUE(Ask(17));
    const uint32_t clear = saved & ~0x10u;
    std::memcpy(entry->reserved0, &clear, sizeof clear);
    EXPECT_FALSE(Ask(17));
    // The entry is the one the native reads, not a private copy, so its original word is put back.
    std::memcpy(entry->reserved0, &saved, sizeof saved);
    // 45: needs the movement flag 0x8000000, then the item's reach test,
    // which finds nothing reachable yet.
    player->m_flags = 0;
    EXPECT_FALSE(Ask(45));
    player->m_flags = 0x8000000u;
    EXPECT_FALSE(Ask(45));
    player->m_flags = 0;
    player->m_jumpTarget.item = nullptr;
}

TEST_F(PlayerExprTable, MoveInputEntriesReadTheStickOfTheStateControl) {
    MoveStickFilter* stick = player->MoveInput();
    ASSERT_NE(stick, nullptr);
    struct Angle {
        float degrees;
        bool left, right, back;   // entries 89 [45, 135], 90 [225, 315], 92 [135, 225]
    };
    // Lower bounds are probed exactly, as 45 shows, but upper bounds one degree inside, at 134,
    // 224 and 314. At 135 and 225 the ranges of two entries meet, and rounding in the conversion
    // to radians could decide the answer.
    const Angle angles[] = {
        {0.0f, false, false, false},   {45.0f, true, false, false},  {90.0f, true, false, false},
        {134.0f, true, false, false},  {180.0f, false, false, true}, {224.0f, false, false, true},
        {270.0f, false, true, false},  {314.0f, false, true, false}, {350.0f, false, false, false},
    };
    for (const Angle& a : angles) {
        stick->cameraRelativeHeading = a.degrees * 0.0174532924f;
        EXPECT_EQ(Ask(89), a.left) << a.degrees;
        EXPECT_EQ(Ask(90), a.right) << a.degrees;
        EXPECT_EQ(Ask(92), a.back) << a.degrees;
    }
    struct Magnitude {
        float magnitude, threshold;
        bool above;
    };
    // The comparison is strict: a magnitude equal to the dead zone does not count as above it.
    for (const Magnitude& m : {Magnitude{0.5f, 0.2f, true}, Magnitude{0.2f, 0.2f, false}, Magnitude{0.1f, 0.2f, false}}) {
        stick->magnitude = m.magnitude;
        stick->deadZone = m.threshold;
        EXPECT_EQ(Ask(88), m.above) << m.magnitude << " over " << m.threshold;
    }
    struct Code {
        int32_t stickCode, k;
        bool match;   // k 2 and 3 trade places, 4 stays, anything else is 1
    };
    // The argument is mapped before it is compared: k 2 looks for stick code 3, so code 2 with k 2
    // is false, and k 7 falls back to 1 and matches code 1.
    for (const Code& c : {Code{3, 2, true}, Code{2, 3, true}, Code{4, 4, true}, Code{1, 7, true}, Code{1, 2, false},
                          Code{2, 2, false}}) {
        stick->stickCode = c.stickCode;
        EXPECT_EQ(Ask(72, {c.k}), c.match) << "code " << c.stickCode << " k " << c.k;
    }
    // 91: the heading offset within pi/4 of straight ahead, either side.
    struct Offset {
        float radians;
        bool ahead;
    };
    // The bounds are pi/4, about 0.7854, and 2 pi - pi/4, about 5.498, so 0.785 and 5.5 pass while
    // 0.8 and 5.49 fail. Negative offsets work too: -0.5 passes and -1.0 does not. NaN must answer
    // false.
    for (const Offset& o : {Offset{0.0f, true}, Offset{0.785f, true}, Offset{0.8f, false}, Offset{3.14f, false},
                            Offset{5.49f, false}, Offset{5.5f, true}, Offset{6.28f, true}, Offset{-0.5f, true},
                            Offset{-1.0f, false}, Offset{NAN, false}}) {
        stick->headingOffset = o.radians;
        EXPECT_EQ(Ask(91), o.ahead) << o.radians;
    }
    stick->headingOffset = 0.0f;
    stick->magnitude = 0.0f;
    stick->stickCode = 0;
    stick->cameraRelativeHeading = 0.0f;
}

TEST_F(PlayerExprTable, PlayerWordEntries) {
    // 62: no markup mode bit of 0x700.
    player->m_markupMode = 0x800;
    EXPECT_TRUE(Ask(62));
    player->m_markupMode = 0x100;
    EXPECT_FALSE(Ask(62));
    player->m_markupMode = 0;
    // 76 and 77: the limb mode.
    for (uint8_t mode : {0, 1, 2}) {
        player->m_limbMode = mode;
        EXPECT_EQ(Ask(76), mode == 1) << int(mode);
        EXPECT_EQ(Ask(77), mode == 2) << int(mode);
    }
    player->m_limbMode = 0;
    // 74: property 145 (0.1 without one) above the compare value.
    player->m_compareValue = 0.05f;
    EXPECT_TRUE(Ask(74));
    player->m_compareValue = 0.2f;
    EXPECT_FALSE(Ask(74));
    player->m_compareValue = 0.0f;
    // 7: bit 26 of the flag word clear and no interaction.
    player->m_flags = 0;
    player->m_interaction = 0;
    EXPECT_TRUE(Ask(7));
    // Each condition is broken alone while the other holds, which shows that both are needed.
    player->m_interaction = 3;
    EXPECT_FALSE(Ask(7));
    player->m_interaction = 0;
    player->m_flags = 1u << 26;
    EXPECT_FALSE(Ask(7));
    player->m_flags = 0;
    // 84: the action state neither 0 nor 11.
    for (uint8_t state : {0, 1, 2, 10, 11, 12}) {
        player->m_actionByte = state;
        EXPECT_EQ(Ask(84), state != 0 && state != 11) << int(state);
    }
    player->m_actionByte = 0;
    // 97: the targeting's state bit 0x4.
    ASSERT_NE(player->m_targeting, nullptr);
    // SetFlag takes a bit index, not a mask: index 2 is 1 << 2, which is 0x4.
    player->m_targeting->SetFlag(2, true);
    EXPECT_TRUE(Ask(97));
    player->m_targeting->SetFlag(2, false);
    EXPECT_FALSE(Ask(97));
}

TEST_F(PlayerExprTable, ContactDirectionAgainstTheSecondBoneMatrix) {
    // cross(cross(up, v), v) always points down for a v off the vertical, so
    // the answer is whether the bone's third row points down.
    player->m_contactDir = qel::Vector4(1.0f, 0.0f, 0.5f, 0.0f);
    EXPECT_FALSE(Ask(86)) << "the identity's third row points up";
    instance->boneMatrices[1].m[2][2] = -1.0f;
    EXPECT_TRUE(Ask(86));
    // Here v is parallel to up, so the first cross product is zero and there is no direction left
    // to compare.
    player->m_contactDir = qel::Vector4(0.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_FALSE(Ask(86)) << "a vertical contact direction answers false";
    instance->boneMatrices[1].m[2][2] = 1.0f;
    player->m_contactDir = qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
}

TEST_F(PlayerExprTable, FacingAlongTheSupportIsTighterPastTheSegmentsMiddle) {
    MarkupRecords records;
    auto manager = std::make_unique<VQMarkupManager>();
    const qel::Vector3 f = PLAYER_Forward(instance);
    // The forward direction turned a quarter in the ground plane, so its dot product with forward
    // is 0.
    const qel::Vector3 side(-f.y, f.x, 0.0f);
    struct Case {
        qel::Vector3 end;   // the segment runs from the origin to here
        float position;
        bool expect;
    };
    // Up to the middle a segment at right angles (d = 0) still passes. Past it d must exceed 1 -
    // cos 30, about 0.134, so the same segment fails at 0.75. A segment running backwards (d = -1)
    // fails at both positions.
    const Case cases[] = {
        {qel::Vector3(100 * f.x, 100 * f.y, 0), 0.25f, true},   {qel::Vector3(100 * f.x, 100 * f.y, 0), 0.75f, true},
        {qel::Vector3(100 * side.x, 100 * side.y, 0), 0.25f, true},
        {qel::Vector3(100 * side.x, 100 * side.y, 0), 0.75f, false},   // d = 0 is not above 1 - cos 30
        {qel::Vector3(-100 * f.x, -100 * f.y, 0), 0.25f, false},
        {qel::Vector3(-100 * f.x, -100 * f.y, 0), 0.75f, false},
    };
    EXPECT_FALSE(Ask(14)) << "no support";
    for (const Case& c : cases) {
        MarkupRecord* record = records.One(0, {qel::Vector3(0, 0, 0), c.end});
        manager->AddMarkupRecords(record, 1, 0xFFFFFFFFu, nullptr);
        player->m_support = manager->FirstUsed();
        ASSERT_NE(player->m_support, nullptr);
        player->supportPosition = c.position;
        EXPECT_EQ(Ask(14), c.expect) << c.end.x << " " << c.end.y << " at " << c.position;
        // The support points at an item held by the manager, so it is cleared before the manager
        // is replaced. A fresh manager per case makes FirstUsed return that case's item and not an
        // earlier one.
        player->m_support = nullptr;
        manager = std::make_unique<VQMarkupManager>();
    }
}

TEST_F(PlayerExprTable, TheProgramsResultTheBusyAttachTheGrapplesAnchorAndTheCurrentMarkup) {
    AnimProcessor* p = instance->anim->GetProcessor(0);
    // 66: the processor's program result; 68: the context's flag byte.
    struct Case {
        uint8_t result, flag;
    } cases[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // The mixed pairs matter most: with result 1 and flag 0, entry 66 must be true and 68 false,
    // which would fail if both read the same byte.
    for (const Case& c : cases) {
        p->programResult = c.result;
        // The flag lives in this evaluator's context, so the entries run on it directly and not
        // through Ask, which would build another.
        ExprEvaluator e(p);
        e.context.flag = c.flag;
        for (int32_t index : {66, 68}) {
            PLAYER_ExprTable().entries[index](e);
            const bool answer = e.PopBool();
            EXPECT_FALSE(e.Failed());
            EXPECT_EQ(answer, (index == 66 ? c.result : c.flag) != 0) << index << " " << int(c.result) << int(c.flag);
        }
    }
    p->programResult = 0;
    // 69: the grapple in hand holds an anchor of kind 1.
    GrappleRope rope;
    GrappleDevice device;
    EXPECT_FALSE(Ask(69)) << "no grapple";
    player->m_grapple = &device;
    EXPECT_FALSE(Ask(69)) << "a device without a rope";
    device.rope = &rope;
    for (int32_t kind : {0, 1, 6}) {
        rope.anchorKind = kind;
        EXPECT_EQ(Ask(69), kind == 1) << kind;
    }
    // The device and rope are locals, so the player lets go of them before the test ends.
    player->m_grapple = nullptr;
    // 82: the current markup item is there and enabled.
    MarkupItem item;
    EXPECT_FALSE(Ask(82));
    player->m_support = &item;
    EXPECT_TRUE(Ask(82));
    item.flags = kMarkupFlagDisabled;
    EXPECT_FALSE(Ask(82));
    player->m_support = nullptr;
}

TEST_F(PlayerExprTable, TheDirectionAndVerticalHoldEntriesAreTheStateControlsNatives) {
    // Their answers are the state control's (tested with it).
    EXPECT_EQ(PLAYER_ExprTable().entries[71], &PlayerSC_ExprMoveDirSector);
    EXPECT_EQ(PLAYER_ExprTable().entries[46], &PlayerSC_ExprVerticalHold);
    player->m_flags = 0x8000;
    EXPECT_TRUE(Ask(46));
    player->m_flags = 0;
    EXPECT_FALSE(Ask(46));
    // The entries that ask nothing answer false with a player too.
    for (int32_t index : {4, 5, 6, 9, 10, 11, 12, 13, 36, 42, 50, 55, 59, 67, 73}) EXPECT_FALSE(Ask(index)) << index;
}

}  // namespace
