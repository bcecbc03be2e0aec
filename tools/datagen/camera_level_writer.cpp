/*
 * Serialises a level's camera data into a growing section buffer and supplies a demo set of that
 * data. PutCameraLists fills in the level record already standing at `base`, appends the element
 * arrays and links them through Ref, with places kept as offsets into the buffer. Elements go in
 * as one contiguous block first; the keys, events and points they own follow, each linked from its
 * element's slot. Paths that list markup also depend on a link made earlier for the level's markup
 * records. AddDemoCameraLists only edits the spec, so it has to run before that spec is written.
 */
#include "datagen/camera_level_writer.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace datagen {

namespace {

// Where the level's markup records start (0 when it has none).
uint32_t MarkupRecordsAt(const SectionLayout& layout, uint32_t base) {
    // The slot is the `first` reference inside the record's markup list, the place that a Ref for
    // that list patches.
    const uint32_t slot = base + static_cast<uint32_t>(offsetof(LevelRecord, markupBoxes) +
                                                       offsetof(LevelList<MarkupRecord>, first));
    // The answer comes from the recorded fixups, not from the record's bytes, so the markup must
    // be linked before this search; otherwise the result is 0 even for a spec that has markup.
    for (const ResSectionSpec::Local& f : layout.Fixups())
        if (f.patchOffset == slot) return f.targetOffset;
    return 0;
}

// `keysSlot` is relative to `recordAt`, whereas PutEvents takes the slot's full offset. With no
// keys the slot stays as the caller wrote it, and the count inside the record is the caller's to
// write.
uint32_t PutKeys(SectionLayout& layout, uint32_t recordAt, uint32_t keysSlot, const std::vector<CameraSplineKey>& keys) {
    if (!keys.empty()) layout.Ref(recordAt + keysSlot, layout.AddArray(keys));
    return static_cast<uint32_t>(keys.size());
}

uint32_t PutEvents(SectionLayout& layout, uint32_t refSlot, const std::vector<CameraSplineEvent>& events) {
    if (!events.empty()) layout.Ref(refSlot, layout.AddArray(events));
    return static_cast<uint32_t>(events.size());
}

// `at` is a spline record already copied into the layout. Both counts are written even when 0,
// replacing what the copied record held, while the transform, name and list references are patched
// only when there is something to point at.
void PutSplineParts(SectionLayout& layout, uint32_t at, const CameraSplinePartsSpec& parts) {
    if (parts.hasTransform)
        layout.Ref(at + offsetof(CameraSplineRecord, transform), layout.Add(parts.transform, sizeof parts.transform));
    // The extra byte keeps the terminating zero: "demo spline" has 11 characters and takes 12
    // bytes.
    if (!parts.name.empty())
        layout.Ref(at + offsetof(CameraSplineRecord, name), layout.Add(parts.name.c_str(), parts.name.size() + 1, 1));
    layout.Put(at + offsetof(CameraSplineRecord, keyCount), static_cast<uint32_t>(parts.keys.size()));
    if (!parts.keys.empty()) {
        // Copies are changed, not the spec. Each takes its event count from the events vector, and
        // its pointer is cleared because an address in this process means nothing inside the
        // section.
        std::vector<CameraSplinePositionKey> keys;
        for (const CameraSplineKeySpec& k : parts.keys) {
            keys.push_back(k.key);
            keys.back().eventCount = static_cast<uint32_t>(k.events.size());
            keys.back().events = nullptr;
        }
        const uint32_t keysAt = layout.AddArray(keys);
        layout.Ref(at + offsetof(CameraSplineRecord, keys), keysAt);
        // Events can be linked only once the keys have a place. The slot of key 2, for instance,
        // lies at keysAt + 2 * sizeof(CameraSplinePositionKey) plus the offset of `events`.
        for (size_t k = 0; k < parts.keys.size(); ++k)
            PutEvents(layout, keysAt + static_cast<uint32_t>(k * sizeof(CameraSplinePositionKey)) +
                                  offsetof(CameraSplinePositionKey, events),
                      parts.keys[k].events);
    }
    layout.Put(at + offsetof(CameraSplineRecord, lookAtCount), static_cast<uint32_t>(parts.lookAt.size()));
    if (!parts.lookAt.empty()) {
        // Look-at points take the same two passes as the keys: the whole block first, then the
        // events of each point.
        std::vector<CameraSplineLookAtPoint> points;
        for (const CameraSplineLookAtSpec& p : parts.lookAt) {
            points.push_back(p.point);
            points.back().eventCount = static_cast<uint32_t>(p.events.size());
            points.back().events = nullptr;
        }
        const uint32_t pointsAt = layout.AddArray(points);
        layout.Ref(at + offsetof(CameraSplineRecord, lookAt), pointsAt);
        for (size_t k = 0; k < parts.lookAt.size(); ++k)
            PutEvents(layout, pointsAt + static_cast<uint32_t>(k * sizeof(CameraSplineLookAtPoint)) +
                                  offsetof(CameraSplineLookAtPoint, events),
                      parts.lookAt[k].events);
    }
}

}  // namespace

