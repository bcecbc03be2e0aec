// Where a bone of an instance would be, relative to the instance, at a time of
// a play that is not running: answered from the animation's bone-position
// table when it has one, else by evaluating the play on a temporary processor
// and composing the bone up its parent chain. Evaluated answers of
// single-animation plays are kept in one global cache.
#pragma once
#include <cstdint>

#include "core/math/quat.h"
#include "core/math/vector.h"

class AnimProcessor;

inline constexpr uint32_t kBonePoseWithRoot = 0x1;
inline constexpr uint32_t kBonePoseMirrored = 0x2;
struct AnimQueueEntry;

// Evaluated answers, sorted by {animation id, bone, time, variant}. The
// variant keeps answers with and without the root, mirrored or not, apart:
// they differ for the same animation, bone and time. Grows through the engine
// allocator and is never emptied.
struct BonePoseCache {
    struct Key {
        int32_t animation;   // the 16-bit id, sign-extended
        int32_t bone;
        float time;
        uint32_t variant = 0;   // kBonePoseWithRoot | kBonePoseMirrored
    };
    struct Value {
        qel::Quat rotation;
        qel::Vector4 position;
    };
    struct Entry {
        Key key;
        Value value;
    };

    uint32_t count = 0;
    uint32_t capacity = 0;
    Entry* entries = nullptr;

    // The one cache of the game.
    static BonePoseCache& Global();
    static bool Less(const Key& a, const Key& b);
    // The first entry not below `key` (count when all are below).
    uint32_t LowerBound(const Key& key) const;
    // The entry of exactly `key`, or null.
    const Value* Find(const Key& key) const;
    // The value of `key`'s entry, inserted at its place when there is none;
    // null when the cache cannot grow.
    Value* FindOrInsert(const Key& key);
    // Inserts [first, last) at `position`, growing to twice the capacity (1
    // when empty, at least what is needed); false when the memory cannot be had.
    bool InsertRange(uint32_t position, const Entry* first, const Entry* last);
};

// The answer for `bone` (-1: the root only) at `time` of the play `entry`
// would start on `processor`'s owner: position and rotation (either may be
// null) relative to the instance with `includeRoot`, else relative to bone 0.
// Mirrored by the processor's program mirror unless `ignoreMirror`. False
// (nothing written) when the entry names no request or animation, or the bone
// lies outside the processor's model.
bool QueryBonePoseAtTime(qel::Vector4* position, AnimProcessor* processor, const AnimQueueEntry& entry,
                         qel::Quat* rotation, int32_t bone, float time, bool includeRoot, bool ignoreMirror);
// The same for animation entry `animEntry` of `object` played once on its
// own, mirrored when `mirror` says so (the processor's own mirror set aside).
bool QueryEntryBonePoseAtTime(qel::Vector4* position, AnimProcessor* processor, const void* object,
                              uint16_t animEntry, qel::Quat* rotation, int32_t bone, float time, bool includeRoot,
                              bool mirror);
bool ANIM_GetBonePoseAtTime(AnimProcessor* processor, const AnimQueueEntry& entry, qel::Quat* rotation,
                            qel::Vector4* position, int32_t bone, float time, bool includeRoot);
