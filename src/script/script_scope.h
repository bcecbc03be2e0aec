// A script scope: a key (with a second word) registered in a keyed set it
// holds a counted reference to, and its own table of keys. One global scope
// exists while the script manager does. Main thread only.
#pragma once
#include <cstdint>
#include <unordered_set>

#include "core/containers/rc_object.h"

namespace qel {

// A counted set of 16-bit keys that scopes register in.
class ScriptScopeSet : public RCObject {
public:
    std::unordered_set<uint16_t> keys;
};

class ScriptScope : public RCObject {
public:
    // Registers `key` in `set` (a new set when null) and holds the set.
    ScriptScope(uint16_t key, uint16_t flags, ScriptScopeSet* set = nullptr);
    // Takes its own key out of the set before letting go of it.
    ~ScriptScope() override;
    ScriptScope(const ScriptScope&) = delete;
    ScriptScope& operator=(const ScriptScope&) = delete;

    uint16_t GetKey() const { return m_key; }
    uint16_t GetFlags() const { return m_flags; }
    ScriptScopeSet* GetSet() const { return m_set; }
    std::unordered_set<uint16_t>& Keys() { return m_keys; }

    // The global scope, made with the script manager; null outside its life.
    static ScriptScope* GetGlobal();
    static void CreateGlobal();
    static void ReleaseGlobal();

private:
    uint16_t m_key;
    uint16_t m_flags;
    ScriptScopeSet* m_set;
    std::unordered_set<uint16_t> m_keys;
};

}  // namespace qel