CameraSplineKeySpec SplineKey(float x, float y, float z, float time, float tx, float ty, float tz) {
    CameraSplineKeySpec spec;
    spec.key.position[0] = x;
    spec.key.position[1] = y;
    spec.key.position[2] = z;
    // The fourth rotation component alone is set: a quaternion with 1 as its real part and zeros
    // elsewhere turns nothing.
    spec.key.rotation[3] = 1.0f;
    spec.key.tangent[0] = tx;
    spec.key.tangent[1] = ty;
    spec.key.tangent[2] = tz;
    spec.key.time = time;
    return spec;
}

CameraSplineKey CameraKey(float x, float y, float z, float tx, float ty, float tz) {
    // Value-initialising zeroes the fields that are not set below, so they do not reach the
    // section as stray bytes.
    CameraSplineKey key{};
    key.position[0] = x;
    key.position[1] = y;
    key.position[2] = z;
    key.tangent[0] = tx;
    key.tangent[1] = ty;
    key.tangent[2] = tz;
    return key;
}

// Position, look and follow paths get their counts from the spec's vectors, whatever the counts in
// their own records say. The look paths have to stay last, because an empty look list returns from
// the function.
void PutCameraLists(SectionLayout& layout, uint32_t base, const LevelSpec& spec) {
    std::vector<CameraPositionPath> paths;
    for (const CameraPositionPathSpec& p : spec.cameraPositionPaths) {
        CameraPositionPath record = p.record;
        record.keyCount = static_cast<uint32_t>(p.keys.size());
        record.forceCount = static_cast<uint32_t>(p.forces.size());
        // In this kind the field holds a reference to a markup list instead of a plain offset, so
        // a number left in the spec's record is cleared before the slot is linked below.
        if (record.kind == kCameraPathMarkupListed) record.offsetOrList = 0;
        paths.push_back(record);
    }
    LevelList<CameraPositionPath> pathList{};
    pathList.count = static_cast<uint32_t>(paths.size());
    // Just the four count bytes are copied; the list's `first` is left alone and linked separately
    // when there are paths.
    std::memcpy(layout.Data().data() + base + offsetof(LevelRecord, cameraPositionPaths), &pathList.count, 4);
    if (!paths.empty()) {
        const uint32_t pathsAt = layout.AddArray(paths);
        layout.Ref(base + offsetof(LevelRecord, cameraPositionPaths) + offsetof(LevelList<CameraPositionPath>, first),
                   pathsAt);
        // Looked up once for all paths. A result of 0 matters only if some path really lists
        // markup, where it ends in the abort below.
        const uint32_t markupAt = MarkupRecordsAt(layout, base);
        for (size_t i = 0; i < paths.size(); ++i) {
            const CameraPositionPathSpec& p = spec.cameraPositionPaths[i];
            const uint32_t at = pathsAt + static_cast<uint32_t>(i * sizeof(CameraPositionPath));
            PutKeys(layout, at, offsetof(CameraPositionPath, keys), p.keys);
            if (!p.forces.empty()) layout.Ref(at + offsetof(CameraPositionPath, forces), layout.AddArray(p.forces));
            // Other kinds keep the number they carry in offsetOrList and need no list.
            if (p.record.kind != kCameraPathMarkupListed) continue;
            CameraPathMarkupList list{};
            list.count = static_cast<uint32_t>(p.listedMarkup.size());
            // The list record is added even when no markup is listed, so a path of this kind still
            // points at a list, with count 0.
            const uint32_t listAt = layout.AddRecord(list);
            layout.Ref(at + offsetof(CameraPositionPath, offsetOrList), listAt);
            if (p.listedMarkup.empty()) continue;
            // The list holds one four-byte reference per entry, not the markup records themselves;
            // three entries take 12 bytes.
            const uint32_t entriesAt = layout.Reserve(4 * p.listedMarkup.size());
            layout.Ref(listAt + offsetof(CameraPathMarkupList, entries), entriesAt);
            for (size_t k = 0; k < p.listedMarkup.size(); ++k) {
                const int32_t index = p.listedMarkup[k];
                // An index must name a record of this same spec. With two markup records, 0 and 1
                // pass while -1 and 2 stop the tool, since the reference would otherwise point
                // outside the records.
                if (index < 0 || static_cast<size_t>(index) >= spec.markup.size() || markupAt == 0) {
                    std::fprintf(stderr, "vemra-datagen: unit %d: a camera path lists markup %d it does not have\n",
                                 spec.unitId, index);
                    std::abort();
                }
                // Index 1 becomes markupAt + sizeof(MarkupRecord): the entry points straight at
                // the record already laid out, so two paths may share one.
                layout.Ref(entriesAt + static_cast<uint32_t>(4 * k),
                           markupAt + static_cast<uint32_t>(static_cast<size_t>(index) * sizeof(MarkupRecord)));
            }
        }
    }

    LevelList<CameraFocusPointRecord> focusList{};
    focusList.count = static_cast<uint32_t>(spec.cameraFocusPoints.size());
    std::memcpy(layout.Data().data() + base + offsetof(LevelRecord, cameraFocusPoints), &focusList.count, 4);
    if (!spec.cameraFocusPoints.empty())
        layout.Ref(base + offsetof(LevelRecord, cameraFocusPoints) + offsetof(LevelList<CameraFocusPointRecord>, first),
                   layout.AddArray(spec.cameraFocusPoints));

    const uint32_t requestAt = base + static_cast<uint32_t>(offsetof(LevelRecord, cameraRequest));
    layout.Put(requestAt + offsetof(CameraRequest, kind), spec.cameraRequest.kind);
    layout.Put(requestAt + offsetof(CameraRequest, late), spec.cameraRequest.late);
    layout.Put(requestAt + offsetof(CameraRequest, entryCount), static_cast<uint32_t>(spec.cameraRequest.entries.size()));
    if (!spec.cameraRequest.entries.empty())
        layout.Ref(requestAt + offsetof(CameraRequest, entries), layout.AddArray(spec.cameraRequest.entries));

    layout.Put(base + offsetof(LevelRecord, cameraAnchors) + offsetof(LevelList<CameraAnchorRecord>, count),
               static_cast<uint32_t>(spec.cameraAnchors.size()));
    if (!spec.cameraAnchors.empty())
        layout.Ref(base + offsetof(LevelRecord, cameraAnchors) + offsetof(LevelList<CameraAnchorRecord>, first),
                   layout.AddArray(spec.cameraAnchors));

    layout.Put(base + offsetof(LevelRecord, cameraSplines) + offsetof(LevelList<CameraSplineRecord>, count),
               static_cast<uint32_t>(spec.cameraSplines.size()));
    if (!spec.cameraSplines.empty()) {
        const uint32_t splinesAt = layout.AddArray(spec.cameraSplines);
        layout.Ref(base + offsetof(LevelRecord, cameraSplines) + offsetof(LevelList<CameraSplineRecord>, first),
                   splinesAt);
        // Parts belong to splines by index. A spline beyond the end of the parts list keeps the
        // record exactly as copied from the spec, and surplus parts are ignored.
        for (size_t i = 0; i < spec.cameraSplineParts.size() && i < spec.cameraSplines.size(); ++i)
            PutSplineParts(layout, splinesAt + static_cast<uint32_t>(i * sizeof(CameraSplineRecord)),
                           spec.cameraSplineParts[i]);
    }

    if (!spec.cameraFollowPaths.empty()) {
        // The records are reserved as one block before any points are added, so they stay next to
        // each other and the point arrays land behind them.
        const uint32_t pathsAt = layout.Reserve(spec.cameraFollowPaths.size() * sizeof(CameraFollowPathRecord));
        layout.Put(base + offsetof(LevelRecord, cameraFollowPaths) + offsetof(LevelList<CameraFollowPathRecord>, count),
                   static_cast<uint32_t>(spec.cameraFollowPaths.size()));
        layout.Ref(base + offsetof(LevelRecord, cameraFollowPaths) + offsetof(LevelList<CameraFollowPathRecord>, first),
                   pathsAt);
        for (size_t i = 0; i < spec.cameraFollowPaths.size(); ++i) {
            const CameraFollowPathSpec& f = spec.cameraFollowPaths[i];
            const uint32_t at = pathsAt + static_cast<uint32_t>(i * sizeof(CameraFollowPathRecord));
            CameraFollowPathRecord record = f.record;
            record.pointCount = static_cast<uint32_t>(f.points.size());
            record.points = nullptr;
            // The record goes in before its points are linked, because it carries a null pointer
            // that would otherwise be written over the linked slot.
            layout.Put(at, record);
            if (!f.points.empty())
                layout.Ref(at + offsetof(CameraFollowPathRecord, points), layout.AddArray(f.points));
        }
    }

    std::vector<CameraLookPathRecord> looks;
    for (const CameraLookPathSpec& l : spec.cameraLookPaths) {
        CameraLookPathRecord record = l.record;
        record.keyCount = static_cast<uint32_t>(l.keys.size());
        looks.push_back(record);
    }
    LevelList<CameraLookPathRecord> lookList{};
    lookList.count = static_cast<uint32_t>(looks.size());
    std::memcpy(layout.Data().data() + base + offsetof(LevelRecord, cameraLookPaths), &lookList.count, 4);
    if (looks.empty()) return;
    const uint32_t looksAt = layout.AddArray(looks);
    layout.Ref(base + offsetof(LevelRecord, cameraLookPaths) + offsetof(LevelList<CameraLookPathRecord>, first),
               looksAt);
    for (size_t i = 0; i < looks.size(); ++i)
        PutKeys(layout, looksAt + static_cast<uint32_t>(i * sizeof(CameraLookPathRecord)),
                offsetof(CameraLookPathRecord, keys), spec.cameraLookPaths[i].keys);
}

