// A monitor screen: shows a camera view of its unit on an instance, or a
// mirror's reflection of the world. The monitor override sets it up; the
// global lists below are what the picture pass (monitor_pictures.h) reads.
// A live monitor is its instance's drawable: the scene draws it like any
// instance and its draw lists it for the next view's pictures. Main thread
// only.
#pragma once
#include <cstdint>
#include <vector>

#include "core/math/matrix.h"
#include "instance/record/instance_handle.h"
#include "render/layer/instance_drawable.h"

struct Instance;
struct LevelCameraView;

namespace qel {

class IRenderTarget;

enum MonitorKind : int32_t { kMonitorCamera = 0, kMonitorMirror = 1 };

// What the monitor object family gives a monitor's picture pass.
struct MonitorDefinition {
    float fieldOfView = 60.0f;   // degrees (camera monitor)
    float fadeNear = 0.0f;       // mirror: the picture fades out from here
    float fadeFar = 0.0f;        // to here
    float strength = 1.0f;       // mirror
    uint32_t cameraId = 0;       // intro unique ids; 0 = none
    uint32_t displayId = 0;
};

// A mirror's picture quad, rebuilt for each view from its display's corners.
struct MonitorMirrorQuad {
    float position[4][3] = {};
    float uv[4][2] = {};
    uint16_t triangles[2][3] = {};
};

// Made with `new (std::nothrow)` on the engine heap like every instance
// drawable; the monitor list owns it until its instance takes it as its
// drawable, after which the instance's tear-down deletes it.
class MonitorDrawable : public InstanceDrawable {
public:
    enum Handle : int32_t { kCameraHandle = 0, kDisplayHandle = 1, kOwnerHandle = 2 };

    explicit MonitorDrawable(Instance* instance);
    // Leaves the monitor list and the monitors-drawn list, queues its picture
    // target for release and stops being the current monitor.
    ~MonitorDrawable() override;
    MonitorDrawable(const MonitorDrawable&) = delete;
    MonitorDrawable& operator=(const MonitorDrawable&) = delete;

    // The scene drew the monitor in a view: outside reflection and mirror
    // views (view-mask preset 0) a live monitor draws its instance with the
    // world matrix of its previous draw, keeps this one and is listed, once,
    // for the next view's picture pass.
    void Draw(const Matrix4& world, int32_t flag) override;

    uint8_t m_screen = 0;                 // which screen the monitor shows
    const uint8_t* m_settings = nullptr;  // the intro's monitor settings
    const uint8_t* m_view = nullptr;      // the unit's 96-byte camera-view record, or null
    bool m_live = false;                  // its unit has camera views: it is the instance's drawable
    float m_value = 0.0f;

    // The picture pass.
    IRenderTarget* m_renderTarget = nullptr;  // 75 x 75, made on first use
    int32_t m_kind = kMonitorCamera;
    MonitorDefinition m_definition;
    InstanceHandle m_handles[3];              // camera, display, owner
    MonitorMirrorQuad m_mirrorQuad;
    bool m_ownView = false;                   // mirror: drawn from the mirror's own matrix
    Matrix4 m_lastWorld = kMatrix4Identity;   // the world matrix of the last draw
    Matrix4 m_textureMatrix = kMatrix4Identity;  // mirror: world to picture texture
    // The material word value that names the picture texture (0 before it
    // has a target): device words are 32 bits, the texture is not in the arena.
    uint32_t m_pictureWord = 0;
};

// Takes the monitor's kind and picture definition from the camera view of
// its unit it shows. A field of view outside (0, 180) degrees keeps the
// default; the camera and display instances are found by the next pass.
void MONITOR_ApplyCameraView(MonitorDrawable& monitor, const LevelCameraView& view);

// Every monitor made, in order; the list owns them.
void MONITOR_Append(MonitorDrawable* monitor);
int32_t MONITOR_Count();
MonitorDrawable* MONITOR_Get(int32_t index);
// The monitor shown last (null when none).
MonitorDrawable* MONITOR_GetCurrent();
void MONITOR_SetCurrent(MonitorDrawable* monitor);
// Frees every monitor; the current one goes too. Instances whose drawable is
// a monitor must have let go of it first.
void MONITOR_ClearList();
// Takes the monitor out of the registry (the last entry takes its place)
// and destroys it; false when it is not registered.
bool MONITOR_Destroy(MonitorDrawable* monitor);

// The monitors drawn in views since the last picture pass, each once.
void MONITOR_NoteDrawn(MonitorDrawable* monitor);
int32_t MONITOR_DrawnCount();
MonitorDrawable* MONITOR_GetDrawn(int32_t index);
void MONITOR_ClearDrawn();
// Their list itself (one of the render layer's per-frame arrays): add only
// through MONITOR_NoteDrawn.
std::vector<MonitorDrawable*>& MONITOR_DrawnList();
// The monitor a cinematic shows even when no view sees it.
void MONITOR_SetForced(MonitorDrawable* monitor, bool forced);
MonitorDrawable* MONITOR_GetForced();
bool MONITOR_IsForced();
// Picture targets of destroyed monitors, released by the next pass.
void MONITOR_QueueTargetRelease(IRenderTarget* target);
int32_t MONITOR_QueuedTargetCount();
void MONITOR_ReleaseQueuedTargets();
// The device is gone and took its targets with it: monitors and the queue
// forget theirs (new ones are made on the next device).
void MONITOR_ForgetTargets();
// The monitor whose picture word this is (null when none).
MonitorDrawable* MONITOR_FindByPictureWord(uint32_t word);

}  // namespace qel
