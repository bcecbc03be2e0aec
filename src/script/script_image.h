// The compiled script type image: the payload of a script section (section type
// 8) as the resource loader leaves it once its fix-ups are applied. Shared by
// the engine's loader and interpreter and by tools/datagen's writers; this is
// the one place the layout is defined.
//
// The image is little-endian and keeps its 32-bit layout on 64-bit builds:
// - Every pointer slot is a Ref32: a 32-bit offset from the engine arena base,
//   written by the resource file's fix-ups (table 0 for places inside the same
//   image, table 4 with section type 8 for references to another script type,
//   which land on that type's qel::ScriptType). In the file the slot holds the
//   fix-up's target (an in-image byte offset or a resource id).
// - Counted arrays carry their element count in the 32-bit word just before the
//   element a pointer designates.
// - Native function words (function entry +20) are u32 indices into the native
//   function registry (0 = unbound).
// - Native type words (operands of codes 52 and 59, native-member rows at +48
//   and native-local rows at function entry +16) hold a type reference in the
//   file; the link step replaces it by the u32 id of that type's native type.
// - The operand of code 101 is a function entry, or, with bit 0 set,
//   {bit 0, byte 1 container kind (7 or 8), high 16 bits method index}, which the
//   link step replaces by the index of that built-in method row.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"

