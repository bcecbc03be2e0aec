// The runtime nodes of a sound definition's tree, rooted in a sound owner.
// Least form until the definition graph is built: a started sound's root plays
// nothing and lives until a stop (commands 1, 4, 5) or kill (6) command, or, a
// timed-in root, until its delay has passed and then the same. Main thread.
#pragma once
#include <cstdint>

struct SoundValues;
struct Sound3DBlock;

namespace qel {

class SoundOwner;

class SoundPlex {
public:
    virtual ~SoundPlex() = default;
    // The node in this one's place after `dt` seconds (dt -1: a refresh with
    // no time passing): itself, or null once finished (the caller deletes it).
    virtual SoundPlex* Update(float dt);
    virtual void Command(int32_t command);
    // Whether the node (or a child) was made from the definition.
    virtual bool DataRelease(int32_t definitionId) const { return definitionId == m_definition; }

    // The low nibble of the state: 1 waiting, 2 starting, 3 playing, 4 ending, 5 dead.
    uint8_t state = 1;

protected:
    int32_t m_definition = -1;
    float m_delay = 0.0f;
    friend SoundPlex* SoundPlex_Create(int32_t, const SoundValues*, const Sound3DBlock*, SoundOwner*, float);
};

// The root of a definition for an owner (delay above 0: a timed-in root);
// null for no definition (below 0).
SoundPlex* SoundPlex_Create(int32_t definitionId, const SoundValues* parent, const Sound3DBlock* block,
                            SoundOwner* owner, float delay = 0.0f);

}  // namespace qel
