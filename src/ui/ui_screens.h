// The screen classes of "game/script/ui/ui" beside the screen base NsUIScreen
// (ui/screens/script_screen.h): the HUD base ("hudbase", its first five script
// functions cached as the HUD's events), the online screen ("onlinescreen",
// events 0-11 raised by the online menu states, and twelve operations of the
// session's notices), the profile screen ("profilescreen", events 0-2) and
// the community info screen ("communityinfoscreen", natives 0-4 that do
// nothing). Each object gets a core-base proxy and a root widget. Main thread
// only.
#pragma once
#include <cstdint>

#include "script/core_base.h"
#include "ui/screens/script_screen.h"

namespace qel {

class NsHUDBase : public NsUIScreen {
public:
    using NsUIScreen::NsUIScreen;
};

class NsOnlineScreen : public NsUIScreen {
public:
    using NsUIScreen::NsUIScreen;
    // The session's notices (the online menu states raise the events).
    virtual void OnLobbyJoined() {}
    virtual void OnSessionLeft() {}
    virtual void OnLobbyMembersChanged() {}
    virtual void OnMemberLeft() {}
    virtual void OnLobbyCreated(int32_t) {}
    virtual void OnLobbyListReceived(int32_t) {}
    virtual void OnJoinFailed(int32_t) {}
    virtual void OnLobbyDataUpdated() {}
    virtual void OnOnlineFlag() {}
    virtual void OnWaitForPlayersRemoved() {}
    virtual void OnPartnerCharacterChanged() {}
    virtual void OnPartnerLevelChanged() {}
};

class NsProfileScreen : public NsUIScreen {
public:
    using NsUIScreen::NsUIScreen;
};

class NsCommunityInfoScreen : public NsUIScreen {
public:
    using NsUIScreen::NsUIScreen;
};

// The subclasses' types cache their own events and leave the screen base's
// natives and events to the base class's type.
class NsHUDBaseType : public NsUIScreen_ScriptType {
public:
    using NsUIScreen_ScriptType::NsUIScreen_ScriptType;
    // Caches events 0-4.
    bool Bind(ScriptType* type) override;
    static const ScriptEventCache& Events();

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new NsHUDBase(type); }
};

using NsHUDBase_ScriptType = NsHUDBaseType;

class NsOnlineScreenType : public NsUIScreen_ScriptType {
public:
    using NsUIScreen_ScriptType::NsUIScreen_ScriptType;
    // Caches events 0-11.
    bool Bind(ScriptType* type) override;
    static const ScriptEventCache& Events();

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new NsOnlineScreen(type); }
};

class NsProfileScreenType : public NsUIScreen_ScriptType {
public:
    using NsUIScreen_ScriptType::NsUIScreen_ScriptType;
    // Caches events 0-2.
    bool Bind(ScriptType* type) override;
    static const ScriptEventCache& Events();

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new NsProfileScreen(type); }
};

class NsCommunityInfoScreenType : public NsUIScreen_ScriptType {
public:
    using NsUIScreen_ScriptType::NsUIScreen_ScriptType;
    // Natives 0 and 4 answer false, 1 and 3 do nothing, 2 takes a word and
    // does nothing.
    bool Bind(ScriptType* type) override;

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new NsCommunityInfoScreen(type); }
};

// The online menu states' way to the online screen's events; installed when
// the online screen class binds.
void RaiseOnlineScreenEvent(void* screen, int32_t event, int32_t argc, const uint32_t* args);

}  // namespace qel

// Adds the screen classes (the base and the four above) to the native class
// registry and lets the script system reach the screens (core natives 31-33,
// the HUD's events); call before the script manager is made.
void UI_RegisterScriptScreenClasses();