namespace qel {

class ScriptType;

constexpr uint32_t kScriptImageVersion = 4;
constexpr uint32_t kScriptImageMinSize = 80;
// Event rows of the "instance" base type that the instance model raises, both
// without arguments: taken out of play, and being torn down.
constexpr uint32_t kInstanceEventDestroyed = 31;
constexpr uint32_t kInstanceEventRemoved = 45;
// The instance's cue function: a script cue of its intro's cue table, with the
// cue's argument and the cue record in milliseconds.
constexpr uint32_t kInstanceEventCue = 77;
// Raised on a held object when the player holding it lets go; its argument is
// the player's script object.
constexpr uint32_t kInstanceEventReleased = 74;
// Section type of compiled script types in resource files.
constexpr uint8_t kScriptSectionType = 8;

// Image flags (offset 4).
constexpr uint8_t kScriptTypeFlagValueType = 0x04;
// Link state (offset 6): 3 once linked; bit 0 = usable.
constexpr uint16_t kScriptLinkStateLinked = 3;
constexpr uint16_t kScriptLinkStateUsable = 1;

// Value kinds (low 4 bits of a kind word).
enum ScriptValueKind : uint32_t {
    kKindNone = 0,
    kKindBool = 1,
    kKindInt = 2,
    kKindFloat = 3,
    kKindString = 4,
    kKindByte5 = 5,
    kKindFixedArray = 6,
    kKindDynArray = 7,
    kKindMap = 8,
    kKindByte9 = 9,
    kKindNativeValue = 10,
    kKindObject = 11,
    kKindStruct = 12,
    kKindDtpRef = 13,
    kKindWord14 = 14,
    kKindByte15 = 15,
};
constexpr uint32_t kKindMask = 0x0F;
// Kinds that travel as one word and own nothing.
inline bool PlainWordKind(uint32_t kindWord) {
    switch (kindWord & kKindMask) {
        case kKindBool: case kKindByte5: case kKindByte9: case kKindByte15:
        case kKindInt: case kKindFloat: case kKindWord14:
            return true;
        default:
            return false;
    }
}
// The target pointer leads to an owned holder whose first word leads to the type.
constexpr uint32_t kKindHolderBit = 0x80;
constexpr uint32_t kKindPlainBits = 0x30;
// Fixed-array element count (bits 8-15).
inline uint32_t KindArrayCount(uint32_t kindWord) { return (kindWord >> 8) & 0xFF; }

// Structure descriptor flags.
constexpr uint8_t kStructHasReferences = 0x01;
constexpr uint8_t kStructNeedsRelease = 0x02;

// Function entry flags (+4) and function kinds (info +5).
constexpr uint8_t kFunctionNative = 0x01;
constexpr uint8_t kFunctionImmediate = 0;
constexpr uint8_t kFunctionLatent = 1;
constexpr uint8_t kFunctionLatentTop = 2;

struct ScriptTypeSpec {
    uint32_t kindWord;
    uint16_t id;  // a member descriptor's: the member's symbol (0 = none)
    uint16_t pad;
    // Element spec (kinds 6, 7, 8), script type (10, 11; through a holder with
    // kKindHolderBit) or ScriptStructDesc (12).
    Ref32<void> target;
};
static_assert(sizeof(ScriptTypeSpec) == 12 && offsetof(ScriptTypeSpec, target) == 8);

struct ScriptMemberDesc {
    ScriptTypeSpec type;
    uint16_t offset;
    uint16_t unused14;
    uint32_t initial;  // initial value word (meaning by kind)
};
static_assert(sizeof(ScriptMemberDesc) == 20 && offsetof(ScriptMemberDesc, offset) == 12 &&
              offsetof(ScriptMemberDesc, initial) == 16);

struct ScriptStructDesc {
    uint32_t unused0;
    uint8_t flags;
    uint8_t pad5;
    uint16_t size;
    uint32_t unused8;
    Ref32<ScriptMemberDesc> members;  // counted
};
static_assert(sizeof(ScriptStructDesc) == 16 && offsetof(ScriptStructDesc, flags) == 4 &&
              offsetof(ScriptStructDesc, size) == 6 && offsetof(ScriptStructDesc, members) == 12);

struct ScriptFunctionInfo {
    uint8_t unused0[5];
    uint8_t kind;
    uint16_t slot;
    uint16_t functionId;
    uint16_t dumpNumber;
    Ref32<ScriptMemberDesc> params;  // counted
    ScriptTypeSpec returnType;
};
static_assert(sizeof(ScriptFunctionInfo) == 28 && offsetof(ScriptFunctionInfo, kind) == 5 &&
              offsetof(ScriptFunctionInfo, slot) == 6 && offsetof(ScriptFunctionInfo, functionId) == 8 &&
              offsetof(ScriptFunctionInfo, params) == 12 && offsetof(ScriptFunctionInfo, returnType) == 16);

// A row {native type word, u32 offset}: native members (image +48) and native
// locals (function entry +16).
struct ScriptNativeRow {
    uint32_t typeWord;
    uint32_t offset;
};
static_assert(sizeof(ScriptNativeRow) == 8);

struct ScriptFunctionEntry {
    Ref32<ScriptFunctionInfo> info;
    uint8_t flags;
    uint8_t unused5;
    uint16_t frameSize;
    // 0 in stored images; set when the image is loaded and checked (the
    // kCode bits below).
    uint16_t checked;
    uint16_t stackDepth;  // operand stack depth in 32-bit words
    Ref32<ScriptMemberDesc> locals;       // counted
    Ref32<ScriptNativeRow> nativeLocals;  // counted
    uint32_t nativeFunction;              // native function registry index, 0 = unbound
    Ref32<uint32_t> code;                 // counted instruction words
};
// No path of the code takes the operand stack out of its depth or runs past
// the last instruction.
constexpr uint16_t kCodeChecked = 0x01;
// An immediate script function of at most kCodePlainArgs parameters, all of
// word kinds, with no locals and no native locals: its frame constructs and
// releases nothing.
constexpr uint16_t kCodePlainCall = 0x02;
constexpr uint16_t kCodeReturns = 0x04;  // with kCodePlainCall: it has a result
// With kCodePlainCall: every parameter is a full word, laid out in order right
// after the result slot (or from offset 0 without one), so the frame begins
// with the words the call takes off the operand stack, in stack order.
constexpr uint16_t kCodeWordFrame = 0x08;
// With kCodeWordFrame, in checked code: the frame holds no more than those
// words, so a call from checked code leaves them where they lie and runs the
// function on them as its frame (the caller's stack above its top is free
// until the call returns).
constexpr uint16_t kCodeStackFrame = 0x10;
// With kCodePlainCall, bits 8-15: the words a call takes off the operand stack
// (the arguments, and the result address below them).
constexpr uint32_t kCodeTakenShift = 8;
constexpr uint32_t kCodePlainArgs = 16;
static_assert(sizeof(ScriptFunctionEntry) == 28 && offsetof(ScriptFunctionEntry, frameSize) == 6 &&
              offsetof(ScriptFunctionEntry, stackDepth) == 10 && offsetof(ScriptFunctionEntry, locals) == 12 &&
              offsetof(ScriptFunctionEntry, nativeLocals) == 16 &&
              offsetof(ScriptFunctionEntry, nativeFunction) == 20 && offsetof(ScriptFunctionEntry, code) == 24);

struct ScriptStateEntry {
    uint16_t unused0;
    uint16_t id;  // names the state in diagnostics
};
static_assert(sizeof(ScriptStateEntry) == 4);

struct ScriptBindingRecord {
    uint32_t word;
    Ref32<uint32_t> array;  // counted
};
static_assert(sizeof(ScriptBindingRecord) == 8);

// A function slot's block: n entries, one per state from state 0.
struct ScriptSlotBlock {
    uint16_t count;
    uint16_t pad;
    // followed by `count` Ref32<ScriptFunctionEntry>
    Ref32<ScriptFunctionEntry>* Entries() { return reinterpret_cast<Ref32<ScriptFunctionEntry>*>(this + 1); }
};
static_assert(sizeof(ScriptSlotBlock) == 4);

struct ScriptPackageDesc {
    Ref32<const char> path;
};

struct ScriptTypeImage {
    uint32_t version;
    uint8_t typeFlags;
    uint8_t unused5;
    uint16_t linkState;
    uint16_t scriptId;
    uint16_t instantiatedId;
    Ref32<const char> name;
    Ref32<ScriptPackageDesc> package;
    Ref32<ScriptType> owner;  // written at load
    Ref32<ScriptType> baseType;
    uint32_t dataSize;
    Ref32<ScriptStateEntry> states;               // counted
    Ref32<ScriptBindingRecord> bindingRecords;    // counted
    Ref32<ScriptStructDesc> structs;              // counted
    Ref32<ScriptMemberDesc> members;              // counted
    Ref32<ScriptNativeRow> nativeMembers;         // counted
    Ref32<ScriptFunctionInfo> events;             // counted
    Ref32<ScriptFunctionEntry> functions;         // counted
    uint16_t slotCount;
    uint8_t entryStateCount;
    uint8_t flags63;
    Ref32<Ref32<ScriptFunctionEntry>> stateEntries;  // entryStateCount slots
    Ref32<Ref32<ScriptSlotBlock>> slots;             // slotCount slots
    Ref32<Ref32<ScriptType>> dependencies;           // counted
    uint16_t linkOrder;
    uint16_t packageId;
};
static_assert(sizeof(ScriptTypeImage) == kScriptImageMinSize);
static_assert(offsetof(ScriptTypeImage, linkState) == 6 && offsetof(ScriptTypeImage, scriptId) == 8 &&
              offsetof(ScriptTypeImage, instantiatedId) == 10 && offsetof(ScriptTypeImage, name) == 12 &&
              offsetof(ScriptTypeImage, package) == 16 && offsetof(ScriptTypeImage, owner) == 20 &&
              offsetof(ScriptTypeImage, baseType) == 24 && offsetof(ScriptTypeImage, dataSize) == 28 &&
              offsetof(ScriptTypeImage, states) == 32 && offsetof(ScriptTypeImage, bindingRecords) == 36 &&
              offsetof(ScriptTypeImage, structs) == 40 && offsetof(ScriptTypeImage, members) == 44 &&
              offsetof(ScriptTypeImage, nativeMembers) == 48 && offsetof(ScriptTypeImage, events) == 52 &&
              offsetof(ScriptTypeImage, functions) == 56 && offsetof(ScriptTypeImage, slotCount) == 60 &&
              offsetof(ScriptTypeImage, entryStateCount) == 62 && offsetof(ScriptTypeImage, flags63) == 63 &&
              offsetof(ScriptTypeImage, stateEntries) == 64 && offsetof(ScriptTypeImage, slots) == 68 &&
              offsetof(ScriptTypeImage, dependencies) == 72 && offsetof(ScriptTypeImage, linkOrder) == 76 &&
              offsetof(ScriptTypeImage, packageId) == 78);

// The element count of a counted array (0 for null).
template <class T>
inline uint32_t CountedLength(Ref32<T> array) {
    if (array.IsNull()) return 0;
    return *static_cast<const uint32_t*>(ArenaPointer(array.Offset() - 4));
}

// --- instruction words -------------------------------------------------------

// Operation code in bits 24-31, operand in bits 0-23.
inline uint32_t OpCode(uint32_t word) { return word >> 24; }
inline uint32_t OpOperand(uint32_t word) { return word & 0xFFFFFF; }
inline int32_t OpOperandSigned(uint32_t word) { return static_cast<int32_t>(word << 8) >> 8; }
inline uint32_t MakeOp(uint32_t code, uint32_t operand = 0) { return code << 24 | (operand & 0xFFFFFF); }

constexpr uint32_t kOpCodeCount = 134;  // codes 0-133 have meanings; 134-255 are ignored

// Extra operand words that follow an instruction of the code.
inline uint32_t OpExtraWords(uint32_t code) {
    switch (code) {
        case 2: case 5: case 52: case 53: case 59: case 60: case 101: case 102:
        case 104: case 105: case 106: case 107: case 108:
        case 110: case 111: case 112: case 113: case 114:
        case 116: case 117: case 118: case 119: case 126: case 127:
            return 1;
        case 103: case 109: case 115:
            return 2;
        default:
            return 0;
    }
}

// Code 101's operand word: a built-in container method when bit 0 is set.
constexpr uint32_t kBuiltInMethodBit = 1;
inline uint32_t BuiltInMethodKind(uint32_t word) { return (word >> 8) & 0xFF; }
inline uint32_t BuiltInMethodIndex(uint32_t word) { return word >> 16; }

}  // namespace qel
