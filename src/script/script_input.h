// Scripts and input: the action value ("inputaction", one word: an action
// number) whose natives test a player's action record, the input value
// ("input", one word: a collector handle on its owner) that keeps its owner
// registered with the ScriptInputManager, and the manager, which each frame
// raises game-base event 16 on the registered owners for every newly pressed
// action. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "script/native_script_type.h"

namespace qel {

class NtInputAction_ScriptType : public NativeScriptType {
public:
    NtInputAction_ScriptType(const char* package, const char* name) : NativeScriptType(package, name, 4, 4, false) {}
    const char* GetName() const override { return m_name; }
    // Natives 0 (the same action), then pressed states of a player (0 or 1):
    // 1 tapped, 2 pressed this frame, 3 released this frame, 4 held.
    bool Bind(ScriptType* type) override;
    // Source: the action number (one word); none: 0.
    void ConstructValue(void* address, const void* source) override;
    void CopyValue(void* destination, const void* source) override;
};

class NtInput_ScriptType : public NativeScriptType {
public:
    NtInput_ScriptType(const char* package, const char* name) : NativeScriptType(package, name, 4, 4, true) {}
    const char* GetName() const override { return m_name; }
    // Natives 0 (the same live object) and 1 (an action held by a player).
    bool Bind(ScriptType* type) override;
    void ConstructValue(void* address, const void* source) override;
    // Unregisters the value (ScriptInputManager::Unregister) and drops its handle.
    void DestructValue(void* address) override;
    void CopyValue(void* destination, const void* source) override;
    // Takes the owner; a member (not a function local) of a game-base object
    // that is not registered yet joins the manager's list.
    void StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry* function) override;
};

// Actions 1-146 are raised to scripts; 0 and 147-255 never are.
inline constexpr int32_t kScriptInputFirstAction = 1;
inline constexpr int32_t kScriptInputLastAction = 146;

class ScriptInputManager {
public:
    // Appends the value (an NtInput value's address) unless listed.
    void Register(void* value);
    // Removes the value; logs on "ScriptLog" when it was not listed.
    void Unregister(void* value);
    bool IsRegistered(const void* value) const;
    // For player 0 then 1 while its flag is set: for each action 1..146 whose
    // record went down this frame (0x10), event 16 (the action by address, the
    // player) on the live owner of every registered value, in registration
    // order. Values dropped by a handler meanwhile are skipped.
    void DispatchActions();

    std::vector<void*> values;
    bool dispatch[2] = {true, true};
};

// Made by game initialisation (empty, both flags set), freed at shutdown.
ScriptInputManager* CreateScriptInputManager();
ScriptInputManager* GetScriptInputManager();
void ReleaseScriptInputManager();

}  // namespace qel
