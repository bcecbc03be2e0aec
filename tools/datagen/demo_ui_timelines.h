// The timeline, signal and string-factory value types of the UI package
// that the demo HUD holds ("uifloattimeline", "uisignal", "uistringfactory"
// of "game/script/ui/ui"), and the HUD's members that use them: a float
// timeline (keys 0 s -> 0 and 0.5 s -> 1, linear, held at its end) whose
// binding path names a float property member (0.25 at first), a signal and
// a string factory. The HUD's hint event starts the timeline and prints
// "demo: factory <text>" after appending 1.25 with two decimals and -7; its
// float-timeline-finished event prints "demo: timeline done <property>"
// once the frame that ended the timeline has set the property.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "datagen/script_writer.h"

namespace datagen {

constexpr uint32_t kDemoUiFloatTimelineId = 12000;
constexpr uint32_t kDemoUiSignalId = 12001;
constexpr uint32_t kDemoUiStringFactoryId = 12002;
// The member symbol of the HUD's float property, which the timeline's
// binding path names.
constexpr uint16_t kDemoHudFloatSymbol = 0x6E40;

// The value types, with the rows the demo's scripts call.
std::vector<ScriptTypeBuilder> DemoTimelineValueTypes();

struct DemoHudTimelineCode {
    std::string opened;     // starts the timeline, prints the factory's text (no ret)
    std::string finished;   // the float-timeline-finished event's code (no ret; it yields first)
};

// Adds the HUD's timeline, property, signal and factory members and their
// texts from data offset `at` on (`*end` takes the first offset after them);
// the float property's type is `floatPropertyId`. The code uses the event
// function's float local at 12 and string local at 20 (after the hint
// event's four parameters).
DemoHudTimelineCode DemoHudTimelineMembers(ScriptTypeBuilder& hud, uint16_t at, uint32_t floatPropertyId,
                                           const std::string& coreN, uint16_t* end);

}  // namespace datagen
