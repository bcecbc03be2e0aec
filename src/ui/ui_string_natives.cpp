// NtUIStringFactory builds a text piece by piece in a 512-byte buffer of its
// own (at most 511 bytes of text and its terminator; a piece that would run
// past is cut at the buffer, never inside a UTF-8 character). NtGameValueID
// and NtUIGnrcEventID are one-word identifiers compared with each other or
// with integers.
#include <cstdio>
#include <cstring>

#include "core/memory/arena.h"
#include "script/script_data.h"
#include "script/script_values.h"
#include "ui/screens/script_screen.h"
#include "ui/screens/ui_property_natives.h"
#include "ui/ui_native_types.h"
#include "ui/widgets/ui_heap.h"
#include "ui/widgets/ui_property.h"

namespace qel {

// `self` is the address of the value itself, here a single word, so its first four bytes are the
// answer. Without a value `result` is left unwritten.
void UiFirstWordToInt(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (self == nullptr) return;
    int32_t own = 0;
    std::memcpy(&own, static_cast<const void*>(self), 4);
    ResultI(result, own);
}

uint32_t UiFirstWordToIntNative() {
    // Registered on the first call only; later calls give the same index.
    static const uint32_t index = RegisterNativeFunction(&UiFirstWordToInt);
    return index;
}

namespace {

using Rows = std::vector<std::pair<uint32_t, uint32_t>>;

constexpr uint32_t kBufferBytes = 512;
// AppendFloat's own text: 27 characters and the terminator.
constexpr size_t kNumberBytes = 28;
// Digits past the cut never show; a larger precision only costs time.
constexpr int32_t kMostPrecision = 40;

// The factory's buffer, made (empty, owned) when the value holds none.
char* Buffer(ScriptObject* self) {
    // The script value's own storage is an NtUIHandle. Since the buffer is made on first use, even
    // ClearText or GetString on a fresh value allocates it.
    auto* h = reinterpret_cast<NtUIHandle*>(self);
    if (h == nullptr) return nullptr;
    if (h->object.IsNull()) {
        auto* text = static_cast<char*>(UIHeap_Alloc(kBufferBytes));
        text[0] = '\0';
        h->object = Ref32<void>(text);
        // Marks the buffer as this value's own, which is what lets DestructValue free it.
        h->external = 0;
    }
    return static_cast<char*>(h->object.Get());
}

// Appends what fits of `piece`, backing off to a character boundary.
void Append(char* buffer, const char* piece) {
    if (piece == nullptr) return;
    const size_t used = std::strlen(buffer);
    size_t n = std::strlen(piece);
    if (used + n > kBufferBytes - 1) {
        // With 508 bytes used, a piece of "ab" and a three-byte character makes 513, over the 511
        // allowed, so n becomes 3. piece[3] is then a continuation byte and n steps back to 2,
        // where the character starts: "ab" is kept and the character dropped whole. A full buffer
        // gives n = 0 and stays as it is.
        n = kBufferBytes - 1 - used;
        // A continuation byte at the cut belongs to a character cut in two.
        while (n > 0 && (static_cast<unsigned char>(piece[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(buffer + used, piece, n);
    buffer[used + n] = '\0';
}

const NtUIHandle* ArgHandle(int32_t argc, const uint32_t* args) { return ArgRef<NtUIHandle>(argc, args, 0); }

void ClearText(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    // Only the terminator moves to the front; the buffer is kept for the next pieces.
    if (char* b = Buffer(self)) b[0] = '\0';
}
void AppendString(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    char* b = Buffer(self);
    const char* text = ArgStr(argc, args, 0);
    // Both checks come before the copy, so nothing can return between making it and freeing it.
    if (b == nullptr || text == nullptr) return;
    char* copy = ScriptStringCopy(text);
    Append(b, copy);
    ScriptStringFree(copy);
}
void AppendStringProperty(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    char* b = Buffer(self);
    // The static_cast is unchecked: the kind asked for must match the class cast to, here and in
    // the two other property natives.
    const auto* p = static_cast<const UIPropertyString*>(UIProperty_Get(ArgHandle(argc, args), UIPropertyValueKind::String));
    if (b != nullptr && p != nullptr) Append(b, p->Value());
}
void AppendLocalStr(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    char* b = Buffer(self);
    const auto* p =
        static_cast<const UIPropertyLocalStr*>(UIProperty_Get(ArgHandle(argc, args), UIPropertyValueKind::LocalStr));
    // A null text needs no check here, because Append ignores it.
    if (b != nullptr && p != nullptr) Append(b, p->GetText());
}
void AppendInt(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    char* b = Buffer(self);
    if (b == nullptr || argc < 1) return;
    // The longest value, -2147483648, takes 11 characters and the terminator.
    char number[16];
    std::snprintf(number, sizeof number, "%d", ArgI(argc, args, 0));
    Append(b, number);
}
void AppendFloat(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    char* b = Buffer(self);
    if (b == nullptr || argc < 2) return;
    // Only the upper side is limited. printf treats a negative precision as if none were given, so
    // -1 shows six decimals.
    int32_t precision = ArgI(argc, args, 1);
    if (precision > kMostPrecision) precision = kMostPrecision;
    // 1.5 with precision 2 gives "1.50". 1.0 with precision 40 would take 42 characters, of which
    // snprintf keeps the first 27 and adds the terminator.
    char number[kNumberBytes];
    // A huge number or precision is cut at the text's end.
    std::snprintf(number, sizeof number, "%.*f", static_cast<int>(precision), static_cast<double>(ArgF(argc, args, 0)));
    Append(b, number);
}
void GetString(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    // A factory that has no text yet answers an empty string.
    if (const char* b = Buffer(self)) ResultStr(result, b);
}
void ApplyToProperty(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const char* b = Buffer(self);
    auto* p = static_cast<UIPropertyString*>(UIProperty_Get(ArgHandle(argc, args), UIPropertyValueKind::String));
    if (b == nullptr || p == nullptr) return;
    char* copy = ScriptStringCopy(b);
    // The copy is freed right after this call, so the property has to keep the characters, not the
    // pointer.
    p->Set(static_cast<const char*>(copy));
    ScriptStringFree(copy);
}

// The script type whose value is just a handle: a buffer reference and the mark that tells owner
// from borrower. The construct, destruct and copy operations below keep one rule, that only a
// value with `external` 0 frees its buffer.
class NtUIStringFactoryScriptType : public NativeScriptType {
public:
    explicit NtUIStringFactoryScriptType(const NativeTypeRow& row)
        : NativeScriptType(row.package, row.name, sizeof(NtUIHandle), 4, row.startFlag != 0) {}
    const char* GetName() const override { return m_name; }
    bool Bind(ScriptType* type) override {
        NativeScriptType::Bind(type);
        BindNativeRows(this, Natives());
        return true;
    }
    // Whatever the address held before is overwritten without being freed, so this is for raw
    // storage only.
    void ConstructValue(void* address, const void*) override {
        auto* h = static_cast<NtUIHandle*>(address);
        *h = NtUIHandle{};
        h->external = 0;
    }
    void DestructValue(void* address) override {
        auto* h = static_cast<NtUIHandle*>(address);
        // A borrowed buffer is left to its owner. Clearing the reference afterwards means a second
        // destruct finds nothing to free.
        if (!h->object.IsNull() && h->external == 0) UIHeap_Free(h->object.Get());
        h->object = nullptr;
    }
    void CopyValue(void* destination, const void* source) override {
        auto* to = static_cast<NtUIHandle*>(destination);
        const auto* from = static_cast<const NtUIHandle*>(source);
        // Copying a value onto itself must stop here; going on would mark an owner as borrower,
        // and its buffer would never be freed.
        if (from == nullptr || to == from) return;
        // The target's old buffer goes first, unless both values already refer to the same one,
        // which `from` still needs.
        if (to->object.Offset() != from->object.Offset()) DestructValue(to);
        to->object = from->object;
        // The copy borrows: it sees the same characters as the source and must not be used after
        // the owner has freed them.
        to->external = 1;
    }
    void StartMember(void*, ScriptObject*, ScriptFunctionEntry*) override {}

    static const Rows& Natives() {
        // The position in the array is the native's row number, ClearText 0 to ApplyToProperty 7,
        // so entries must not be reordered.
        static const ImmediateNative natives[] = {ClearText, AppendString, AppendStringProperty, AppendLocalStr,
                                                  AppendInt, AppendFloat, GetString, ApplyToProperty};
        static const Rows rows = UiRowsOf(natives);
        return rows;
    }
};

// Identifiers: 0 the same identifier (no answer without one), 1 equal to an
// integer, 2 (event ids only) the integer.
void IsSameId(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* other = ArgRef<int32_t>(argc, args, 0);
    if (self == nullptr || other == nullptr) return;
    int32_t own = 0;
    std::memcpy(&own, static_cast<const void*>(self), 4);
    ResultB(result, own == *other);
}
void EqualsInt(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // Without an argument `result` is left alone, not set to false.
    if (self == nullptr || argc < 1) return;
    int32_t own = 0;
    std::memcpy(&own, static_cast<const void*>(self), 4);
    ResultB(result, own == ArgI(argc, args, 0));
}

const NativeRowList& GameValueIdRows() {
    static const ImmediateNative natives[] = {IsSameId, EqualsInt};
    static const NativeRowList rows = UiRowsOf(natives);
    return rows;
}
const NativeRowList& EventIdRows() {
    // Built by a lambda so that the third native can be added before the list becomes const; its
    // row number 2 follows on from rows 0 and 1 of the array.
    static const NativeRowList rows = [] {
        static const ImmediateNative natives[] = {IsSameId, EqualsInt};
        NativeRowList r = UiRowsOf(natives);
        r.emplace_back(2, UiFirstWordToIntNative());
        return r;
    }();
    return rows;
}

NativeScriptType* MakeStringFactory(const NativeTypeRow& row) { return new NtUIStringFactoryScriptType(row); }

}  // namespace

const NativeRowList& UIStringFactoryNatives() { return NtUIStringFactoryScriptType::Natives(); }

}  // namespace qel

void UI_RegisterStringFactoryClasses() {
    // Only the string factory needs a type of its own, because of its buffer; the two identifiers
    // share the word value class and differ in their rows.
    qel::RegisterNativeClassFactory("NtUIStringFactory", &qel::MakeStringFactory);
    qel::UI_RegisterWordValueClass("NtGameValueID", &qel::GameValueIdRows);
    qel::UI_RegisterWordValueClass("NtUIGnrcEventID", &qel::EventIdRows);
}
