// Where the compiled UI scripts keep what the timeline, style and animation
// values are built from, shared by the readers and the data writers. All
// words little-endian; pointers are 32-bit arena words; flags are bytes 0
// or 1.
#pragma once
#include <cstdint>

namespace qel::timeline_layout {

// One record's field offsets; -1 where the record has no such field.
struct Record {
    uint32_t bytes;       // the fixed part
    int32_t mode;         // u32 (none: always steps)
    int32_t loop;         // u8
    int32_t hold;         // u8
    int32_t additive;     // u8
    int32_t pathCount;    // u32 binding-path count, the pointer to the first path in the next word
    int32_t keyCount;     // u32
    int32_t keys;         // u32 pointer to the keys
    int32_t inlineKeys;   // the keys follow the fixed part here instead
};

// Timelines: int; float, Vector2, Vector3 and colour; texture.
inline constexpr Record kIntTimeline{24, 0, 4, 5, -1, 8, 16, 20, -1};
inline constexpr Record kFloatTimeline{24, 0, 4, 5, 6, 8, 16, 20, -1};
inline constexpr Record kTextureTimeline{20, -1, 0, 1, -1, 4, 12, 16, -1};
// Styles: colour; Vector2 and Vector3 (keys inline); texture.
inline constexpr Record kColourStyle{16, 0, 4, 5, 6, -1, 8, 12, -1};
inline constexpr Record kVectorStyle{12, 0, 4, 5, 6, -1, 8, -1, 12};
inline constexpr Record kTextureStyle{12, -1, 0, 1, -1, -1, 4, 8, -1};

// Keys: {f32 time, value}: int and texture s32, float f32, Vector2 two
// floats, Vector3 three, colour one u32 0xAARRGGBB.
inline constexpr uint32_t kScalarKeyBytes = 8;
inline constexpr uint32_t kVector2KeyBytes = 12;
inline constexpr uint32_t kVector3KeyBytes = 16;

// A binding path: {u32 symbol count; u32 pointer (unused: the symbols
// follow); u16 member symbols[count]}, (2 x count + 11) rounded down to 4
// bytes; the paths of a list are packed one after another.
inline constexpr uint32_t kPathHeaderBytes = 8;
inline constexpr uint32_t PathBytes(uint32_t symbols) { return (2 * symbols + 11) & ~3u; }

// An animation: u32 notify-on-finish, then {u32 count, u32 pointer} lists of
// float, int, Vector3 and colour timeline records (24 bytes each) and
// texture timeline records (20 bytes each).
inline constexpr uint32_t kAnimationBytes = 44;
inline constexpr uint32_t kAnimationLists = 5;

// A widget's animation-block entry (16 bytes): {u32 symbol count, u32
// pointer to the symbols} of the member path to a timeline value of the
// owner, then {u32 path count, u32 pointer} to binding paths (as above) of
// the properties the timeline drives. The four lists of a block hold float,
// int, Vector3 and colour timelines, in that order.
inline constexpr uint32_t kWidgetEntryBytes = 16;

}  // namespace qel::timeline_layout
