/*
 * Walks a compiled script image, checking that the references it follows stay in bounds and that
 * bytecode uses its operand stack consistently. Run drives the walk from the header through
 * structures, members and functions to states, slots and dependencies. Later steps read through
 * pointers that earlier ones checked, so their order matters. The first failure puts its reason in
 * m_why, and false travels back up. Along the way each function entry receives flags telling the
 * interpreter which shortcuts it may take, and an optional link plan collects array positions and
 * counts.
 */
#include "script/script_verify.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "core/memory/arena.h"
#include "script/native_built_in.h"
#include "script/script_data.h"
#include "script/script_type.h"

namespace qel {

namespace {

// Bounds the recursion for type descriptions that refer back to themselves.
constexpr int kMaxNesting = 16;

// An image's bounds in arena offsets.
struct Span {
    uint64_t begin = 0, end = 0;
    // Computed in 64 bits so that a large 32-bit offset plus a size cannot wrap. For an image at
    // 0x100 to 0x200, 4 bytes at 0x1FC fit and 4 bytes at 0x1FE do not.
    bool Holds(uint64_t offset, uint64_t bytes) const { return offset >= begin && offset + bytes <= end; }
};

Span SpanOf(const ScriptType& t) {
    const uint64_t b = ArenaOffsetOf(t.GetImageBytes());
    return Span{b, b + t.GetImageSize()};
}

const void* At(uint64_t offset) { return ArenaPointer(static_cast<uint32_t>(offset)); }
uint32_t WordAt(uint64_t offset) {
    uint32_t v;
    std::memcpy(&v, At(offset), 4);
    return v;
}

bool IsTypeRef(uint32_t word) {
    // The range test comes before the word is turned into a pointer. The lookup then compares
    // addresses only, so an arbitrary word can be tested without reading what it points at.
    if (word == 0 || word >= ArenaSize()) return false;
    return ScriptType::IsLiveType(ArenaPointer(word));
}

// The function table of a type as {first row offset, count}, or nothing when
// its image cannot hold one.
bool FunctionTableOf(const ScriptType& t, uint64_t* first, uint32_t* count) {
    if (t.GetImageSize() < kScriptImageMinSize) return false;
    const Span s = SpanOf(t);
    const uint32_t table = t.GetImage()->functions.Offset();
    // The count word sits right before the first row. A nonzero multiple of 4 is at least 4, so
    // the subtraction cannot wrap.
    if (table == 0 || table % 4 != 0 || !s.Holds(uint64_t{table} - 4, 4)) return false;
    const uint32_t n = WordAt(uint64_t{table} - 4);
    if (!s.Holds(table, uint64_t{n} * sizeof(ScriptFunctionEntry))) return false;
    *first = table;
    *count = n;
    return true;
}

class Verifier {
public:
    Verifier(ScriptType& type, ScriptLinkPlan* plan)
        : m_type(type), m_image(type.GetImage()), m_span(SpanOf(type)), m_plan(plan) {}
    bool Run(std::string* why);

private:
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool InImage(uint32_t offset, uint64_t bytes) const {
        // Offset 0 is refused here; callers for which null is valid test for it first.
        return offset != 0 && offset % 4 == 0 && m_span.Holds(offset, bytes);
    }
    // The loader writes header words after the check (the owner slot), so no
    // table may share bytes with the header.
    bool OverlapsHeader(uint64_t offset, uint64_t bytes) const {
        return offset < m_span.begin + kScriptImageMinSize && offset + bytes > m_span.begin;
    }
    bool InAnyImage(uint32_t offset, uint64_t bytes) const;
    // A counted array: null (count 0) or a count word and its elements in the image.
    bool Counted(uint32_t offset, uint32_t elementSize, uint32_t* count, const char* what);
    bool String(uint32_t offset, const char* what);
    bool IsFunctionEntry(uint32_t offset) const;
    bool Spec(const ScriptTypeSpec& spec, int depth, const char* what);
    bool Members(uint32_t array, uint32_t limit, int depth, const char* what, uint32_t* count = nullptr);
    bool Struct(uint32_t offset, int depth);
    bool Initial(const ScriptTypeSpec& spec, uint32_t word, const char* what);
    bool Info(uint32_t offset, bool anywhere, uint32_t* params, bool* returns);
    bool Function(uint32_t index, ScriptFunctionEntry& entry);
    // `endsInside`: no path runs past the last instruction.
    bool Code(uint32_t index, const ScriptFunctionEntry& entry, bool* endsInside);
    bool CallEffect(uint32_t code, const uint32_t* extra, int32_t* pops);

