/*
 * Lets scripts handle a player character as a small value that holds an id, and answers questions
 * about it from the character bank. The native wrappers unpack script arguments, call the value's
 * methods or the PlayerCharacter functions, and write the result back. No bank entry is kept in
 * the value: each lookup scans the bank again by id, either from the front or from the back, and
 * the two differ when an id occurs twice. Unlock state lives in the player progress data, under
 * the entry's bank position rather than its id. Scripts reach the type through the factory
 * registered at the end.
 */
#include "game/player/player_character_script.h"

#include <new>

#include "data/objects/player_banks.h"
#include "game/player/player_progress.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/script_text.h"
#include "script/script_values.h"

namespace {

using qel::Ref32;
using qel::ScriptObject;

// The cast is unchecked, so the view must be of the characters bank, as it is in both lookups
// below.
const PlayerCharacterEntry* EntryAt(const PlayerBankView& bank, int32_t i) {
    return static_cast<const PlayerCharacterEntry*>(bank.Entry(i));
}

// The script object's address is itself the address of the value, with no wrapper between them. It
// is dereferenced at once, so self must not be null.
const NtPlayerCharacter& ValueOf(ScriptObject* self) { return *reinterpret_cast<const NtPlayerCharacter*>(self); }

void NativeGetValueA(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    qel::ResultI(result, ValueOf(self).GetValueA());
}
void NativeGetValueB(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    qel::ResultI(result, PlayerCharacter_GetWord12(ValueOf(self)));
}
void NativeGetModelWord(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    qel::ResultI(result, PlayerCharacter_GetModelWord(ValueOf(self), qel::ArgB(argc, args, 0)));
}
void NativeGetValueC(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    qel::ResultI(result, PlayerCharacter_GetWord24(ValueOf(self)));
}
void NativeGetValueD(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    qel::ResultI(result, ValueOf(self).GetValueD());
}
void NativeGetValueE(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    qel::ResultI(result, PlayerCharacter_GetWord32(ValueOf(self)));
}
void NativeGetName(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    qel::ResultStr(result, ValueOf(self).GetName());
}
// Argument 0 is the player and argument 1 the new state. Nothing is written as a result.
void NativeSetUnlocked(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    PlayerCharacter_SetUnlocked(ValueOf(self).id, qel::ArgI(argc, args, 0), qel::ArgB(argc, args, 1));
}
void NativeIsUnlocked(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    qel::ResultB(result, ValueOf(self).IsUnlocked(qel::ArgI(argc, args, 0)));
}
// The value itself, as the result.
void ScriptNativeReturnSelfValue(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (self != nullptr) qel::ResultWords(result, self, sizeof(NtPlayerCharacter));
}

// Values are plain data to the script system: destruction does nothing and a copy is a plain copy.
class NtPlayerCharacter_ScriptType : public qel::NativeValueType<NtPlayerCharacter> {
public:
    explicit NtPlayerCharacter_ScriptType(const qel::NativeTypeRow& row)
        : NativeValueType(row, {{0, qel::ScriptNativeEquals},
                                {1, ScriptNativeReturnSelfValue},
                                {2, NativeGetValueA},
                                {3, NativeGetValueB},
                                {4, NativeGetModelWord},
                                {5, NativeGetValueC},
                                {6, NativeGetValueD},
                                {7, NativeGetValueE},
                                {8, NativeGetName},
                                {9, NativeSetUnlocked},
                                {10, NativeIsUnlocked}}) {}
    // With initial data the id is copied; without, the value is left as it is.
    void ConstructValue(void* address, const void* source) override {
        uint32_t id = 0;
        if (qel::ImageWords(source, &id, 1)) static_cast<NtPlayerCharacter*>(address)->id = static_cast<int32_t>(id);
    }
    void DestructValue(void*) override {}
    void CopyValue(void* destination, const void* source) override { CopyPlain(destination, source); }
};

}  // namespace

// Turns a bank position into an id. If a pointer is null or the position has no entry, the value
// keeps its former id. The position is not remembered: with ids 7, 9, 7, index 0 stores 7, and
// Last then finds position 2.
void NtPlayerCharacter::FromIndex(NtPlayerCharacter* value, const int32_t* index) {
    if (value == nullptr || index == nullptr) return;
    if (const PlayerCharacterEntry* entry = PlayerBank_Character(*index)) value->id = entry->id;
}

