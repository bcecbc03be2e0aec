// Focus points pull a camera's look target toward what the player should
// see: points placed in stream units that qualify this frame, and dynamic
// points the camera code adds. A set fades them in and out and weighs them
// with the camera's look point into one look target.
//
// Placed points are named by {unit id, index in the unit's list}, never by
// address, so a point of a dumped unit is found missing, not dangling; a
// reference packs them as low 16 bits unit id, high 16 bits index. Dynamic
// points are handed out as records that weak references follow: a record that
// goes free lets go of its references. Main thread only.
#pragma once
#include <cstdint>

#include "camera/camera_settings.h"
#include "core/containers/weak_ref.h"
#include "core/math/vector.h"

class Player;

inline constexpr int32_t kMaxFocusPoints = 64;

// A placed point the set follows.
struct CameraFocusEntry {
    int32_t unitId = -1;
    int32_t index = -1;
    float fade = 0.0f;
    float eased = 0.0f;
};

struct DynamicFocusPoint : qel::WeakRefTarget {
    static constexpr int32_t kFadingIn = 0;
    static constexpr int32_t kFadingOut = 1;
    static constexpr int32_t kFree = 2;

    qel::Vector4 position;
    CameraFocusPointDefinition definition{};
    float weight = 1.0f;
    float fade = 0.0f;
    float eased = 0.0f;
    int32_t state = kFree;
};

// The reference of placed point `index` of unit `unitId`, and its halves.
inline uint32_t CAMERA_FocusReference(int32_t unitId, int32_t index) {
    return (static_cast<uint32_t>(unitId) & 0xFFFFu) | (static_cast<uint32_t>(index) << 16);
}
// The placed record a reference names while its unit is loaded, else null.
CameraFocusPointRecord* CAMERA_FindPlacedFocusPoint(uint32_t reference);

class CameraFocusSet {
public:
    // Up to `max` references of the placed points that qualify for the
    // player this frame; their count.
    int32_t Gather(Player* player, uint32_t* out, int32_t max);
    // The frame's step: gathering, fades, and the weighted look target
    // (output) from the look point `look`.
    void Update(Player* player, const qel::Vector4& look, float dt);
    // The first free dynamic record, fading in at `position`; null when all
    // 64 are in use.
    DynamicFocusPoint* AddDynamic(const qel::Vector4& position, const CameraFocusPointDefinition& definition);
    // Every dynamic point in use fades out.
    void ReleaseAllDynamic();
    // Sets a placed point's command flag (0x20); a reference whose unit half
    // has bit 15 set is ignored.
    static void ActivatePlaced(uint32_t reference);
    // Clears the command flag of every placed point of every loaded unit.
    static void DeactivateAllPlaced();
    // The eased fade of the active entry of that point (0 without one), and its setter.
    float GetPlacedWeight(uint32_t reference) const;
    void SetPlacedWeight(uint32_t reference, float weight);
    // Output := look; no candidates, active or fading entries; every dynamic record free.
    void Restart(const qel::Vector4& look);
    // Every active entry fades out at once (removed by the next update).
    void ReleaseAllPlaced();
    // The record is one of this set's dynamic records.
    bool OwnsDynamic(const DynamicFocusPoint* point) const {
        return point >= &dynamic[0] && point < &dynamic[kMaxFocusPoints];
    }

    qel::Vector4 output;
    int32_t candidateCount = 0;
    CameraFocusEntry active[kMaxFocusPoints];
    int32_t activeCount = 0;
    CameraFocusEntry fading[kMaxFocusPoints];
    int32_t fadingCount = 0;
    DynamicFocusPoint dynamic[kMaxFocusPoints];

private:
    void Free(DynamicFocusPoint& point);
    bool AddFading(const CameraFocusEntry& entry);
};
