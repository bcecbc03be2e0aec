// The camera script value types: their registry sizes, level references
// resolved by unit and index (and what answers when they do not resolve),
// spline events, shakes by id, the camera value's natives, the handles'
// natives on the player's cameras and the game-base native that lets go of
// the game camera's placed focus points.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "camera/camera_focus_set.h"
#include "camera/camera_manager.h"
#include "camera/camera_script_types.h"
#include "camera/camera_shakes.h"
#include "camera/game_base_camera_natives.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/res/dtp_data_section.h"
#include "data/stream/level_record.h"
#include "game/player/player_manager.h"
#include "instance/messages/anchor.h"
#include "instance/record/instance.h"
#include "instance/values/instance_values.h"
#include "loaded_camera_unit.h"
#include "script/native_classes.h"
#include "script/native_script_type.h"
#include "support/dtp_items.h"
#include "support/test_players.h"

namespace {

// A fixed place that names an instance, or none.
class FixedAnchor final : public qel::IAnchor {
public:
    // `instance` may be null: the anchor then still has a position but names nobody, a case the
    // anchor native treats apart.
    FixedAnchor(const qel::Vector3& at, Instance* instance) : m_at(at), m_instance(instance) {}
    // Returns a new heap object with the same position and instance; whoever asked for the clone
    // owns it.
    IAnchor* Clone() const override { return new FixedAnchor(*this); }
    void GetPosition(qel::Vector3& out) const override { out = m_at; }
    void GetRotation(qel::Vector3& out) const override { out = qel::Vector3(); }
    int32_t GetStreamUnitID() const override { return 0; }
    void LinkAttach(Instance*) const override {}
    void WarpAttach(Instance*) const override {}
    Instance* GetInstance() const override { return m_instance; }
    qel::Vector3 m_at;
    Instance* m_instance;
};

// Natives take their arguments as 32-bit words, so an address is passed as its arena offset. The
// pointed-to value therefore has to come from the engine allocator and not from the stack.
uint32_t Word(const void* p) { return qel::Ref32<void>(const_cast<void*>(p)).Offset(); }
// Carries the bits of the float over unchanged: 2.0f travels as 0x40000000, where a cast would
// give the integer 2.
uint32_t FloatWord(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// Values that natives read by address live in the engine arena.
struct Arena {
    std::vector<void*> blocks;
    // Gives the memory back without running destructors, so New suits plain values that own
    // nothing.
    ~Arena() {
        for (void* p : blocks) qel::GetDefaultAllocator()->Free(p);
    }
    template <class T>
    T* New(const T& value = T{}) {
        // Small values still get 16 bytes, and the block is zeroed first, so the bytes behind a
        // 4-byte id read as 0.
        void* p = qel::GetDefaultAllocator()->Alloc(sizeof(T) < 16 ? 16 : sizeof(T), qel::kMemTagMisc);
        std::memset(p, 0, sizeof(T) < 16 ? 16 : sizeof(T));
        blocks.push_back(p);
        return new (p) T(value);
    }
};

// Natives are exercised by class name and row number against one loaded unit holding two splines,
// one focus point and one anchor. Those counts matter: spline index 2 and focus point index 1 are
// the first ones outside their tables.
class CameraScriptTypes : public ::testing::Test {
protected:
    // The slot is the place in the stream table and the unit id is the name references use. Tests
    // use 42 as an id that is not loaded.
    static constexpr int32_t kSlot = 6;
    static constexpr int32_t kUnitId = 41;

    void SetUp() override {
        // The data store is shared between tests, so it is emptied on both sides: here against
        // leftovers, and in TearDown for the shakes a test has loaded.
        DTP_ClearStore();
        m_saved = gGT;
        CAMERA_RegisterScriptTypes();
        // The result slot is handed to natives as a 32-bit reference, so it has to lie in the
        // arena like the arguments.
        result = arena.New<uint32_t>();
        datagen::LevelSpec spec;
        CameraSplineRecord spline{};
        // The two times differ, so a native that mixed up in and out would show. The second spline
        // keeps its defaults and serves as a valid but different record.
        spline.blendIn = 0.75f;
        spline.blendOut = 0.25f;
        spec.cameraSplines = {spline, CameraSplineRecord{}};
        CameraFocusPointRecord focus{};
        // Two more bits are set beside the enabled one, so a write that touches the whole byte is
        // noticed.
        focus.flags = kFocusPointEnabled | kFocusPointPlayerInRadius | kFocusPointCommanded;
        spec.cameraFocusPoints = {focus};
        CameraAnchorRecord anchor{};
        spec.cameraAnchors = {anchor};
        unit.Load(spec);
    }
    void TearDown() override {
        // The blend time test has already unloaded the unit by the time this runs, so a second
        // Unload has to be harmless.
        unit.Unload();
        PlayerManager::Destroy();
        DTP_ClearStore();
        gGT = m_saved;
    }

    // Native `row` of `className` on the value at `self`; the result slot
    // starts as 0xAAAAAAAA so an untouched result shows.
    uint32_t Call(const char* className, uint32_t row, void* self, std::vector<uint32_t> args = {}) {
        *result = 0xAAAAAAAAu;
        const qel::NativeRows* rows = CAMERA_ScriptTypeRows(className);
        if (rows == nullptr) {
            ADD_FAILURE() << "no rows of " << className;
            return 0;
        }
        for (const auto& [r, id] : *rows) {
            if (r != row) continue;
            qel::GetNativeFunction(id).immediate(reinterpret_cast<qel::ScriptObject*>(self),
                                                 static_cast<int32_t>(args.size()), args.data(),
                                                 qel::Ref32<void>(result));
            return *result;
        }
        ADD_FAILURE() << "no native " << row << " of " << className;
        return 0;
    }
    bool CallB(const char* className, uint32_t row, void* self, std::vector<uint32_t> args = {}) {
        // A bool may fill just the lowest byte of the slot: a false then reads 0xAAAAAA00, which
        // as a whole word would count as true. A native that writes nothing at all reads as true
        // here.
        return (Call(className, row, self, std::move(args)) & 0xFF) != 0;
    }
    // If the native writes nothing, the marker reads back as a tiny negative number, which does
    // not compare equal to the 0 expected from unresolved references.
    float CallF(const char* className, uint32_t row, void* self) {
        const uint32_t w = Call(className, row, self);
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }
    // The casts keep -1 as -1 in the 16-bit fields, so negative ids and indices reach the native
    // as given.
    NtCameraLevelRef* Ref(int32_t unitId, int32_t index) {
        NtCameraLevelRef r;
        r.unitId = static_cast<int16_t>(unitId);
        r.index = static_cast<int16_t>(index);
        return arena.New(r);
    }
    // Looks the record up in the level on each call and returns the live byte, not a copy. The
    // unit must be loaded.
    uint8_t& FocusFlags() { return LevelRecord_CameraFocusPoints(unit.Level(), unit.Size()).first.Get()[0].flags; }

    // Declared before the other members and so destroyed after them; the result slot and all
    // argument values last until the fixture itself goes.
    Arena arena;
    uint32_t* result = nullptr;
    LoadedCameraUnit unit{kSlot, kUnitId};
    GameTracker m_saved;
};

TEST_F(CameraScriptTypes, EveryTypeHasItsRegistrySizeAlignmentAndFlagAndDefaults) {
    // SetUp has already registered the types. The second call checks that registering again leaves
    // the rows usable and the count below at 15.
    CAMERA_RegisterScriptTypes();
    const std::vector<std::string> classes = {
        "NtAnchoredCamera", "NtCameraAnchor",   "NtCameraRef",        "NtCombatCamera",   "NtExplorationCamera",
        "NtFocusPoint",     "NtRotationTarget", "NtTransitionCamera", "NtAutoSplineCamera", "NtCamera",
        "NtCameraPathSpline", "NtCameraSettings", "NtCameraShake",    "NtCameraSpline",   "NtCameraSplineEvent"};
    // Counted because a class missing from the table would otherwise be skipped by the loop
    // without failing anything.
    int32_t found = 0;
    const qel::NativeTypeRow* rows = qel::GetNativeTypeRows();
    for (uint32_t i = 0; i < qel::kNativeTypeRowCount; ++i) {
        const qel::NativeTypeRow& row = rows[i];
        if (std::find(classes.begin(), classes.end(), row.className) == classes.end()) continue;
        ++found;
        qel::NativeScriptType* type = qel::CreateNativeClassType(row);
        ASSERT_NE(type, nullptr) << row.className;
        // Holds a reference while the type is examined; the Release at the end of the pass gives
        // it back.
        type->AddRef();
        EXPECT_EQ(type->GetValueSize(), row.size) << row.className;
        EXPECT_EQ(type->GetValueAlignment(), row.alignment) << row.className;
        EXPECT_EQ(type->HasStartFlag(), row.startFlag != 0) << row.className;
        EXPECT_EQ(type->GetReportedByteCount(), std::string(row.className) == "NtRotationTarget" ? 28u : 0u);
        // Built without data: no camera, no record, no id.
        alignas(4) uint8_t value[32];
        // Filled with a pattern that is neither 0 nor -1, so a field the constructor leaves alone
        // fails the checks below.
        std::memset(value, 0x5A, sizeof value);
        type->ConstructValue(value, nullptr);
        const std::string name = row.className;
        if (name == "NtCameraAnchor" || name == "NtCameraSpline" || name == "NtFocusPoint") {
            const auto* r = reinterpret_cast<const NtCameraLevelRef*>(value);
            EXPECT_TRUE(r->data.IsNull());
            // Index 0 names a real record, so an unbound reference needs -1 in both numbers.
            EXPECT_EQ(r->unitId, -1);
            EXPECT_EQ(r->index, -1);
        } else if (name == "NtCameraSplineEvent") {
            // The event is told apart by name before the size checks, because its value is
            // followed by its own default rules and not those of the plain ids.
            EXPECT_EQ(reinterpret_cast<const NtCameraSplineEventValue*>(value)->value, -1);
        } else if (row.size == 4) {
            EXPECT_EQ(reinterpret_cast<const NtCameraIdValue*>(value)->id, -1) << name;
        } else if (row.size == 8) {
            EXPECT_EQ(std::memcmp(value, "\0\0\0\0\0\0\0\0", 8), 0) << name;
        }
        type->DestructValue(value);
        type->Release();
    }
    EXPECT_EQ(found, 15);
}

TEST_F(CameraScriptTypes, ARotationTargetCopiesItsTwentyEightBytesOnly) {
    NtRotationTargetValue from{};
    for (uint32_t& w : from.words) w = 7;
    // Written after the words, so these two values are what the source finally holds whatever the
    // loop stored.
    from.bytes[0] = 1;
    from.bytes[1] = 2;
    // The slot is 32 bytes and the value 28. The 99 sits in the last four, and `to` starts zeroed,
    // so a copy of the full slot would carry it across.
    from.slotTail = 99;
    NtRotationTargetValue to{};
    // A row made by hand with the slot size of 32; the copy still has to stop after 28 bytes.
    qel::NativeTypeRow row{"game/script/camera/camera", "rotationtarget", "NtRotationTarget", 32, 4, 0, false};
    qel::NativeScriptType* type = qel::CreateNativeClassType(row);
    ASSERT_NE(type, nullptr);
    type->AddRef();
    type->CopyValue(&to, &from);
    EXPECT_EQ(to.words[5], 7u);
    EXPECT_EQ(to.bytes[1], 2);
    EXPECT_EQ(to.slotTail, 0u) << "the slot's tail is not part of the value";
    type->Release();
}

TEST_F(CameraScriptTypes, ASplineReferenceAnswersItsBlendTimesOnlyWhileItResolves) {
    // The table holds indices 0 and 1, so 2 is the first one past it. All failing cases expect
    // 0.0, which the native has to write itself, since an untouched slot holds the marker.
    const struct {
        const char* what;
        int32_t unitId, index;
        float in, out;
    } cases[] = {
        {"resolves", kUnitId, 0, 0.75f, 0.25f},
        {"unit not loaded", 42, 0, 0.0f, 0.0f},
        {"index past the table", kUnitId, 2, 0.0f, 0.0f},
        {"negative index", kUnitId, -1, 0.0f, 0.0f},
        {"no unit", -1, 0, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        NtCameraLevelRef* ref = Ref(c.unitId, c.index);
        // Row 1 answers the blend-in time and row 2 the blend-out time.
        EXPECT_FLOAT_EQ(CallF("NtCameraSpline", 1, ref), c.in) << c.what;
        EXPECT_FLOAT_EQ(CallF("NtCameraSpline", 2, ref), c.out) << c.what;
    }
    unit.Unload();
    // The same unit and index answered 0.75 in the first case; the reference is resolved again on
    // each call and nothing is remembered from before.
    EXPECT_FLOAT_EQ(CallF("NtCameraSpline", 1, Ref(kUnitId, 0)), 0.0f) << "its unit dumped";
}

TEST_F(CameraScriptTypes, ReferencesCompareByTheRecordTheyName) {
    // Two values bound in different scripts to the same unit and index.
    NtCameraLevelRef* a = Ref(kUnitId, 0);
    NtCameraLevelRef* b = Ref(kUnitId, 0);
    // Gives `b` a data pointer unrelated to the spline. The two still compare equal, so unit and
    // index decide and the pointer is left out.
    b->data = qel::Ref32<const void>(result);
    EXPECT_TRUE(CallB("NtCameraSpline", 0, a, {Word(b)}));
    // Index 1 is a valid spline too, so this is a difference between two records and not a failed
    // lookup.
    EXPECT_FALSE(CallB("NtCameraSpline", 0, a, {Word(Ref(kUnitId, 1))}));
    // Equal numbers are not enough: with unit 42 not loaded there is no record on either side, and
    // the answer is false.
    EXPECT_FALSE(CallB("NtCameraSpline", 0, Ref(42, 0), {Word(Ref(42, 0))})) << "neither resolves";
    EXPECT_FALSE(CallB("NtCameraSpline", 0, a, {0})) << "no argument";
    EXPECT_TRUE(CallB("NtFocusPoint", 0, Ref(kUnitId, 0), {Word(Ref(kUnitId, 0))}));
    // There is one focus point, so index 1 lies outside and the reference does not even equal its
    // own twin. For splines, index 1 would resolve.
    EXPECT_FALSE(CallB("NtFocusPoint", 0, Ref(kUnitId, 1), {Word(Ref(kUnitId, 1))}));
    EXPECT_EQ(CAMERA_ResolveAnchorRef(*Ref(kUnitId, 0)), LevelRecord_CameraAnchors(unit.Level(), unit.Size()).first.Get());
    // A negative index gives null and does not reach in front of the table.
    EXPECT_EQ(CAMERA_ResolveAnchorRef(*Ref(kUnitId, -3)), nullptr);
}

TEST_F(CameraScriptTypes, ASplineEventMatchesTheSameSplineAndValueAndBitFifteenMeansNoUnit) {
    NtCameraSplineEventValue mine;
    mine.unitId = kUnitId;
    mine.index = 0;
    mine.value = 5;
    NtCameraSplineEventValue* self = arena.New(mine);
    // The event packs its spline into one word, unit in the low 16 bits and index above. 41 | 1 <<
    // 16 is 65577 and names spline 1 of unit 41; 41 | 0x8000 is 32809, and its bit 15 keeps it
    // from matching unit 41.
    const struct {
        const char* what;
        uint32_t reference;
        int32_t value;
        bool equal;
    } cases[] = {
        {"same spline and value", static_cast<uint32_t>(kUnitId), 5, true},
        {"another value", static_cast<uint32_t>(kUnitId), 6, false},
        {"another spline", static_cast<uint32_t>(kUnitId) | (1u << 16), 5, false},
        {"unit with bit 15", static_cast<uint32_t>(kUnitId) | 0x8000u, 5, false},
    };
    for (const auto& c : cases) {
        // The event is passed by address, so it is put into the arena like the other arguments.
        CameraSplineEventArg* event = arena.New(CameraSplineEventArg{c.reference, c.value});
        EXPECT_EQ(CallB("NtCameraSplineEvent", 0, self, {Word(event)}), c.equal) << c.what;
    }
}

TEST_F(CameraScriptTypes, FocusPointNativesReadSetAndClearTheEnabledBitOnly) {
    // Row 1 reads the enabled bit, row 2 sets it and row 3 clears it.
    NtCameraLevelRef* ref = Ref(kUnitId, 0);
    EXPECT_TRUE(CallB("NtFocusPoint", 1, ref));
    Call("NtFocusPoint", 3, ref);
    // The two other bits survive the clearing, and the set below brings back the full starting
    // value.
    EXPECT_EQ(FocusFlags(), kFocusPointPlayerInRadius | kFocusPointCommanded);
    EXPECT_FALSE(CallB("NtFocusPoint", 1, ref));
    Call("NtFocusPoint", 2, ref);
    EXPECT_EQ(FocusFlags(), kFocusPointEnabled | kFocusPointPlayerInRadius | kFocusPointCommanded);
    // Outside the unit's table: nothing read, nothing written.
    NtCameraLevelRef* outside = Ref(kUnitId, 1);
    EXPECT_FALSE(CallB("NtFocusPoint", 1, outside));
    // This is the clearing native, aimed one past the single point. Point 0 stays enabled, so the
    // index is not bent back into the table.
    Call("NtFocusPoint", 3, outside);
    EXPECT_EQ(FocusFlags() & kFocusPointEnabled, kFocusPointEnabled);
}

TEST_F(CameraScriptTypes, IdValuesCompareAndAnswerNone) {
    // -1 is the id that stands for no camera; 7 is an ordinary id that needs no loaded item for
    // these comparisons.
    NtCameraIdValue* none = arena.New(NtCameraIdValue{-1});
    NtCameraIdValue* seven = arena.New(NtCameraIdValue{7});
    EXPECT_TRUE(CallB("NtCameraRef", 0, none));
    EXPECT_FALSE(CallB("NtCameraRef", 0, seven));
    // The two sevens lie in separate blocks, so it is the id that is compared and not the address.
    EXPECT_TRUE(CallB("NtCameraPathSpline", 0, seven, {Word(arena.New(NtCameraIdValue{7}))}));
    EXPECT_FALSE(CallB("NtCameraPathSpline", 0, seven, {Word(none)}));
}

TEST_F(CameraScriptTypes, AShakeStartsWithItsDurationAndStopStopsOnlyAutoStopEffectsOfItsId) {
    test_players::SetPlayers(1);
    Player* player = PlayerManager::GetPlayer(0);
    // Run before the first shake, so that the player's effect slots are ready to be filled.
    CAMERA_InitShakeSystem(player);
    CameraShakeDefinition a{}, b{};
    // Nine seconds in the definitions against two passed to the native: the slot's 2.0 then has to
    // come from the argument.
    a.duration = b.duration = 9.0f;
    ASSERT_TRUE(testsupport::LoadDtpItem(0x0B10, kCameraShakeItemSubType, &a, kCameraShakeDataSize));
    ASSERT_TRUE(testsupport::LoadDtpItem(0x0B11, kCameraShakeItemSubType, &b, kCameraShakeDataSize));
    const void* definitionA = CAMERA_GetShakeDefinition(0x0B10);
    NtCameraIdValue* shake = arena.New(NtCameraIdValue{0x0B10});
    Call("NtCameraShake", 0, shake, {FloatWord(2.0f)});
    // A reference to the player's own array, so the checks below see what the natives do to it
    // without fetching it again.
    CameraEffectSlot(&slots)[kCameraEffectSlots] = GetPlayerCameraBlock(player)->effects;
    ASSERT_TRUE(slots[0].InUse());
    EXPECT_EQ(slots[0].definition, definitionA);
    EXPECT_FLOAT_EQ(slots[0].duration, 2.0f);
    EXPECT_EQ(slots[0].autoStop, 1);
    // Puts the same definition into slot 1 by hand. It differs from slot 0 in the auto-stop flag,
    // which is what the stop native has to notice.
    slots[1].Start(definitionA, 5.0f);   // started without auto-stop
    // The next shake takes slot 2, as the first two are in use.
    Call("NtCameraShake", 0, arena.New(NtCameraIdValue{0x0B11}), {FloatWord(3.0f)});
    ASSERT_TRUE(slots[2].InUse());

    Call("NtCameraShake", 1, shake);
    EXPECT_FALSE(slots[0].InUse()) << "auto-stop, this id";
    EXPECT_TRUE(slots[1].InUse()) << "not auto-stop";
    EXPECT_TRUE(slots[2].InUse()) << "another id";
    // Slot 0 has just been freed and would be the first to be filled, so it shows whether the
    // unknown id started something.
    Call("NtCameraShake", 0, arena.New(NtCameraIdValue{0x0B12}), {FloatWord(3.0f)});
    EXPECT_FALSE(slots[0].InUse()) << "an id that is not loaded starts nothing";
}

TEST_F(CameraScriptTypes, TheCameraValueEndsOnlyACurrentCinematicAndReturnsArguments1819) {
    test_players::SetPlayers(1);
    CameraManager* manager = CAMERA_GetPlayerCameraManager(0);
    ASSERT_NE(manager, nullptr);
    // A value whose first word is not 0 counts as usable; the zeroed one beside it is refused by
    // the natives.
    NtCameraValue* usable = arena.New(NtCameraValue{{1, 0}});
    NtCameraValue* empty = arena.New(NtCameraValue{});
    // Row 5 ends a cinematic. With none running it must leave the game camera alone.
    Call("NtCamera", 5, usable);
    EXPECT_EQ(manager->GetCurrentCamera(), &manager->Game()) << "no cinematic: nothing";
    manager->ActivateCinematicCamera(0);
    ASSERT_TRUE(manager->IsCinematicActive());
    // The cinematic is running now, so the empty value is the sole reason for nothing to happen.
    // The same call with the usable value then ends it.
    Call("NtCamera", 5, empty);
    EXPECT_TRUE(manager->IsCinematicActive()) << "an empty value does nothing";
    Call("NtCamera", 5, usable);
    EXPECT_FALSE(manager->IsCinematicActive());
    for (uint32_t row : {18u, 19u}) EXPECT_EQ(Call("NtCamera", row, usable, {1234}), 1234u) << row;
    // The marker is still in the result slot, so this native writes no result.
    EXPECT_EQ(Call("NtCamera", 7, usable, {FloatWord(1.0f)}), 0xAAAAAAAAu) << "accepted and ignored";
    // Compared by content: the argument is a separate value with the same words.
    EXPECT_TRUE(CallB("NtCamera", 0, usable, {Word(arena.New(NtCameraValue{{1, 0}}))}));
    EXPECT_FALSE(CallB("NtCamera", 0, usable, {Word(empty)}));
    // Left to the end because it changes the current camera. Row 4 takes the mode as its argument.
    Call("NtCamera", 4, usable, {static_cast<uint32_t>(kCameraModeModelView)});
    EXPECT_TRUE(manager->IsModelViewActive());
}

TEST_F(CameraScriptTypes, HandlesReachThePlayersCameras) {
    test_players::SetPlayers(1);
    CameraManager* manager = CAMERA_GetPlayerCameraManager(0);
    ASSERT_NE(manager, nullptr);
    // Set through the camera itself and read back through the script handle, so the two must reach
    // the same object.
    manager->Combat().SetSettingsId(77);
    NtCameraHandleValue* combat = arena.New(NtCameraHandleValue{0, manager->Combat().Handle()});
    EXPECT_EQ(Call("NtCombatCamera", 0, combat), 77u);
    // A default handle names no camera, and the answer is -1, which arrives as the word
    // 0xFFFFFFFF.
    EXPECT_EQ(Call("NtCombatCamera", 0, arena.New(NtCameraHandleValue{})), static_cast<uint32_t>(-1)) << "no camera";
    NtCameraHandleValue* anchored = arena.New(NtCameraHandleValue{0, manager->Anchored().Handle()});
    // The arguments are the player's index and the reference. Index 0 adds nothing to the upper
    // half of the packed id, so the anchor id is plain 41.
    Call("NtAnchoredCamera", 0, anchored, {0, Word(Ref(kUnitId, 0))});
    EXPECT_EQ(manager->Anchored().AnchorId(), static_cast<uint32_t>(kUnitId));
    EXPECT_EQ(manager->Anchored().CurrentAnchor(), LevelRecord_CameraAnchors(unit.Level(), unit.Size()).first.Get());
    NtCameraHandleValue* spline = arena.New(NtCameraHandleValue{0, manager->AutoSpline().Handle()});
    Call("NtAutoSplineCamera", 0, spline, {0, Word(Ref(kUnitId, 1))});
    // Unit 41 with index 1 packs to 41 + 65536 = 65577, the same layout the spline events use.
    EXPECT_EQ(manager->AutoSpline().Spline(), static_cast<uint32_t>(kUnitId) | (1u << 16));
    EXPECT_NE(manager->AutoSpline().CurrentSplineRecord(), nullptr);
    // The reference itself is good and names the other spline, so if the call were carried out the
    // spline would change to plain 41.
    Call("NtAutoSplineCamera", 0, spline, {7, Word(Ref(kUnitId, 0))});
    EXPECT_EQ(manager->AutoSpline().Spline(), static_cast<uint32_t>(kUnitId) | (1u << 16)) << "no player 7";
    auto* a = arena.New(qel::ScriptVector{1.0f, 2.0f, 3.0f, 0.0f});
    auto* b = arena.New(qel::ScriptVector{10.0f, 20.0f, 30.0f, 0.0f});
    Call("NtAutoSplineCamera", 2, spline, {Word(a), Word(b)});
    // The two vectors are added: y is 2 + 20 = 22.
    EXPECT_FLOAT_EQ(manager->AutoSpline().PositionPlayerOffset().y, 22.0f);
}

TEST_F(CameraScriptTypes, AutoSplineToAnchorReadsTheFourByteAnchorValue) {
    test_players::SetPlayers(1);
    CameraManager* manager = CAMERA_GetPlayerCameraManager(0);
    ASSERT_NE(manager, nullptr);
    AutoSplineCamera& camera = manager->AutoSpline();
    NtCameraHandleValue* spline = arena.New(NtCameraHandleValue{0, camera.Handle()});
    Instance named{};
    // Taken before the calls, since the native stores the anchor's position relative to this
    // point.
    const qel::Vector4 start = camera.PositionPlayerCurrentPoint();
    // Four-byte values packed side by side, as script data lays them out:
    // the second sits off any 8-byte boundary.
    auto* values = static_cast<NtAnchor*>(qel::GetDefaultAllocator()->Alloc(16, qel::kMemTagMisc));
    // Zeroed memory is a valid empty anchor value. Values 0 and 3 stay that way, and value 3 is
    // the empty case below.
    std::memset(values, 0, 16);
    // Value 1 starts at byte 4 of the block, which is aligned for four bytes but not for eight.
    values[1].Set(new FixedAnchor(qel::Vector3(4.0f, 5.0f, 6.0f, 0.0f), &named));
    values[2].Set(new FixedAnchor(qel::Vector3(40.0f, 50.0f, 60.0f, 0.0f), nullptr));
    // A marker that a successful call overwrites: x becomes 4 minus the start's x. In the failing
    // cases it has to remain.
    camera.SetPositionPlayerOffset(qel::Vector4(-1.0f, -1.0f, -1.0f, 0.0f));
    Call("NtAutoSplineCamera", 1, spline, {Word(&values[1])});
    EXPECT_FLOAT_EQ(camera.PositionPlayerOffset().x, 4.0f - start.x);
    EXPECT_FLOAT_EQ(camera.PositionPlayerOffset().z, 6.0f - start.z);
    struct Case {
        // Both arguments have to leave the offset alone. The first does have a position of 40, 50,
        // 60, so the missing instance is what stops it.
        const char* what;
        uint32_t arg;
    } cases[] = {{"an anchor without an instance", Word(&values[2])}, {"an empty value", Word(&values[3])}};
    for (const Case& c : cases) {
        camera.SetPositionPlayerOffset(qel::Vector4(-1.0f, -1.0f, -1.0f, 0.0f));
        Call("NtAutoSplineCamera", 1, spline, {c.arg});
        EXPECT_FLOAT_EQ(camera.PositionPlayerOffset().x, -1.0f) << c.what;
    }
    // The anchors are let go by hand because Free runs no destructors. It also happens while
    // `named`, which one of them points to, still exists.
    for (int i = 1; i < 3; ++i) values[i].Set(nullptr);
    qel::GetDefaultAllocator()->Free(values);
}

TEST_F(CameraScriptTypes, TheGameBaseNativeReleasesThePlacedPointsOnlyWhileTheGameCameraIsCurrent) {
    test_players::SetPlayers(1);
    CameraManager* manager = CAMERA_GetPlayerCameraManager(0);
    ASSERT_NE(manager, nullptr);
    CameraFocusSet& set = manager->Game().FocusSet();
    // Called with no object, arguments or result slot. If row 64 were missing the loop would call
    // nothing, and the first count check below would fail.
    auto release = [&] {
        for (const auto& [row, id] : qel::GameBaseCameraNatives())
            if (row == 64) qel::GetNativeFunction(id).immediate(nullptr, 0, nullptr, qel::Ref32<void>());
    };
    // The entry is written straight into the set together with its count, so no focus point has to
    // be placed by the camera first.
    set.active[0] = CameraFocusEntry{kUnitId, 0, 0.5f, 0.5f};
    set.activeCount = 1;
    ASSERT_EQ(manager->GetCurrentCamera(), &manager->Game());
    release();
    EXPECT_EQ(set.activeCount, 0);
    // Letting go does not delete the entry: it moves from the active list to the fading one, where
    // its fade starts at 0.
    ASSERT_EQ(set.fadingCount, 1);
    EXPECT_EQ(set.fading[0].fade, 0.0f);
    // The first release emptied the active list, so the same entry is put back to give the second
    // one something it could remove.
    set.active[0] = CameraFocusEntry{kUnitId, 0, 0.5f, 0.5f};
    set.activeCount = 1;
    manager->ActivateMode(kCameraModeCombat);
    // Makes sure the combat camera has really taken over; otherwise the unchanged count below
    // would prove nothing.
    ASSERT_NE(manager->GetCurrentCamera(), &manager->Game());
    release();
    EXPECT_EQ(set.activeCount, 1) << "the game camera is not current";
}

}  // namespace
