// Sound propagation: 3D sounds heard from a virtual position found by
// searching paths through the region graph of the loaded units, from the
// listener's region to each source's, through portals, up to the largest
// audible distance. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/vector.h"

struct LevelSoundRegion;
struct LevelSoundPortal;
struct SoundVoice;

// A unit's region graph: its regions and portals (in the level data) and the
// origin its positions are moved by.
struct PropagationUnit {
    uint16_t key = 0;
    const LevelSoundRegion* regions = nullptr;
    int32_t regionCount = 0;
    const LevelSoundPortal* portals = nullptr;
    int32_t portalCount = 0;
    float origin[3] = {};
};

// Whether a unit's graph holds together: every region's portal range inside
// the portal items, every target a region of the unit (or -1), every plane
// list and distance row (of the target's portal count) inside the level's
// section [`begin`, `begin` + `size`) in arena offsets.
bool SOUND_CheckRegionGraph(const PropagationUnit& unit, uint32_t begin, uint32_t size, std::string* why);

class SoundPropagation {
public:
    static constexpr int32_t kMaxPaths = 3;
    static constexpr int32_t kMaxVisits = 4;
    struct RegionRef {
        int32_t unit = -1;
        int32_t region = -1;
        bool Valid() const { return unit >= 0; }
    };
    struct Path {
        std::vector<qel::Vector4> points;   // the listener, a point per crossed portal, the source
        float length = 0.0f;
    };
    struct Record {
        const SoundVoice* voice = nullptr;
        qel::Vector4 source;
        qel::Vector4 offset;      // source - listener
        qel::Vector4 direction;
        float distance = 0.0f;
        float audible = 0.0f;
        RegionRef region;
        qel::Vector4 virtualDirection;
        float shortest = 0.0f;
        std::vector<Path> paths;  // at most kMaxPaths
    };

    bool enabled = true;
    RegionRef listenerRegion;
    float largestDistance = 0.0f;

    // Enters (or replaces) a unit's graph; removes one.
    void AddUnit(const PropagationUnit& unit);
    void RemoveUnit(uint16_t key);
    bool HasUnits() const { return !m_units.empty(); }

    void Register(const SoundVoice* voice);
    void Unregister(const SoundVoice* voice);

    // The listener's region, then every registered 3D voice's paths.
    void Update(const qel::Vector4& listener);
    // True with the voice's virtual direction and distance when enabled and the
    // voice has a record with at least one path.
    bool GetVirtualPosition(const SoundVoice* voice, qel::Vector4* direction, float* distance) const;
    const Record* RecordOf(const SoundVoice* voice) const;
    // The region holding `p`: candidates by squared distance over squared
    // radius, the first within the acceptance limit whose planes hold it, else
    // the nearest.
    RegionRef Locate(const qel::Vector4& p) const;

    // How far outside a portal's opening a path may pass and still count as
    // going through it.
    static constexpr float kPortalTolerance = 0.01f;
    // A portal a path crosses: its unit (index) and its index there.
    struct Crossing {
        int32_t unit;
        int32_t portal;
    };
    // Whether the segment from a to b passes through the portal's polygon
    // (within the tolerance); a portal without one never lets it.
    bool SegmentCrosses(const Crossing& crossing, const qel::Vector4& a, const qel::Vector4& b) const;
    // The path from the first point through the crossed portals' points to
    // the source, without the points the straight line already passes.
    Path BuildPath(const std::vector<qel::Vector4>& points, const std::vector<Crossing>& crossings,
                   const qel::Vector4& source) const;

private:
    std::vector<PropagationUnit> m_units;
    std::vector<const SoundVoice*> m_voices;   // sorted
    std::vector<Record> m_records;             // sorted by voice
};

// The manager SOUND_Init makes (null before and after SOUND_Destroy).
SoundPropagation* SOUND_GetPropagation();
void SOUND_CreatePropagation();
void SOUND_DestroyPropagation();
// Step 8 of the sound update: the manager run with the listener's position
// when it is enabled and holds units.
void SOUND_UpdatePropagation();