    ScriptType& m_type;
    ScriptTypeImage* m_image;
    Span m_span;
    // Null when no plan was asked for, so each write to it is guarded.
    ScriptLinkPlan* m_plan;
    std::string m_why;
};

// Formats into a local buffer before assigning m_why, so callers may pass m_why.c_str() as an
// argument to put a prefix on an earlier reason. Longer messages are cut at 255 characters.
bool Verifier::Fail(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    m_why = buffer;
    return false;
}

// The whole range has to lie in one image; two images that together cover it do not count. The
// image under check is tried first, which spares the scan in the usual case.
bool Verifier::InAnyImage(uint32_t offset, uint64_t bytes) const {
    if (offset == 0 || offset % 4 != 0) return false;
    if (m_span.Holds(offset, bytes)) return true;
    for (const ScriptType* t : ScriptType::LiveTypes())
        if (SpanOf(*t).Holds(offset, bytes)) return true;
    return false;
}

// The offset names the first element and the count lies 4 bytes before it. With offset 0x200 and a
// 3 at 0x1FC, elements of 4 bytes must have 0x200 to 0x20B inside the image. On failure the count
// stays 0.
bool Verifier::Counted(uint32_t offset, uint32_t elementSize, uint32_t* count, const char* what) {
    *count = 0;
    if (offset == 0) return true;
    if (offset % 4 != 0 || !m_span.Holds(uint64_t{offset} - 4, 4)) return Fail("%s: pointer outside the image", what);
    // Testing the count word is enough: it lies inside the image, so once it is past the header,
    // the elements after it are too.
    if (OverlapsHeader(uint64_t{offset} - 4, 4)) return Fail("%s: table overlaps the image header", what);
    const uint32_t n = WordAt(uint64_t{offset} - 4);
    if (!m_span.Holds(offset, uint64_t{n} * elementSize)) return Fail("%s: %u elements run past the image", what, n);
    *count = n;
    return true;
}

// Null text is accepted. Otherwise a terminator must appear before the image ends, so later
// readers of the text stay inside it.
bool Verifier::String(uint32_t offset, const char* what) {
    if (offset == 0) return true;
    if (!m_span.Holds(offset, 1)) return Fail("%s: text outside the image", what);
    const auto* p = static_cast<const char*>(At(offset));
    if (!std::memchr(p, 0, static_cast<size_t>(m_span.end - offset))) return Fail("%s: text not terminated", what);
    return true;
}

bool Verifier::IsFunctionEntry(uint32_t offset) const {
    auto rowOf = [offset](const ScriptType& t) {
        uint64_t first;
        uint32_t count;
        if (!FunctionTableOf(t, &first, &count)) return false;
        // The offset must hit the start of a row: with rows of R bytes, first + 2R is accepted and
        // first + 2R + 4 is not. Other live types are searched as well, since calls may name their
        // functions.
        return offset >= first && offset < first + uint64_t{count} * sizeof(ScriptFunctionEntry) &&
               (offset - first) % sizeof(ScriptFunctionEntry) == 0;
    };
    if (rowOf(m_type)) return true;
    for (const ScriptType* t : ScriptType::LiveTypes())
        if (t != &m_type && rowOf(*t)) return true;
    return false;
}

// Checks that what a type description points at exists, following element types and structures
// down. This has to pass before the size and alignment helpers or Initial are used on the
// description, because they go through the same target.
bool Verifier::Spec(const ScriptTypeSpec& spec, int depth, const char* what) {
    if (depth > kMaxNesting) return Fail("%s: types nested too deeply", what);
    const uint32_t kind = spec.kindWord & kKindMask;
    const uint32_t target = spec.target.Offset();
    switch (kind) {
        case kKindFixedArray: case kKindDynArray: case kKindMap:
            if (!InImage(target, sizeof(ScriptTypeSpec))) return Fail("%s: element type outside the image", what);
            return Spec(*static_cast<const ScriptTypeSpec*>(At(target)), depth + 1, what);
        case kKindNativeValue: case kKindObject:
            if (target == 0) return kind == kKindObject || Fail("%s: native value without a type", what);
            // With the holder bit the target is the place of a word that names the type; without
            // it the target names the type directly. An object may have an empty holder or no
            // target, a native value may not.
            if (spec.kindWord & kKindHolderBit) {
                if (!InImage(target, 4)) return Fail("%s: type holder outside the image", what);
                const uint32_t word = WordAt(target);
                if (word != 0 && !IsTypeRef(word)) return Fail("%s: holder names no loaded type", what);
                if (word == 0 && kind == kKindNativeValue) return Fail("%s: native value without a type", what);
                return true;
            }
            if (!IsTypeRef(target)) return Fail("%s: names no loaded type", what);
            return true;
        case kKindStruct:
            return Struct(target, depth + 1);
        default:
            return true;
    }
}

bool Verifier::Struct(uint32_t offset, int depth) {
    if (!InImage(offset, sizeof(ScriptStructDesc))) return Fail("structure descriptor outside the image");
    const auto* desc = static_cast<const ScriptStructDesc*>(At(offset));
    // Member offsets are bounded by the structure's own size, not by the block that contains it.
    return Members(desc->members.Offset(), desc->size, depth, "structure member");
}

// Follows an initial value alongside its type; word 0 means there is none. Each nested call goes
// one type level down, so the nesting limit already applied by Spec bounds this recursion too,
// even if the lists refer to each other.
bool Verifier::Initial(const ScriptTypeSpec& spec, uint32_t word, const char* what) {
    const uint32_t kind = spec.kindWord & kKindMask;
    if (word == 0) return true;
    switch (kind) {
        case kKindString:
            return String(word, what);
        case kKindFixedArray: case kKindDynArray: case kKindMap: case kKindStruct: {
            if (!InImage(word, 4)) return Fail("%s: initial list outside the image", what);
            const uint32_t n = WordAt(word);
            // A list is a count followed by pairs of 8 bytes. At position L with a count of 2, the
            // keys are at L+4 and L+12 and the values at L+8 and L+16.
            if (!m_span.Holds(uint64_t{word} + 4, uint64_t{n} * 8)) return Fail("%s: initial list runs past the image", what);
            const auto* element = static_cast<const ScriptTypeSpec*>(kind == kKindStruct ? nullptr : At(spec.target.Offset()));
            uint32_t limit = UINT32_MAX;
            // The largest key allowed depends on the container: the array's own count, a fixed cap
            // for dynamic arrays, or the number of members. Maps use text keys and skip this test.
            if (kind == kKindFixedArray) limit = KindArrayCount(spec.kindWord);
            if (kind == kKindDynArray) limit = 0x10000;
            uint32_t structMembers = 0;
            const ScriptMemberDesc* members = nullptr;
            if (kind == kKindStruct) {
                const auto* desc = static_cast<const ScriptStructDesc*>(At(spec.target.Offset()));
                members = desc->members.Get();
                structMembers = CountedLength(desc->members);
                limit = structMembers;
            }
            uint64_t previous = 0;
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t key = WordAt(uint64_t{word} + 4 + 8 * i);
                const uint32_t value = WordAt(uint64_t{word} + 8 + 8 * i);
                if (kind == kKindMap) {
                    if (key == 0 || !String(key, what)) return Fail("%s: map key text outside the image", what);
                    if (!Initial(*element, value, what)) return false;
                    continue;
                }
                if (key >= limit) return Fail("%s: initial element %u out of range", what, key);
                // Rising keys rule out duplicates: 0, 2, 5 passes and 0, 2, 2 fails. Dynamic
                // arrays may list their elements in any order.
                if (kind != kKindDynArray && i > 0 && key <= previous)
                    return Fail("%s: initial elements out of order", what);
                previous = key;
                // For a structure the key indexes the member table, which is why the range test
                // has to come first.
                if (!Initial(kind == kKindStruct ? members[key].type : *element, value, what)) return false;
            }
            return true;
        }
        case kKindNativeValue:
            if (!m_span.Holds(word, 1)) return Fail("%s: initial value outside the image", what);
            return true;
        case kKindObject:
            // The initial word of an object names a type, not data in this image.
            if (!IsTypeRef(word)) return Fail("%s: initial object type is not loaded", what);
            return true;
        default:
            return true;
    }
}

bool Verifier::Members(uint32_t array, uint32_t limit, int depth, const char* what, uint32_t* countOut) {
    uint32_t count = 0;
    if (!Counted(array, sizeof(ScriptMemberDesc), &count, what)) return false;
    if (countOut) *countOut = count;
    for (uint32_t i = 0; i < count; ++i) {
        const auto& m = static_cast<const ScriptMemberDesc*>(At(array))[i];
        if (m.offset >= limit && (m.type.kindWord & kKindMask) != kKindNone)
            return Fail("%s %u: offset %u not below %u", what, i, m.offset, limit);
        // Must come before the alignment, element and initial value checks below, which read
        // through the type's target.
        if (!Spec(m.type, depth, what)) return false;
        // The engine reads words and references in place at these offsets.
        const uint32_t alignment = ScriptValueAlignment(m.type);
        if (m.offset % alignment != 0)
            return Fail("%s %u: offset %u is not a multiple of its alignment %u", what, i, m.offset, alignment);
        // Every element of a fixed or dynamic array (and of arrays inside it)
        // must land on its alignment, not only the first. Map values are
        // stored one by one, so only arrays inside them count.
        for (const ScriptTypeSpec* t = &m.type;;) {
            const uint32_t kind = t->kindWord & kKindMask;
            if (kind != kKindFixedArray && kind != kKindDynArray && kind != kKindMap) break;
            // Spec has accepted this chain, so each target is readable and the loop ends within
            // the nesting limit.
            t = static_cast<const ScriptTypeSpec*>(t->target.Get());
            if (kind != kKindMap && ScriptValueSize(*t) % ScriptValueAlignment(*t) != 0)
                return Fail("%s %u: array elements of %u bytes break their alignment %u", what, i,
                            ScriptValueSize(*t), ScriptValueAlignment(*t));
        }
        if (!Initial(m.type, m.initial, what)) return false;
    }
    return true;
}

// Checks a function description and reports its parameter count and whether it returns a value.
// With `anywhere` it may lie in another live image, as call targets do. A description in this
// image still goes through Counted, which also refuses a table over the header.
bool Verifier::Info(uint32_t offset, bool anywhere, uint32_t* params, bool* returns) {
    if (!(anywhere ? InAnyImage(offset, sizeof(ScriptFunctionInfo)) : InImage(offset, sizeof(ScriptFunctionInfo))))
        return Fail("function description outside the image");
    const auto* info = static_cast<const ScriptFunctionInfo*>(At(offset));
    *returns = (info->returnType.kindWord & kKindMask) != kKindNone;
    if (!anywhere || m_span.Holds(offset, sizeof(ScriptFunctionInfo))) {
        if (!Counted(info->params.Offset(), sizeof(ScriptMemberDesc), params, "parameters")) return false;
    } else {
        // Another image's description: its parameter count must lie in that image.
        *params = 0;
        const uint32_t p = info->params.Offset();
        if (p != 0) {
            if (!InAnyImage(p - 4, 4)) return Fail("parameters outside any image");
            *params = WordAt(uint64_t{p} - 4);
            if (!InAnyImage(p, uint64_t{*params} * sizeof(ScriptMemberDesc))) return Fail("parameters outside any image");
        }
    }
    return true;
}

// Works out how many operands a call takes. It reports no pushes, and Code leaves the count at 0
// for calls.
bool Verifier::CallEffect(uint32_t code, const uint32_t* extra, int32_t* pops) {
    uint32_t params = 0;
    bool returns = false;
    const bool onObject = code == 101 || code == 105 || code == 106 || code == 111 || code == 112 || code == 117 ||
                          code == 118;
    const bool immediate = code >= 101 && code <= 106;
    if (code == 101 && (extra[0] & kBuiltInMethodBit)) {
        const uint32_t kind = BuiltInMethodKind(extra[0]);
        const uint32_t index = BuiltInMethodIndex(extra[0]);
        // Checked before the index chooses the parameter and result counts below.
        if (index >= NativeBuiltIn::MethodCount(kind)) return Fail("container method %u/%u does not exist", kind, index);
        // Map: Size, Clear, Find(key), Erase(key); array: Size, Clear,
        // Resize(n), Remove(i), Push(v), Pop.
        params = kind == 8 ? (index >= 2 ? 1 : 0) : (index >= 2 && index <= 4 ? 1 : 0);
        returns = index == 0 || (kind == 8 && index == 2);
    } else if (code == 103 || code == 109 || code == 115) {
        // These codes carry a type in the first extra word and the function description in the
        // second; the next group has only the description.
        if (!IsTypeRef(extra[0])) return Fail("call names no loaded type");
        if (!Info(extra[1], true, &params, &returns)) return false;
    } else if (code == 104 || code == 106 || code == 110 || code == 112 || code == 116 || code == 118) {
        if (!Info(extra[0], true, &params, &returns)) return false;
    } else {
        // Code 119 accepts a zero target, which is then a call without any stack effect.
        if (code == 119 && extra[0] == 0) {
            *pops = 0;
            return true;
        }
        if (!IsFunctionEntry(extra[0])) return Fail("call of something that is not a function entry");
        const auto* entry = static_cast<const ScriptFunctionEntry*>(At(extra[0]));
        // The target's description is checked here on its own, because the target may be a later
        // function of this image that the walk has not reached yet.
        if (!Info(entry->info.Offset(), true, &params, &returns)) return false;
    }
    *pops = static_cast<int32_t>(params) + (onObject ? 1 : 0) + (immediate && returns ? 1 : 0);
    return true;
}

// Operand stack effect (pops, pushes) of the codes that are not calls.
void StackEffect(uint32_t code, int32_t* pops, int32_t* pushes) {
    *pops = 0;
    *pushes = 0;
    // Codes that match no line, such as 99 and 123, keep 0 and 0. Pops also state how deep the
    // stack must be: code 33 leaves the depth as it was but needs two operands present.
    if (code == 1) { *pops = 1; return; }
    if ((code >= 2 && code <= 16)) { *pushes = 1; return; }
    if (code >= 17 && code <= 26) { *pops = 1; *pushes = 1; return; }
    if (code >= 27 && code <= 31) { *pops = 2; *pushes = 1; return; }
    if (code == 32) { *pops = 1; *pushes = 2; return; }
    if (code == 33) { *pops = 2; *pushes = 2; return; }
    if (code == 34) { *pops = 3; *pushes = 2; return; }
    if (code >= 35 && code <= 45) { *pops = 2; *pushes = 1; return; }
    if (code >= 46 && code <= 60) { *pops = 2; return; }
    if (code == 61 || code == 71 || code == 80 || (code >= 89 && code <= 98)) { *pops = 1; *pushes = 1; return; }
    if ((code >= 62 && code <= 70) || (code >= 72 && code <= 79) || (code >= 81 && code <= 88)) {
        *pops = 2;
        *pushes = 1;
        return;
    }
    if (code == 100 || code == 125 || code == 128) { *pops = 1; return; }
    if (code == 126 || (code >= 129 && code <= 132)) { *pops = 1; *pushes = 1; return; }
    if (code == 127) { *pushes = 1; return; }
    if (code == 133) { *pops = 2; return; }
}

// Checks one function's bytecode in two passes. The first decodes it in order and records where
// instructions begin; the second follows control flow with the operand depth. The second needs the
// finished start marks, because a jump may lead forwards.
bool Verifier::Code(uint32_t index, const ScriptFunctionEntry& entry, bool* endsInside) {
    *endsInside = true;
    uint32_t n = 0;
    if (entry.code.IsNull()) return Fail("function %u has no code", index);
    if (!Counted(entry.code.Offset(), 4, &n, "code")) return false;
    if (m_plan) m_plan->functions[index].code = ScriptLinkPlan::List{entry.code.Offset(), n};
    const auto* words = static_cast<const uint32_t*>(At(entry.code.Offset()));
    std::vector<uint8_t> start(n, 0);
    // First pass: instruction starts and operands.
    for (uint32_t pc = 0; pc < n;) {
        const uint32_t w = words[pc];
        const uint32_t code = OpCode(w);
        const uint32_t extra = OpExtraWords(code);
        if (uint64_t{pc} + 1 + extra > n) return Fail("function %u: operand of code %u past the end", index, code);
        // Extra words stay 0. An instruction at word 3 with one extra word is followed by word 5,
        // and a jump to word 4 is refused.
        start[pc] = 1;
        const uint32_t operand = OpOperand(w);
        const uint32_t* x = words + pc + 1;
        const uint32_t widths[] = {1, 2, 4, 1, 4};  // byte, 16-bit, word, address, word
        // The table is indexed by the distance from the first code of the group. Code 8 touches 4
        // bytes, so in a frame of 16 offset 12 passes and 13 fails. Codes 12 to 16 use the same
        // widths against the object's data size.
        if (code >= 6 && code <= 10 && uint64_t{operand} + widths[code - 6] > entry.frameSize)
            return Fail("function %u: frame offset %u not below the frame size %u", index, operand, entry.frameSize);
        if (code >= 12 && code <= 16 && code != 15 && uint64_t{operand} + widths[code - 12] > m_image->dataSize)
            return Fail("function %u: self offset %u not below the data size %u", index, operand, m_image->dataSize);
        if (code == 15 && operand >= m_image->dataSize)
            return Fail("function %u: self offset %u not below the data size %u", index, operand, m_image->dataSize);
        if ((code == 52 || code == 59 || code == 126 || code == 127) && !IsTypeRef(x[0]))
            return Fail("function %u: code %u names no loaded type", index, code);
        if ((code == 53 || code == 60) && !InImage(x[0], sizeof(ScriptStructDesc)))
            return Fail("function %u: structure descriptor outside the image", index);
        pc += 1 + extra;
    }
    // Second pass: jumps and operand stack depth, following every path.
    std::vector<int32_t> depth(n, -1);
    std::vector<uint32_t> work;
    if (n > 0) {
        depth[0] = 0;
        work.push_back(0);
    }
    const int32_t limit = entry.stackDepth;
    while (!work.empty()) {
        const uint32_t pc = work.back();
        work.pop_back();
        const uint32_t w = words[pc];
        const uint32_t code = OpCode(w);
        const uint32_t next = pc + 1 + OpExtraWords(code);
        int32_t pops = 0, pushes = 0;
        if (code >= 101 && code <= 119) {
            if (!CallEffect(code, words + pc + 1, &pops)) return Fail("function %u: %s", index, m_why.c_str());
        } else {
            StackEffect(code, &pops, &pushes);
        }
        const int32_t d = depth[pc];
        // Tested before the pushes are added, since a code with balanced pops and pushes would
        // otherwise hide a missing operand.
        if (d < pops) return Fail("function %u: operand stack underflow at word %u", index, pc);
        const int32_t after = d - pops + pushes;
        if (after > limit) return Fail("function %u: operand stack of %d words exceeds %d", index, after, limit);
        // Passes the current depth on to a successor. Paths that meet must agree: if one reaches a
        // word with depth 2 and another with 3, the function is refused. That lets a single visit
        // stand for all paths through the word.
        auto flow = [&](uint64_t target) {
            if (target >= n) {  // falling off the end finishes the frame
                *endsInside = false;
                return true;
            }
            if (!start[target]) return Fail("function %u: jump into the middle of an instruction", index);
            if (depth[target] == -1) {
                depth[target] = after;
                work.push_back(static_cast<uint32_t>(target));
            } else if (depth[target] != after) {
                return Fail("function %u: operand stack differs where paths meet at word %u", index,
                            static_cast<uint32_t>(target));
            }
            return true;
        };
        if (code == 99 || code == 100) {
            // Jumps count from the following instruction: at word 10 without extra words, an
            // operand of -4 leads to 11 - 4 = 7. Unlike falling through, a jump may not leave the
            // code.
            const int64_t target = int64_t{next} + OpOperandSigned(w);
            if (target < 0 || target >= n || !start[target])
                return Fail("function %u: jump to word %lld is not an instruction", index, static_cast<long long>(target));
            if (!flow(static_cast<uint64_t>(target))) return false;
            // Code 99 has no other way on, while code 100 takes one operand and may also continue
            // with the next instruction.
            if (code == 99) continue;
        }
        // These two codes end the path, so the words after them are reached only by jumps.
        if (code == 123 || code == 125) continue;
        if (!flow(next)) return false;
    }
    return true;
}

// Checks one function entry and works out its shortcut flags. Description, frame variables and
// native locals come before the code, and the flags are stored last.
bool Verifier::Function(uint32_t index, ScriptFunctionEntry& entry) {
    uint32_t params = 0;
    bool returns = false;
    if (!Info(entry.info.Offset(), false, &params, &returns)) return Fail("function %u: %s", index, m_why.c_str());
    const auto* info = entry.info.Get();
    if (!Members(info->params.Offset(), entry.frameSize, 0, "parameter")) return false;
    if (!Spec(info->returnType, 0, "return type")) return false;
    entry.nativeFunction = 0;
    // Cleared so that values stored in the image have no effect. Native functions return below
    // with 0, and a script function gets its flags only after its code has passed.
    entry.checked = 0;
    uint32_t rows = 0;
    if (!Counted(entry.nativeLocals.Offset(), sizeof(ScriptNativeRow), &rows, "native locals")) return false;
    for (uint32_t i = 0; i < rows; ++i) {
        const ScriptNativeRow& row = entry.nativeLocals.Get()[i];
        if (!IsTypeRef(row.typeWord)) return Fail("function %u: native local names no loaded type", index);
        // Each native local has to start inside the frame.
        if (row.offset >= entry.frameSize) return Fail("function %u: native local outside the frame", index);
    }
    if (m_plan) m_plan->functions[index].nativeLocals = ScriptLinkPlan::List{entry.nativeLocals.Offset(), rows};
    if (!Members(entry.locals.Offset(), entry.frameSize, 0, "local")) return false;
    // A native function has no bytecode to check; the tests below are for script functions.
    if (entry.flags & kFunctionNative) return true;
    if (returns && entry.frameSize < 4) return Fail("function %u: no room for the result slot", index);
    bool endsInside = false;
    if (!Code(index, entry, &endsInside)) return false;
    // The interpreter runs such code without checking each operation's stack
    // and program counter, and makes such frames without the general copies.
    uint16_t checked = endsInside ? kCodeChecked : 0;
    // A plain call needs an immediate function with few enough parameters, no locals of either
    // sort, and parameters whose kinds all pass PlainWordKind.
    bool plain = info->kind == kFunctionImmediate && params <= kCodePlainArgs && rows == 0 &&
                 CountedLength(entry.locals) == 0;
    bool words = true;
    for (uint32_t i = 0; plain && i < params; ++i) {
        const ScriptMemberDesc& param = info->params.Get()[i];
        plain = PlainWordKind(param.type.kindWord);
        switch (param.type.kindWord & kKindMask) {
            case kKindBool: case kKindByte5: case kKindByte9: case kKindByte15:
                words = false;  // one byte of its word
                break;
            default:
                // The frame must match the order of the operands word for word. With a result,
                // parameters 0 and 1 have to be at offsets 4 and 8; without one, at 0 and 4.
                words = words && param.offset == 4 * (i + (returns ? 1 : 0));
                break;
        }
    }
    if (plain) {
        const uint32_t taken = params + (returns ? 1 : 0);
        checked |= kCodePlainCall | (returns ? kCodeReturns : 0) | (words ? kCodeWordFrame : 0) |
                   static_cast<uint16_t>(taken << kCodeTakenShift);
        // Two parameters and a result take 3 words, so the frame may be at most 12 bytes. It then
        // has no bytes beyond the words the call already supplies. The code must also never run
        // off its end.
        if (words && endsInside && taken > 0 && entry.frameSize <= 4 * taken) checked |= kCodeStackFrame;
    }
    entry.checked = checked;
    return true;
}

bool Verifier::Run(std::string* why) {
    // Each exit goes through here, so the caller gets the reason on failure and keeps its text
    // unchanged on success.
    auto done = [&](bool ok) {
        if (!ok && why) *why = m_why;
        return ok;
    };
    if (m_type.m_dataOverrun) return done(Fail("data arrived past the image's end"));
    // Has to come before the header is read: a shorter image does not have all of its fields.
    if (m_type.GetImageSize() < kScriptImageMinSize)
        return done(Fail("image of %u bytes is shorter than %u", m_type.GetImageSize(), kScriptImageMinSize));
    ScriptTypeImage& img = *m_image;
    // Code reaches an object's data through 24-bit offsets: a larger block
    // cannot be meant and would only exhaust memory.
    if (img.dataSize > 0x1000000) return done(Fail("data size %u is past 16 MB", img.dataSize));
    if (img.name.Offset() != 0 && !String(img.name.Offset(), "type name")) return done(false);
    if (img.package.Offset() != 0) {
        if (!InImage(img.package.Offset(), 4)) return done(Fail("package descriptor outside the image"));
        if (!String(img.package->path.Offset(), "package path")) return done(false);
    }
    if (img.baseType.Offset() != 0 && !IsTypeRef(img.baseType.Offset()))
        return done(Fail("base type is not loaded"));
    // Walks along the base types, such as DerivesFrom, stop only at a null base and would never
    // end here.
    if (img.baseType.Get() == &m_type) return done(Fail("type is its own base"));
    uint32_t n = 0;
    if (!Counted(img.states.Offset(), sizeof(ScriptStateEntry), &n, "states")) return done(false);
    if (!Counted(img.bindingRecords.Offset(), sizeof(ScriptBindingRecord), &n, "binding records")) return done(false);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t m = 0;
        // Each record points at an array of its own, with its own count to check.
        if (!Counted(img.bindingRecords.Get()[i].array.Offset(), 4, &m, "binding record")) return done(false);
    }
    if (!Counted(img.structs.Offset(), sizeof(ScriptStructDesc), &n, "structures")) return done(false);
    for (uint32_t i = 0; i < n; ++i)
        if (!Struct(img.structs.Offset() + i * sizeof(ScriptStructDesc), 0)) return done(false);
    if (!Members(img.members.Offset(), img.dataSize, 0, "member")) return done(false);
    if (!Counted(img.nativeMembers.Offset(), sizeof(ScriptNativeRow), &n, "native members")) return done(false);
    if (m_plan) m_plan->nativeMembers = ScriptLinkPlan::List{img.nativeMembers.Offset(), n};
    for (uint32_t i = 0; i < n; ++i) {
        const ScriptNativeRow& row = img.nativeMembers.Get()[i];
        if (!IsTypeRef(row.typeWord)) return done(Fail("native member %u names no loaded type", i));
        // The type has been tested above; the offset must also start inside the object's data.
        if (row.offset >= img.dataSize) return done(Fail("native member %u outside the data block", i));
    }
    if (!Counted(img.events.Offset(), sizeof(ScriptFunctionInfo), &n, "events")) return done(false);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t params;
        bool returns;
        if (!Info(img.events.Offset() + i * sizeof(ScriptFunctionInfo), false, &params, &returns)) return done(false);
    }
    uint32_t functions = 0;
    if (!Counted(img.functions.Offset(), sizeof(ScriptFunctionEntry), &functions, "functions")) return done(false);
    // Sized before the loop, because Function and Code write to the plan by function index.
    if (m_plan) m_plan->functions.assign(functions, ScriptLinkPlan::Function{});
    for (uint32_t i = 0; i < functions; ++i)
        if (!Function(i, img.functions.Get()[i])) return done(false);
    if (img.entryStateCount != 0) {
        if (!InImage(img.stateEntries.Offset(), uint64_t{img.entryStateCount} * 4))
            return done(Fail("state entries outside the image"));
        if (OverlapsHeader(img.stateEntries.Offset(), uint64_t{img.entryStateCount} * 4))
            return done(Fail("state entries overlap the image header"));
        for (uint32_t i = 0; i < img.entryStateCount; ++i) {
            const uint32_t e = img.stateEntries.Get()[i].Offset();
            // A state may have no entry; otherwise the offset must be the start of a function row,
            // in this image or another live one.
            if (e != 0 && !IsFunctionEntry(e)) return done(Fail("state %u entry is not a function entry", i));
        }
    }
    if (img.slotCount != 0) {
        if (!InImage(img.slots.Offset(), uint64_t{img.slotCount} * 4)) return done(Fail("function slots outside the image"));
        if (OverlapsHeader(img.slots.Offset(), uint64_t{img.slotCount} * 4))
            return done(Fail("function slots overlap the image header"));
        for (uint32_t i = 0; i < img.slotCount; ++i) {
            const uint32_t b = img.slots.Get()[i].Offset();
            if (b == 0) continue;
            // The count word is checked on its own first, because it has to be read to know how
            // long the block is. The second check then covers the count and all entries together.
            if (!InAnyImage(b, 4)) return done(Fail("slot %u block outside the image", i));
            if (OverlapsHeader(b, 4)) return done(Fail("slot %u block overlaps the image header", i));
            const auto* block = static_cast<ScriptSlotBlock*>(ArenaPointer(b));
            if (!InAnyImage(b, 4 + uint64_t{block->count} * 4)) return done(Fail("slot %u block runs past the image", i));
            // Repeated for the full length: a block that starts before the header could reach into
            // it.
            if (OverlapsHeader(b, 4 + uint64_t{block->count} * 4))
                return done(Fail("slot %u block overlaps the image header", i));
            for (uint32_t s = 0; s < block->count; ++s) {
                const uint32_t e = const_cast<ScriptSlotBlock*>(block)->Entries()[s].Offset();
                if (e != 0 && !IsFunctionEntry(e)) return done(Fail("slot %u state %u is not a function entry", i, s));
            }
        }
    }
    if (!Counted(img.dependencies.Offset(), 4, &n, "dependencies")) return done(false);
    // A dependency may not be null, unlike states and slot entries: IsTypeRef refuses 0.
    for (uint32_t i = 0; i < n; ++i)
        if (!IsTypeRef(img.dependencies.Get()[i].Offset())) return done(Fail("dependency %u is not loaded", i));
    if (m_plan) m_plan->dependencies = ScriptLinkPlan::List{img.dependencies.Offset(), n};
    return done(true);
}

}  // namespace

// Runs the check and hands over the link plan. The plan is gathered in a scratch object and moved
// out only on success, so a failed check leaves the caller's plan as it was. Both `why` and `plan`
// may be null.
bool VerifyScriptImage(ScriptType& type, std::string* why, ScriptLinkPlan* plan) {
    ScriptLinkPlan scratch;
    if (!Verifier(type, plan ? &scratch : nullptr).Run(why)) return false;
    if (plan) *plan = std::move(scratch);
    return true;
}

}  // namespace qel
