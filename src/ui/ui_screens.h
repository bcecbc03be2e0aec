// The script side of three front-end screens of "game/script/ui/ui", classes
// of the screen base NsUIScreen (script/ui_screen.h): the online screen
// ("onlinescreen", events 0-11 raised by the online menu states), the profile
// screen ("profilescreen", events 0-2, which nothing raises) and the community
// info screen ("communityinfoscreen", natives 0-4 that do nothing). Each
// object gets a core-base proxy. Main thread only.
#pragma once
#include <cstdint>

#include "script/core_base.h"
#include "script/ui_screen.h"

namespace qel {

class NsOnlineScreen : public NsUIScreen {
public:
    using NsUIScreen::NsUIScreen;
};

class NsProfileScreen : public NsUIScreen {
public:
    using NsUIScreen::NsUIScreen;
};

class NsCommunityInfoScreen : public NsUIScreen {
public:
    using NsUIScreen::NsUIScreen;
};

class NsOnlineScreenType : public NsUIScreenType {
public:
    using NsUIScreenType::NsUIScreenType;
    // Caches events 0-11.
    bool Bind(ScriptType* type) override;
    static const ScriptEventCache& Events();

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new NsOnlineScreen(type); }
};

class NsProfileScreenType : public NsUIScreenType {
public:
    using NsUIScreenType::NsUIScreenType;
    // Caches events 0-2.
    bool Bind(ScriptType* type) override;
    static const ScriptEventCache& Events();

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new NsProfileScreen(type); }
};

class NsCommunityInfoScreenType : public NsUIScreenType {
public:
    using NsUIScreenType::NsUIScreenType;
    // Natives 0 and 4 answer false, 1 and 3 do nothing, 2 takes a word and
    // does nothing.
    bool Bind(ScriptType* type) override;

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new NsCommunityInfoScreen(type); }
};

// The online menu states' way to the online screen's events; installed when
// the script manager is made.
void RaiseOnlineScreenEvent(void* screen, int32_t event, int32_t argc, const uint32_t* args);

}  // namespace qel

// Adds the three screen classes to the native class registry; call before the
// script manager is made.
void UI_RegisterScriptScreenClasses();
