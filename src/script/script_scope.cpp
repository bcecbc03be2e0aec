/*
 * Registers a scope's key in a counted set for the scope's lifetime, and manages the one global
 * scope.
 */
#include "script/script_scope.h"

namespace qel {

namespace {
ScriptScope* s_global = nullptr;
}

ScriptScope::ScriptScope(uint16_t key, uint16_t flags, ScriptScopeSet* set)
    : m_key(key), m_flags(flags), m_set(set ? set : new ScriptScopeSet()) {
    m_set->AddRef();
    m_set->keys.insert(key);
    m_keys.reserve(100);
}

ScriptScope::~ScriptScope() {
    // The key goes first, since Release may destroy the set.
    m_set->keys.erase(m_key);
    m_set->Release();
}

ScriptScope* ScriptScope::GetGlobal() { return s_global; }

void ScriptScope::CreateGlobal() {
    if (s_global) return;
    s_global = new ScriptScope(0, 0);
    s_global->AddRef();
}

void ScriptScope::ReleaseGlobal() {
    ScriptScope* scope = s_global;
    // Cleared before Release, so GetGlobal already answers null while the scope goes.
    s_global = nullptr;
    if (scope) scope->Release();
}

}  // namespace qel