const PlayerCharacterEntry* NtPlayerCharacter::First(int32_t id) {
    const PlayerBankView bank = PlayerBank_Get(kPlayerBankCharacters);
    for (uint32_t i = 0; i < bank.count; ++i)
        if (EntryAt(bank, static_cast<int32_t>(i))->id == id) return EntryAt(bank, static_cast<int32_t>(i));
    return nullptr;
}

// Scans from the back, so the highest position wins among equal ids. The index is written only on
// a match.
const PlayerCharacterEntry* NtPlayerCharacter::Last(int32_t id, int32_t* index) {
    const PlayerBankView bank = PlayerBank_Get(kPlayerBankCharacters);
    // The count is made signed so that the loop can end below 0; an empty bank starts at -1 and
    // runs no step.
    for (int32_t i = static_cast<int32_t>(bank.count) - 1; i >= 0; --i) {
        if (EntryAt(bank, i)->id != id) continue;
        if (index != nullptr) *index = i;
        return EntryAt(bank, i);
    }
    return nullptr;
}

// Reads the first match and gives 0 for an unknown id, where GetValueD reads the last match and
// gives -1.
int32_t NtPlayerCharacter::GetValueA() const {
    const PlayerCharacterEntry* e = First(id);
    return e != nullptr ? e->slot : 0;
}
int32_t NtPlayerCharacter::GetValueB() const { return PlayerCharacter_GetWord12(*this); }
int32_t NtPlayerCharacter::GetValueC() const { return PlayerCharacter_GetWord24(*this); }
int32_t NtPlayerCharacter::GetValueD() const {
    const PlayerCharacterEntry* e = Last(id);
    return e != nullptr ? e->valueD : -1;
}
int32_t NtPlayerCharacter::GetValueE() const { return PlayerCharacter_GetWord32(*this); }

const char* NtPlayerCharacter::GetName() const {
    const PlayerCharacterEntry* e = Last(id);
    return e != nullptr ? qel::ScriptText(e->nameTextId) : "";
}

bool NtPlayerCharacter::IsUnlocked(int32_t slot) const {
    int32_t index = -1;
    if (Last(id, &index) == nullptr) return false;
    // The bit number is the bank position found by Last, the same one PlayerCharacter_SetUnlocked
    // writes. Both must use the same scan direction, or a repeated id would set one bit and test
    // another.
    return LevelProgress::TestBit(PlayerProgressData::GetForSlot(slot), index);
}

int32_t PlayerCharacter_GetWord12(const NtPlayerCharacter& value) {
    const PlayerCharacterEntry* e = NtPlayerCharacter::First(value.id);
    return e != nullptr ? e->valueB : 0;
}
// A true flag picks word 1, false word 0; an unknown id gives -1.
int32_t PlayerCharacter_GetModelWord(const NtPlayerCharacter& value, bool flag) {
    const PlayerCharacterEntry* e = NtPlayerCharacter::Last(value.id);
    return e != nullptr ? e->modelWords[flag ? 1 : 0] : -1;
}
int32_t PlayerCharacter_GetWord24(const NtPlayerCharacter& value) {
    const PlayerCharacterEntry* e = NtPlayerCharacter::Last(value.id);
    return e != nullptr ? e->valueC : -1;
}
int32_t PlayerCharacter_GetWord32(const NtPlayerCharacter& value) {
    const PlayerCharacterEntry* e = NtPlayerCharacter::Last(value.id);
    return e != nullptr ? e->valueE : -1;
}

void PlayerCharacter_SetUnlocked(int32_t id, int32_t player, bool on) {
    int32_t index = -1;
    // An unknown id leaves the progress data untouched.
    if (NtPlayerCharacter::Last(id, &index) == nullptr) return;
    // The table's flag bits hold 128 characters; a later index is refused there.
    PlayerProgressData::GetLevelTable(player).SetFlag(index, on);
}

void PLAYER_RegisterCharacterClass() {
    qel::RegisterNativeClassFactory("NtPlayerCharacter", [](const qel::NativeTypeRow& row) -> qel::NativeScriptType* {
        return new NtPlayerCharacter_ScriptType(row);
    });
}
