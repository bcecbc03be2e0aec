// Calling a UI native type's bound rows as the script machine does: the row
// the last library added for the class, a result slot in the engine arena,
// string arguments as arena copies.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/allocator.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/script_data.h"

namespace native_rows {

inline qel::ImmediateNative Row(const char* className, uint32_t row) {
    qel::ImmediateNative found = nullptr;
    for (qel::NativeRowSource source : qel::AddedNativeRows(className))
        for (const auto& [r, function] : source())
            if (r == row) found = qel::GetNativeFunction(function).immediate;
    return found;
}

// A result slot of `bytes` (zeroed), freed with the object.
class Slot {
public:
    explicit Slot(uint32_t bytes = 16) : m_bytes(bytes) {
        m_data = qel::GetDefaultAllocator()->Alloc(bytes, qel::kMemTagMisc);
        std::memset(m_data, 0, bytes);
    }
    ~Slot() {
        if (m_holdsText) qel::ScriptStringFree(Text());
        qel::GetDefaultAllocator()->Free(m_data);
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    qel::Ref32<void> Ref() const { return qel::Ref32<void>(m_data); }
    // Zeroed arena bytes for a value handed as an argument, and their release.
    static void* Raw(uint32_t bytes) {
        void* p = qel::GetDefaultAllocator()->Alloc(bytes, qel::kMemTagMisc);
        std::memset(p, 0, bytes);
        return p;
    }
    static void Free(void* p) { qel::GetDefaultAllocator()->Free(p); }
    void* Data() const { return m_data; }
    int32_t Int() const {
        int32_t v;
        std::memcpy(&v, m_data, 4);
        return v;
    }
    float Float() const {
        float v;
        std::memcpy(&v, m_data, 4);
        return v;
    }
    bool Bool() const { return *static_cast<const uint8_t*>(m_data) != 0; }
    // A slot read as a text frees the text with it.
    char* Text() {
        m_holdsText = true;
        return static_cast<qel::Ref32<char>*>(m_data)->Get();
    }
    std::string String() { return Text() != nullptr ? Text() : ""; }

private:
    bool m_holdsText = false;
    uint32_t m_bytes;
    void* m_data;
};

inline uint32_t Word(int32_t v) { return static_cast<uint32_t>(v); }
inline uint32_t Word(float v) {
    uint32_t w;
    std::memcpy(&w, &v, 4);
    return w;
}

// An argument text in the arena for the call.
class Text {
public:
    explicit Text(const char* text) : m_text(qel::ScriptStringCopy(text)) {}
    ~Text() { qel::ScriptStringFree(m_text); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    uint32_t Word() const { return qel::ArenaOffsetOf(m_text); }

private:
    char* m_text;
};

// Calls the row with these argument words; false when nothing is bound there.
inline bool Call(const char* className, uint32_t row, std::vector<uint32_t> args, qel::Ref32<void> result = {}) {
    const qel::ImmediateNative f = Row(className, row);
    if (f == nullptr) return false;
    f(nullptr, static_cast<int32_t>(args.size()), args.empty() ? nullptr : args.data(), result);
    return true;
}

}  // namespace native_rows
