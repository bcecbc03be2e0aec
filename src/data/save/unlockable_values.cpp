/*
 * Gives scripts native functions over the unlockables table. A script value is one 32-bit index
 * word: the natives read it from `self`, look the record up through RewardSystem_Entry and write
 * false, 0 or an empty text when there is none. Rows numbers the functions by their place in a
 * list, UnlockValueNatives picks the list for a kind, and Bind attaches it to the script type. The
 * factory at the end makes the types by class name, so its registration has to come before a type
 * is wanted, and the movie rows before a movie type binds.
 */
#include "data/save/unlockable_values.h"

#include <cstring>

#include "script/native_args.h"
#include "script/native_classes.h"
#include "data/save/reward_system.h"
#include "script/script_values.h"

namespace qel {
namespace {

// memcpy reads the word without assuming how the script storage is aligned or typed. A null self
// gives 0, which looks like a real index, so the callers test self themselves before they rely on
// the word.
int32_t Word(ScriptObject* self) {
    int32_t w = 0;
    if (self) std::memcpy(&w, self, 4);
    return w;
}

template <class Record>
const Record* EntryOf(UnlockablesPair pair, ScriptObject* self) {
    // The cast checks nothing: the caller must name the record type that belongs to the array
    // `pair` selects, or the fields are read at the wrong offsets.
    return self ? reinterpret_cast<const Record*>(RewardSystem_Entry(pair, Word(self))) : nullptr;
}

// An unlockEntry of -1 means the extra has no condition and is open from the start; any other
// value is the entry that must be met.
bool ExtraUnlocked(int32_t unlockEntry) { return unlockEntry == -1 || IsUnlockEntryMet(unlockEntry); }

// --- unlockable ---
void Equals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // The argument refers to the other value rather than holding its index, so the reference is
    // resolved first and the word is read from behind it.
    const auto* other = ArgRef<const int32_t>(argc, args, 0);
    // A missing side makes the values unequal, so two nulls do not compare equal either.
    if (!self || !other) return ResultB(result, false);
    int32_t w;
    std::memcpy(&w, other, 4);
    ResultB(result, w == Word(self));
}
void IsUnlocked(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    ResultB(result, self && IsUnlockEntryMet(Word(self)));
}
void Unlock(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (self) RewardSystem_Unlock(Word(self));
}

// --- images (each kind on its own array) ---
template <UnlockablesPair P>
void IsImageUnlocked(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const auto* e = EntryOf<UnlockExtraRecord>(P, self);
    ResultB(result, e && ExtraUnlocked(e->unlockEntry));
}
template <UnlockablesPair P>
void GetImageId(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const auto* e = EntryOf<UnlockExtraRecord>(P, self);
    ResultI(result, e ? e->id : 0);
}
template <UnlockablesPair P>
void GetImageNameWord(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const auto* e = EntryOf<UnlockExtraRecord>(P, self);
    // Hands out the raw offset word of the first text; GetImageText<P, 0> resolves the same field
    // to a string.
    ResultI(result, e ? static_cast<int32_t>(e->texts[0].Offset()) : 0);
}
template <UnlockablesPair P, int Text>
void GetImageText(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const auto* e = EntryOf<UnlockExtraRecord>(P, self);
    // Text is fixed at compile time, so each text column is a native of its own; ImageRows makes
    // the ones for 0, 1 and 2.
    ResultStr(result, e ? RewardSystem_Text(e->texts[Text]) : "");
}
template <UnlockablesPair P>
void GetImageValue(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const auto* e = EntryOf<UnlockExtraRecord>(P, self);
    ResultI(result, e ? e->value : 0);
}

// --- cinematics ---
void IsCinematicUnlocked(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const auto* e = EntryOf<UnlockCinematicRecord>(kUnlockCinematics, self);
    ResultB(result, e && ExtraUnlocked(e->unlockEntry));
}
void GetCinematicId(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const auto* e = EntryOf<UnlockCinematicRecord>(kUnlockCinematics, self);
    ResultI(result, e ? e->id : 0);
}
template <int Text>
void GetCinematicText(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const auto* e = EntryOf<UnlockCinematicRecord>(kUnlockCinematics, self);
    ResultStr(result, e ? RewardSystem_Text(e->texts[Text]) : "");
}

// --- costumes and music ---
void IsCostumeUnlocked(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const auto* e = EntryOf<UnlockCostumeRecord>(kUnlockCostumes, self);
    ResultB(result, e && ExtraUnlocked(e->unlockEntry));
}
void GetCostumeId(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const auto* e = EntryOf<UnlockCostumeRecord>(kUnlockCostumes, self);
    ResultI(result, e ? e->id : 0);
}
// Keeps a row bound to a function without doing anything; the result is left unwritten.
void NoOp(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}
void IsMusicUnlocked(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const auto* e = EntryOf<UnlockMusicRecord>(kUnlockMusic, self);
    ResultB(result, e && ExtraUnlocked(e->unlockEntry));
}
void GetMusicId(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const auto* e = EntryOf<UnlockMusicRecord>(kUnlockMusic, self);
    ResultI(result, e ? e->id : 0);
}
// The sound value is the track's sound reference word (0: no sound).
void GetMusicSound(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const auto* e = EntryOf<UnlockMusicRecord>(kUnlockMusic, self);
    ResultI(result, e ? static_cast<int32_t>(e->sound.Offset()) : 0);
}

// --- the system value ---
template <UnlockablesPair P>
void GetCount(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    ResultI(result, static_cast<int32_t>(RewardSystem_Count(P)));
}
// A value is nothing but its index, so constructing one just passes the argument word through, for
// each kind alike. The index is not checked here; a wrong one shows only when a native looks its
// record up.
void MakeUnlockable(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    ResultI(result, ArgI(argc, args, 0));
}

// --- rewards ---
const RewardGroupRecord* GroupArg(int32_t argc, const uint32_t* args) {
    return reinterpret_cast<const RewardGroupRecord*>(RewardSystem_Entry(kUnlockRewardGroups, ArgI(argc, args, 0)));
}
// The group's n-th reward index; -1 outside the group or the table.
int64_t GroupReward(const RewardGroupRecord& g, int64_t n) {
    // The 64-bit n takes both the signed script argument and the unsigned loop counter of
    // IsGroupComplete without wrapping, so a negative argument is still seen as negative here.
    if (n < 0 || n >= g.rewardCount) return -1;
    const RewardTable* t = RewardSystem_Tallied();
    const uint64_t base = ArenaOffsetOf(t->base);
    // The rewards field is an arena offset to 4-byte indices, and the sum is done in 64 bits so
    // that it cannot wrap. With base 1000, size 100 and rewards at 1080, n = 4 gives 1096, whose
    // last byte is still inside (1096 + 4 = 1100); n = 5 gives 1100 and is refused.
    const uint64_t at = uint64_t{g.rewards.Offset()} + 4 * static_cast<uint64_t>(n);
    if (g.rewards.IsNull() || at < base || at + 4 > base + t->size) return -1;
    uint32_t index;
    std::memcpy(&index, t->base + (at - base), 4);
    // Widened without a sign, so a stored 0xFFFFFFFF comes back as 4294967295 and is not mistaken
    // for the -1 that means no reward.
    return index;
}
// The range is tested before narrowing: the -1 of GroupReward and an index above INT32_MAX both
// count as not collected, instead of turning into some other index.
bool Collected(int64_t reward) {
    return reward >= 0 && reward <= INT32_MAX && RewardSystem_IsRewardCollected(static_cast<int32_t>(reward));
}
void GetRewardCount(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    ResultI(result, static_cast<int32_t>(RewardSystem_Count(kUnlockRewards)));
}
void GetRewardGroupCount(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    ResultI(result, static_cast<int32_t>(RewardSystem_Count(kUnlockRewardGroups)));
}
void GetUnlockEntryCount(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    ResultI(result, static_cast<int32_t>(RewardSystem_Count(kUnlockEntries)));
}
void IsRewardCollected(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    ResultB(result, RewardSystem_IsRewardCollected(ArgI(argc, args, 0)));
}
void GetGroupSize(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const RewardGroupRecord* g = GroupArg(argc, args);
    ResultI(result, g ? static_cast<int32_t>(g->rewardCount) : 0);
}
void IsGroupRewardCollected(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const RewardGroupRecord* g = GroupArg(argc, args);
    ResultB(result, g && Collected(GroupReward(*g, ArgI(argc, args, 1))));
}
// Stops at the first reward that is not collected. A group without rewards is complete because the
// loop never runs, whereas a missing group is not. An index that lies outside the table makes the
// whole group incomplete.
void IsGroupComplete(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const RewardGroupRecord* g = GroupArg(argc, args);
    bool complete = g != nullptr;
    for (uint32_t n = 0; complete && n < g->rewardCount; ++n) complete = Collected(GroupReward(*g, n));
    ResultB(result, complete);
}
void GetCollectedTally(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    ResultI(result, RewardSystem_GetCollectedTally(ArgI(argc, args, 0), ArgI(argc, args, 1)));
}
void GetTotalTally(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    ResultI(result, RewardSystem_GetTotalTally(ArgI(argc, args, 0), ArgI(argc, args, 1)));
}

using Natives = std::vector<std::pair<uint32_t, uint32_t>>;

// Built at first use and empty until UnlockValue_SetMovieNatives assigns it. The Movie kind hands
// out a reference to this vector instead of a list made in UnlockValueNatives.
Natives& MovieNatives() {
    static Natives rows;
    return rows;
}

// The row is the place in the list: {Equals, IsUnlocked, Unlock} become rows 0, 1 and 2. Inserting
// or moving a function therefore renumbers those after it, and scripts bound by row would reach
// another native.
Natives Rows(std::initializer_list<ImmediateNative> functions) {
    Natives rows;
    uint32_t row = 0;
    for (ImmediateNative f : functions) rows.emplace_back(row++, RegisterNativeFunction(f));
    return rows;
}

template <UnlockablesPair P>
Natives ImageRows() {
    // The four image kinds share this seven-row layout and differ only in the array they read, so
    // a change here moves the rows of all four.
    return Rows({IsImageUnlocked<P>, GetImageId<P>, GetImageNameWord<P>, GetImageText<P, 0>, GetImageText<P, 1>,
                 GetImageText<P, 2>, GetImageValue<P>});
}

}  // namespace

