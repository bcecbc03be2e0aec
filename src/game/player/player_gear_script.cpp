/*
 * Lets scripts hold and use three small gear values by pairing each with a script type that
 * builds, copies and serves it. A native call arrives with the value's address as self, which
 * ValueOf reads in place, and its arguments as slot words; answers go out through result. Upgrades
 * do the real work: Modifiers turns the stored list into rows and a count, and both Apply and
 * PlayerUpgrade_GetEntries read the list through it. The factories given to the class registry
 * create the script types.
 */
#include "game/player/player_gear_script.h"

#include <cstring>

#include "core/memory/arena.h"
#include "game/player/player_list.h"
#include "game/player/player_manager.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/script_containers.h"
#include "script/script_values.h"

namespace {

using qel::Ref32;
using qel::ScriptObject;

// The script object pointer is taken as the address of the value's own bytes, so T must be the
// type whose natives receive self; nothing is checked here.
template <class T>
const T& ValueOf(ScriptObject* self) {
    return *reinterpret_cast<const T*>(self);
}

// A script array argument (its slot word) of one-word elements; null otherwise.
qel::ScriptDynArrayImpl* WordArray(int32_t argc, const uint32_t* args, int32_t i) {
    const uint32_t slot = qel::ArgWord(argc, args, i);
    if (slot == 0) return nullptr;
    auto* array = dynamic_cast<qel::ScriptDynArrayImpl*>(static_cast<qel::GCObject*>(qel::ArenaPointer(slot)));
    // Elements must be four bytes wide because PushWord hands Push exactly four; an array of
    // another width counts as absent.
    return array != nullptr && array->GetElementSize() == 4 ? array : nullptr;
}

void PushWord(qel::ScriptDynArrayImpl* array, int32_t word) {
    // A null array is skipped, so PlayerUpgrade_GetEntries can still fill one array when the other
    // was refused.
    if (array == nullptr) return;
    uint8_t bytes[4];
    std::memcpy(bytes, &word, 4);
    array->Push(bytes);
}

// ---- invslot ----

void SlotEquals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* other = qel::ArgRef<const NtInvSlot>(argc, args, 0);
    // With either side missing the result is left unwritten.
    if (self == nullptr || other == nullptr) return;
    qel::ResultB(result, ValueOf<NtInvSlot>(self).list == other->list);
}
void SlotIndex(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (self != nullptr) qel::ResultI(result, InvSlot_GetIndex(ValueOf<NtInvSlot>(self)));
}

class NtInvSlot_ScriptType : public qel::NativeValueType<NtInvSlot> {
public:
    explicit NtInvSlot_ScriptType(const qel::NativeTypeRow& row)
        : NativeValueType(row, {{0, SlotEquals}, {1, SlotIndex}}) {}
    // With a given value its byte; without, the default (list 0).
    void ConstructValue(void* address, const void* source) override {
        auto* slot = new (address) NtInvSlot{};
        uint32_t word = 0;
        // Only the low byte is kept: a word of 0x0102 gives list 2.
        if (qel::ImageWords(source, &word, 1)) slot->list = static_cast<uint8_t>(word & 0xFF);
    }
    void CopyValue(void* destination, const void* source) override {
        // The destination's padding keeps what it held, and a null source changes nothing.
        if (source != nullptr) static_cast<NtInvSlot*>(destination)->list = static_cast<const NtInvSlot*>(source)->list;
    }
};

// ---- playerupgrade ----

void UpgradeApply(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (self != nullptr) ValueOf<NtPlayerUpgrade>(self).Apply(qel::ArgI(argc, args, 0));
}
void UpgradeEntries(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (self != nullptr) PlayerUpgrade_GetEntries(ValueOf<NtPlayerUpgrade>(self), WordArray(argc, args, 0), WordArray(argc, args, 1));
}

class NtPlayerUpgrade_ScriptType : public qel::NativeValueType<NtPlayerUpgrade> {
public:
    explicit NtPlayerUpgrade_ScriptType(const qel::NativeTypeRow& row)
        : NativeValueType(row, {{0, qel::ScriptNativeEquals}, {1, UpgradeApply}, {2, UpgradeEntries}}) {}
    void ConstructValue(void* address, const void*) override { new (address) NtPlayerUpgrade{}; }
    void CopyValue(void* destination, const void* source) override { CopyPlain(destination, source); }
};

// ---- playerupgradetype ----

void KindValue(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (self != nullptr) qel::ResultI(result, ValueOf<NtPlayerUpgradeType>(self).kind);
}

class NtPlayerUpgradeType_ScriptType : public qel::NativeValueType<NtPlayerUpgradeType> {
public:
    explicit NtPlayerUpgradeType_ScriptType(const qel::NativeTypeRow& row)
        : NativeValueType(row, {{0, qel::ScriptNativeEquals}, {1, KindValue}}) {}
    void ConstructValue(void* address, const void* source) override {
        auto* value = new (address) NtPlayerUpgradeType{};
        uint32_t word = 0;
        // The whole word is kept as a signed number, so 0xFFFFFFFF becomes -1.
        if (qel::ImageWords(source, &word, 1)) value->kind = static_cast<int32_t>(word);
    }
    void CopyValue(void* destination, const void* source) override { CopyPlain(destination, source); }
};

}  // namespace

int32_t InvSlot_GetIndex(const NtInvSlot& slot) { return slot.list; }

AmmoModifierList NtPlayerUpgrade::Modifiers() const {
    const PlayerUpgradeList* entries = list.Get();
    // No list, no rows and a zero count all give the same empty answer, so callers can loop on the
    // count without checks of their own.
    if (entries == nullptr || entries->rows.IsNull() || entries->count == 0) return {};
    return {entries->rows.Get(), entries->count};
}

void NtPlayerUpgrade::Apply(int32_t player) const {
    const AmmoModifierList modifiers = Modifiers();
    for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
        // With two players, 1 upgrades only the second and 2 matches none, so an index out of
        // range does nothing.
        if (player != -1 && player != i) continue;
        if (Player* p = PlayerManager::GetPlayer(i)) p->m_ammo.ApplyUpgrade(modifiers);
    }
}

void PlayerUpgrade_GetEntries(const NtPlayerUpgrade& upgrade, qel::ScriptDynArrayImpl* keys,
                              qel::ScriptDynArrayImpl* values) {
    // Cleared before the list is read, so an upgrade without entries does not leave old contents
    // behind.
    if (keys != nullptr) keys->Clear();
    if (values != nullptr) values->Clear();
    const AmmoModifierList modifiers = upgrade.Modifiers();
    // Entry i lands at index i of both arrays: rows {2, 50} and {3, 10} give keys 2, 3 and values
    // 50, 10.
    for (uint32_t i = 0; i < modifiers.count; ++i) {
        PushWord(keys, modifiers.rows[i].kind);
        PushWord(values, modifiers.rows[i].value);
    }
}

void PLAYER_RegisterGearClasses() {
    qel::RegisterNativeClassFactory("NtInvSlot", [](const qel::NativeTypeRow& row) -> qel::NativeScriptType* {
        return new NtInvSlot_ScriptType(row);
    });
    qel::RegisterNativeClassFactory("NtPlayerUpgrade", [](const qel::NativeTypeRow& row) -> qel::NativeScriptType* {
        return new NtPlayerUpgrade_ScriptType(row);
    });
    qel::RegisterNativeClassFactory("NtPlayerUpgradeType", [](const qel::NativeTypeRow& row) -> qel::NativeScriptType* {
        return new NtPlayerUpgradeType_ScriptType(row);
    });
}
