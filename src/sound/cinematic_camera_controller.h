// The cinematic playback's camera controller: the camera tracks of the
// playing cinematic stream as the camera step reads them, frame by frame.
// The handler of a playing full cinematic with camera tracks owns one, fills
// it from each decoded frame (sound/cinematic_data.h lays out the channels)
// and installs it while it plays; at the end it is removed again, so no
// controller exists between cinematics. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

inline constexpr int32_t kCinematicCameraTrackCapacity = 8;

// One camera track's values of one frame.
struct CinematicCameraTrackFrame {
    qel::Matrix4 transform;   // the track in the cinematic's frame (rows axes, row 3 position)
    qel::Vector3 scale;       // a negative component disables the explicit angles
    qel::Vector3 angles;      // explicit Euler angles, when the tracks carry them
    float fov = 0.0f;         // radians
    float flags = 0.0f;       // read as an integer: 0x4 the active track, 0x8 find the unit under the camera
};

struct CinematicCameraController {
    static constexpr uint32_t kTrackActive = 0x4;
    static constexpr uint32_t kTrackFindUnit = 0x8;

    int32_t trackCount = 0;
    int32_t trackIndices[kCinematicCameraTrackCapacity] = {};
    // This frame's and the next frame's values by track index, and the blend
    // fraction between them (unless the frame is exact).
    CinematicCameraTrackFrame frame[kCinematicCameraTrackCapacity];
    CinematicCameraTrackFrame next[kCinematicCameraTrackCapacity];
    float blend = 0.0f;
    bool exactFrame = true;
    bool explicitAngles = false;
    qel::Matrix4 root;
    // What the camera step leaves: the track it drove with, the last field of
    // view, and the cinematic value of the stream unit under the camera.
    int32_t activeTrack = -1;
    float lastFov = 0.0f;
    int32_t unitCinematicValue = 0;
};

// The controller of the playing cinematic, or null.
CinematicCameraController* CINEMATIC_GetCameraController();
void CINEMATIC_SetCameraController(CinematicCameraController* controller);