// The first call, for whichever kind, builds all these lists and registers their functions; later
// calls only return references, which stay valid because the lists are static.
const std::vector<std::pair<uint32_t, uint32_t>>& UnlockValueNatives(UnlockValueKind kind) {
    static const Natives kUnlockable = Rows({Equals, IsUnlocked, Unlock});
    static const Natives kCinematic = Rows({IsCinematicUnlocked, GetCinematicId, GetCinematicText<0>,
                                            GetCinematicText<1>, GetCinematicText<2>});
    static const Natives kConcept = ImageRows<kUnlockConceptImages>();
    static const Natives kCharacter = ImageRows<kUnlockCharacterImages>();
    static const Natives kEnvironment = ImageRows<kUnlockEnvironmentImages>();
    static const Natives kGear = ImageRows<kUnlockGearImages>();
    static const Natives kCostume = Rows({IsCostumeUnlocked, GetCostumeId, NoOp});
    static const Natives kMusic = Rows({IsMusicUnlocked, GetMusicId, GetMusicSound});
    // Rows 0 to 7 are the counts and rows 8 to 15 the constructors. The constructors are one
    // function listed eight times so that each row has a native.
    static const Natives kSystem =
        Rows({GetCount<kUnlockCinematics>, GetCount<kUnlockConceptImages>, GetCount<kUnlockCharacterImages>,
              GetCount<kUnlockEnvironmentImages>, GetCount<kUnlockGearImages>, GetCount<kUnlockCostumes>,
              GetCount<kUnlockMovies>, GetCount<kUnlockMusic>, MakeUnlockable, MakeUnlockable, MakeUnlockable,
              MakeUnlockable, MakeUnlockable, MakeUnlockable, MakeUnlockable, MakeUnlockable});
    static const Natives kRewards = Rows({GetRewardCount, GetRewardGroupCount, GetUnlockEntryCount, IsRewardCollected,
                                          GetGroupSize, IsGroupRewardCollected, IsGroupComplete, GetCollectedTally,
                                          GetTotalTally});
    static const Natives kAward = Rows({NoOp});
    static const Natives kNone;
    switch (kind) {
        case UnlockValueKind::Unlockable: return kUnlockable;
        case UnlockValueKind::Cinematic: return kCinematic;
        case UnlockValueKind::ConceptImage: return kConcept;
        case UnlockValueKind::CharacterImage: return kCharacter;
        case UnlockValueKind::EnvironmentImage: return kEnvironment;
        case UnlockValueKind::GearImage: return kGear;
        case UnlockValueKind::Costume: return kCostume;
        case UnlockValueKind::Music: return kMusic;
        case UnlockValueKind::System: return kSystem;
        case UnlockValueKind::RewardSystem: return kRewards;
        case UnlockValueKind::Award: return kAward;
        case UnlockValueKind::Movie: return MovieNatives();
    }
    // Each enumerator has its case above, so this serves only a value outside the enumeration.
    return kNone;
}

