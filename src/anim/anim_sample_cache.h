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
