// Decoding a native's argument words and writing its result slot. Arguments
// are 32-bit words in the order the script lists them: ints and floats inline,
// a bool in the low byte, a string or a value larger than a word (vector,
// rotation, channel) as the Ref32 address of the caller's value (0 = absent).
#pragma once
#include <cstdint>
#include <cstring>

#include "core/memory/arena.h"
#include "core/memory/ref32.h"
#include "script/native_script_type.h"
#include "script/script_data.h"
#include "script/script_type.h"

namespace qel {

inline uint32_t ArgWord(int32_t argc, const uint32_t* args, int32_t i) {
    return args && i < argc ? args[i] : 0;
}
inline int32_t ArgI(int32_t argc, const uint32_t* args, int32_t i) {
    return static_cast<int32_t>(ArgWord(argc, args, i));
}
inline float ArgF(int32_t argc, const uint32_t* args, int32_t i) {
    const uint32_t w = ArgWord(argc, args, i);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}
inline bool ArgB(int32_t argc, const uint32_t* args, int32_t i) { return (ArgWord(argc, args, i) & 0xFF) != 0; }
inline const char* ArgStr(int32_t argc, const uint32_t* args, int32_t i) {
    return static_cast<const char*>(ArenaPointer(ArgWord(argc, args, i)));
}
template <class T>
T* ArgRef(int32_t argc, const uint32_t* args, int32_t i) {
    return static_cast<T*>(ArenaPointer(ArgWord(argc, args, i)));
}

// `count` compiled words (a native value's initial data), when they lie
// whole in a loaded script image; false, with nothing copied, otherwise.
inline bool ImageWords(const void* source, uint32_t* out, uint32_t count) {
    if (source == nullptr || !ScriptType::LiveImageHolds(source, 4 * count)) return false;
    std::memcpy(out, source, 4 * count);
    return true;
}

inline void ResultI(Ref32<void> result, int32_t v) {
    if (!result.IsNull()) std::memcpy(result.Get(), &v, 4);
}
inline void ResultF(Ref32<void> result, float v) {
    if (!result.IsNull()) std::memcpy(result.Get(), &v, 4);
}
inline void ResultB(Ref32<void> result, bool v) {
    if (!result.IsNull()) *static_cast<uint8_t*>(result.Get()) = v ? 1 : 0;
}
// A returned string replaces the slot's string with a new copy.
inline void ResultStr(Ref32<void> result, const char* text) {
    if (result.IsNull()) return;
    auto* slot = static_cast<Ref32<char>*>(result.Get());
    char* copy = ScriptStringCopy(text);
    ScriptStringFree(slot->Get());
    *slot = copy;
}
// A text handed to a script event: an arena copy that lives for the call.
class EventText {
public:
    explicit EventText(const char* text) : m_text(ScriptStringCopy(text ? text : "")) {}
    ~EventText() { ScriptStringFree(m_text); }
    EventText(const EventText&) = delete;
    EventText& operator=(const EventText&) = delete;
    uint32_t Word() const { return ArenaOffsetOf(m_text); }

private:
    char* m_text;
};

// A game thing answered in the form the caller asks for: through the
// converter its call names (a native function's registry index, called with
// the thing's word as its one argument and the result slot), else the word
// itself.
inline void ResultConverted(Ref32<void> result, uint32_t converter, uint32_t word) {
    const NativeFunction f = GetNativeFunction(converter);
    if (f.immediate != nullptr) {
        f.immediate(nullptr, 1, &word, result);
        return;
    }
    ResultI(result, static_cast<int32_t>(word));
}

inline void ResultWords(Ref32<void> result, const void* value, uint32_t bytes) {
    if (!result.IsNull()) std::memcpy(result.Get(), value, bytes);
}

}  // namespace qel