// Assigns into the shared vector, so a reference already returned for Movie sees the new rows.
void UnlockValue_SetMovieNatives(std::vector<std::pair<uint32_t, uint32_t>> rows) { MovieNatives() = std::move(rows); }

bool NtUnlockValueScriptType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    BindNativeRows(this, UnlockValueNatives(m_kind));
    return true;
}

void NtUnlockValueScriptType::ConstructValue(void* address, const void* source) {
    // Tested before the source is, because a movie starts at -1 with or without one.
    if (m_kind == UnlockValueKind::Movie) {
        const int32_t none = -1;
        std::memcpy(address, &none, 4);
        return;
    }
    if (!source || (m_kind != UnlockValueKind::Unlockable && m_kind != UnlockValueKind::Award)) return;
    uint32_t word;
    std::memcpy(&word, source, 4);
    // The source holds an arena word that points at the id, not the id itself, hence the two
    // reads. A word that resolves to null leaves the storage untouched.
    const auto* id = static_cast<const uint8_t*>(ArenaPointer(word));
    if (!id) return;
    int32_t value = 0;
    // An award's id is one byte, widened without a sign. From the bytes 05 FF FF FF an award takes
    // 5, while an unlockable takes all four and gets -251 on a little-endian machine.
    if (m_kind == UnlockValueKind::Award)
        value = id[0];
    else
        std::memcpy(&value, id, 4);
    std::memcpy(address, &value, 4);
}