// Appends to the spec's lists, except that the request's entries are replaced; the request's
// `kind` and `late` stay as the spec has them.
void AddDemoCameraLists(LevelSpec& spec) {
    // Behind the player start (which faces -y) and above it, running across.
    CameraPositionPathSpec position;
    position.record.kind = kCameraPathNearestToPivot;
    position.record.maxAngularSpeed = 90.0f;
    position.record.distanceSpeed = 300.0f;
    position.record.captureRadius = 50.0f;
    // Each key's tangent runs along x with length 400, the same as the spacing between
    // neighbouring keys.
    position.keys = {CameraKey(-400.0f, 400.0f, 300.0f, 400.0f), CameraKey(0.0f, 400.0f, 300.0f, 400.0f),
                     CameraKey(400.0f, 400.0f, 300.0f, 400.0f)};
    spec.cameraPositionPaths.push_back(position);
    // Across the start's view, at the wall's height.
    CameraLookPathSpec look;
    look.keys = {CameraKey(-200.0f, -260.0f, 150.0f, 400.0f), CameraKey(200.0f, -260.0f, 150.0f, 400.0f)};
    spec.cameraLookPaths.push_back(look);
    // A focus point 5000 beside the player start and 200 above it: outside
    // its activation radius, so it does not pull a camera at the start.
    CameraFocusPointRecord focus{};
    focus.position[0] = 5000.0f;
    focus.position[1] = -200.0f;
    focus.position[2] = 400.0f;
    focus.weight = 100.0f;
    focus.activationRadius = 3000.0f;
    focus.fadeInMode = focus.fadeOutMode = 2;
    focus.fadeInTime = focus.fadeOutTime = 1.0f;
    focus.flags = kFocusPointEnabled | kFocusPointPlayerInRadius;
    spec.cameraFocusPoints.push_back(focus);
    // The unit's request: the combat target focus's weight (command 11).
    CameraRequestEntry weight{};
    weight.type = 11;
    const float half = 0.5f;
    // The float's bytes are copied so that the payload keeps its bit pattern, 0x3F000000 for 0.5,
    // with no numeric conversion.
    std::memcpy(&weight.payload[0], &half, sizeof half);
    spec.cameraRequest.entries = {weight};
    // An anchor 800 before the player start and 400 above it, looking at the
    // player when it starts, blended into, left when the player is 3000 away.
    CameraAnchorRecord anchor{};
    const qel::Vector3 at(0.0f, -1000.0f, 400.0f);
    // Added to the anchor's position this gives (0, -200, 0), the point it faces. Normalised, it
    // is about (0, 0.894, -0.447).
    qel::Vector3 forward(0.0f, 800.0f, -400.0f);
    qel::Vector3Normalize(forward);
    qel::Vector3 right;
    // Forward crossed with world up gives +x here. Its length is about 0.894 because forward is
    // tilted, hence the second normalisation; a forward parallel to up would leave no direction at
    // all.
    qel::Vector3Cross(right, forward, qel::Vector3(0.0f, 0.0f, 1.0f));
    qel::Vector3Normalize(right);
    qel::Vector3 down;
    // Both inputs are unit length and at right angles, so the result, about (0, -0.447, -0.894),
    // needs no normalising.
    qel::Vector3Cross(down, forward, right);
    qel::Matrix4 transform;
    qel::Matrix4FromAxesAndPosition(transform, right, down, forward, at);
    CAMERA_SetAnchorTransform(anchor, transform);
    anchor.distanceLimit = 3000.0f;
    anchor.transitionTime = 0.5f;
    anchor.flags = kAnchorLookAtFocus | kAnchorBlendIn | kAnchorDistanceLimit;
    spec.cameraAnchors.push_back(anchor);
    // A camera spline (index 0), named by the unit script: blended into over
    // 0.75 s and out of over 0.25 s, at a 60 degree view.
    CameraSplineRecord spline{};
    spline.fov = 60.0f;
    spline.blendIn = 0.75f;
    spline.blendOut = 0.25f;
    spec.cameraSplines.push_back(spline);
    // Its keys: rising past the start's left to its right, 600 above, timed.
    CameraSplinePartsSpec parts;
    parts.keys = {SplineKey(-500.0f, 300.0f, 600.0f, 0.0f, 500.0f), SplineKey(0.0f, 300.0f, 600.0f, 1.0f, 500.0f),
                  SplineKey(500.0f, 300.0f, 700.0f, 3.0f, 500.0f)};
    parts.keys[1].events = {CameraSplineEvent{4, 1u, 0.0f}};
    parts.name = "demo spline";
    // This pairs with the spline pushed above because both lists grow by one; they must have had
    // equal lengths before.
    spec.cameraSplineParts.push_back(parts);
    // A follow path of two points beside the start, 600 to its right,
    // nearest the player, moving up to 20 an update, with a look bias.
    CameraFollowPathSpec follow;
    follow.record.progressMode = 0;
    follow.record.maxStep = 20.0f;
    follow.record.yawLimit = 20.0f;
    follow.record.pitchLimit = 10.0f;
    follow.record.flags = kFollowPathLookBias | kFollowPathBiasLimits;
    follow.points = {CameraKey(600.0f, -600.0f, 300.0f, 0.0f, 800.0f), CameraKey(600.0f, 200.0f, 300.0f, 0.0f, 800.0f)};
    spec.cameraFollowPaths.push_back(follow);
}

}  // namespace datagen
