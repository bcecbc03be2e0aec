// What a track's sampler keeps between calls: the decoded values of the two
// keys it sampled last for every bone of its span, and where each animated
// channel's record lies with how far its run-length scan got. Time moving on
// by a key (forward or backward) then decodes one key instead of two, asking
// again for the same keys decodes none, and no call walks the mask streams or
// the records again. Every value is the one the records give: the cache changes
// how often they are read, never what is sampled.
//
// Memory, held while the track lives and sized by the largest span it sampled:
// 98 bytes per bone, 8 per per-key channel, 40 per run-length channel and about
// 100 more (constant channels cost nothing past their bone's share). The
// benchmark's 60 bones with three per-key and three run-length channels each
// take 14.5 KB; 250 bones with nine per-key channels 42.5 KB, with nine
// run-length ones 114.5 KB.
#pragma once
#include <cstdint>

struct AnimationData;
struct AnimBoneRange;
struct AnimLocalPose;
struct Model;

class AnimSampleCache {
public:
    struct Block;

    AnimSampleCache() = default;
    // A copy starts empty: the block belongs to one track.
    AnimSampleCache(const AnimSampleCache&) noexcept {}
    AnimSampleCache& operator=(const AnimSampleCache& other) noexcept {
        if (this != &other) Forget();
        return *this;
    }
    ~AnimSampleCache();

    // Drops what was decoded (the memory stays for the next animation).
    void Forget();
    // The block decoded for `data`'s bones [firstBone, spanEnd), made or redone
    // when the last call was for another animation or span.
    Block& For(const AnimationData* data, int32_t firstBone, int32_t spanEnd);

private:
    Block* m_block = nullptr;
};

// A graph fragment's sampling of `data` at `key` and `fraction` into `pose`:
// bones 0 up to the smaller of `spanEnd` and the animation's bone count, over
// `ranges` (null: the default list) walked one after another, each bone at
// weight x its range's weight, every bone (bone 0 too) interpolated between
// the earlier key (a loop's last before key 0; else key 0 held) and `key`;
// bones whose bit of `boneMask` (null: all) is clear are skipped. `set` stores
// the weighted sample, otherwise it is added. Returns the bone the walk stopped
// at.
int32_t AnimSampleCache_SampleFragment(AnimSampleCache& cache, const AnimationData* data, AnimLocalPose* pose,
                                       const Model* model, const uint32_t* boneMask, int32_t spanEnd, int32_t key,
                                       float fraction, bool looping, float weight, const AnimBoneRange* ranges,
                                       bool set);