void NtUnlockValueScriptType::CopyValue(void* destination, const void* source) {
    if (m_kind == UnlockValueKind::System || m_kind == UnlockValueKind::RewardSystem) return;
    // Copying a value onto itself is skipped, since memcpy does not allow its two ranges to
    // overlap.
    if (source && destination != source) std::memcpy(destination, source, 4);
}

}  // namespace qel

namespace {

using qel::UnlockValueKind;

// Read both by the registration and by the factory, so one row here is enough to add a class. The
// names are matched exactly, including case.
const struct {
    const char* className;
    UnlockValueKind kind;
} kUnlockTypes[] = {
    {"NtUnlockable", UnlockValueKind::Unlockable},
    {"NtUnlockableCinematic", UnlockValueKind::Cinematic},
    {"NtUnlockableConceptImage", UnlockValueKind::ConceptImage},
    {"NtUnlockableCharacterImage", UnlockValueKind::CharacterImage},
    {"NtUnlockableEnvironmentImage", UnlockValueKind::EnvironmentImage},
    {"NtUnlockableGearImage", UnlockValueKind::GearImage},
    {"NtUnlockableCostume", UnlockValueKind::Costume},
    {"NtUnlockableMovie", UnlockValueKind::Movie},
    {"NtUnlockableMusic", UnlockValueKind::Music},
    {"NtUnlockablesSystem", UnlockValueKind::System},
    {"NtRewardSystem", UnlockValueKind::RewardSystem},
    {"NtAward", UnlockValueKind::Award},
};

// One factory serves all the names and finds the kind again from the row's class name; the type
// itself is named by row.name. The object is newly allocated and passes to the caller; an unknown
// class name gives null.
qel::NativeScriptType* MakeUnlockValueType(const qel::NativeTypeRow& row) {
    for (const auto& t : kUnlockTypes)
        if (std::strcmp(t.className, row.className) == 0)
            return new qel::NtUnlockValueScriptType(row.package, row.name, t.kind);
    return nullptr;
}

}  // namespace

void SAVE_RegisterUnlockableClasses() {
    for (const auto& t : kUnlockTypes) qel::RegisterNativeClassFactory(t.className, &MakeUnlockValueType);
}
