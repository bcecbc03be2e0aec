// The member symbols the UI script package reserves for a screen class's
// property members. When a screen object starts, a member carrying one of
// these symbols drives its root widget: the bool members set the root's
// modal, focus-notice and third screen byte once; the int, Vector3 and
// colour members are bound to the root's flags, size, position, pivot and
// three colours. The compiled scripts write a member's symbol in the u16 at
// +4 of its descriptor (tools/datagen writes the demo's with these values);
// 0 names no member.
#pragma once
#include <cstdint>

namespace qel {

inline constexpr uint16_t kUIMemberModal = 0x7E01;
inline constexpr uint16_t kUIMemberFocusNotice = 0x7E02;
inline constexpr uint16_t kUIMemberScreenFlag = 0x7E03;
inline constexpr uint16_t kUIMemberFlags = 0x7E10;
inline constexpr uint16_t kUIMemberSize = 0x7E20;
inline constexpr uint16_t kUIMemberPosition = 0x7E21;
inline constexpr uint16_t kUIMemberPivot = 0x7E22;
inline constexpr uint16_t kUIMemberColour = 0x7E30;
inline constexpr uint16_t kUIMemberSelectedColour = 0x7E31;
inline constexpr uint16_t kUIMemberDisabledColour = 0x7E32;

}  // namespace qel
