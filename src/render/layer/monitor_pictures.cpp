/*
 * Renders the pictures that monitors show and hands them to the models of their display instances.
 * DrawMonitorPictures runs the pass: it updates the registry, then gives each drawn monitor a
 * target, a camera taken from its camera instance or its mirror corners, and a render of the world
 * scene. The registry update has to come before the loop, because it destroys monitors without an
 * owner and so takes them off the drawn list. Each picture starts from a copy of the device's
 * current view; without one nothing is rendered, but the drawn list is still emptied.
 */
#include "render/layer/monitor_pictures.h"

#include <algorithm>
#include <cmath>

#include "data/stream/stream_unit.h"
#include "data/stream/unit_scene.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/record/instance_pool.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_model_instance.h"
#include "render/backend/pc_render_target.h"
#include "render/layer/instance_drawable.h"
#include "render/layer/monitor_drawable.h"
#include "render/layer/render_layer.h"
#include "render/layer/render_view.h"
#include "render/scene/render_view_desc.h"
#include "render/scene/scene.h"
#include "render/scene/world_scene.h"

namespace qel {

namespace {

constexpr float kDegreesToRadians = 0.0174533f;
constexpr int32_t kMirrorViewPreset = 1;
uint64_t s_picturesRendered = 0;
// Goes up by one for each monitor that gets its first target, so words are not handed out twice.
uint32_t s_nextPictureWord = kMonitorPictureWordBase;

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Each model instance of the instance's own drawable.
template <typename F>
void ForEachModel(Instance* instance, F apply) {
    // A null instance or one without an instance drawable gives no models, so callers can pass an
    // unresolved handle's result straight in.
    InstanceDrawable* drawable = instance != nullptr ? InstanceDrawable::FromDrawable(instance->drawable) : nullptr;
    for (int32_t i = 0; drawable != nullptr && i < drawable->GetModelInstanceCount(); ++i) {
        InstanceModelInstance* model = drawable->GetModelInstance(i);
        if (model != nullptr && model->Render() != nullptr) apply(*model->Render());
    }
}

// Returns true with a target in place, either kept from an earlier pass or made now. The word is
// assigned only once a target exists and is kept when the target has to be made again.
bool MakeTarget(MonitorDrawable& monitor) {
    if (monitor.m_renderTarget != nullptr) return true;
    PCRenderDevice* device = GetPCRenderDevice();
    if (device == nullptr) return false;
    monitor.m_renderTarget = device->CreateRenderTarget(kMonitorTargetSize, kMonitorTargetSize, kMonitorTargetFlags);
    if (monitor.m_renderTarget == nullptr) return false;
    if (monitor.m_pictureWord == 0) monitor.m_pictureWord = s_nextPictureWord++;
    return true;
}

}  // namespace

void UpdateMonitorRegistry() {
    // Comes before the loop, so the targets of monitors destroyed below stay queued until the next
    // call.
    MONITOR_ReleaseQueuedTargets();
    for (int32_t i = 0; i < MONITOR_Count();) {
        MonitorDrawable* monitor = MONITOR_Get(i);
        if (monitor->m_handles[MonitorDrawable::kOwnerHandle].Get() == nullptr) {
            // The last entry takes its place and is looked at in its turn.
            MONITOR_Destroy(monitor);
            continue;
        }
        // Instances placed in units that stream in later are found then. The
        // display keeps its own drawable, whose model shows the picture: an
        // instance's tear-down deletes its drawable, so the monitor (its
        // owner's drawable) cannot be a second instance's too; it is listed
        // when its owner is drawn.
        InstanceHandle& display = monitor->m_handles[MonitorDrawable::kDisplayHandle];
        // Searched again on each pass while the handle finds nothing, which also picks up an
        // instance that went away and came back. An id of 0 is not searched for.
        if (display.Get() == nullptr && monitor->m_definition.displayId != 0)
            display.Set(INSTANCE_FindByIntroUniqueID(monitor->m_definition.displayId));
        InstanceHandle& camera = monitor->m_handles[MonitorDrawable::kCameraHandle];
        if (monitor->m_kind == kMonitorCamera && camera.Get() == nullptr && monitor->m_definition.cameraId != 0)
            camera.Set(INSTANCE_FindByIntroUniqueID(monitor->m_definition.cameraId));
        ++i;
    }
}

// Changes the caller's view for the render and then puts its camera and clear colour back. Returns
// false, with nothing changed, when the device, scene, view or target is missing.
bool RenderSceneToTarget(const RenderToTargetRecord& record) {
    PCRenderDevice* device = GetPCRenderDevice();
    Scene* scene = SCENE_GetWorldScene();
    if (device == nullptr || scene == nullptr || record.view == nullptr || record.target == nullptr) return false;
    RenderViewDesc& view = *record.view;
    float colour[4];
    std::copy(view.clearColor, view.clearColor + 4, colour);
    const Matrix4 camera = view.camera;
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::copy(black, black + 4, view.clearColor);
    for (int k = 0; k < 4; ++k) view.clipPlane[k] = record.clipPlane[k];
    view.clipPlaneEnabled = record.clip ? 1 : 0;
    // Read before the preset is changed, so that SCENE_RestoreViewMaskState can bring back the
    // state of the view around this picture.
    const SceneViewMaskState masks = SCENE_GetViewMaskState();
    // The device reads a scene's fog when the scene ends: the picture's fog
    // is set inside its own scene, and the view's is given back afterwards
    // (also when the picture's scene was refused and the setting went to
    // the view's scene).
    const SceneStateBlock kept = device->StateBlock();
    device->BeginScene(view, static_cast<PCBaseRenderTarget*>(record.target), nullptr, nullptr);
    device->SetFogParams(30000.0f, 50000.0f, 0.5f, 0.5f, 0.5f, false);
    // With a preset other than 0, MonitorDrawable::Draw returns at once. Monitors met inside a
    // picture are thus not added to the drawn list that DrawMonitorPictures is walking.
    SCENE_SetViewMaskPreset(kMirrorViewPreset);
    scene->Render(view, nullptr, 0);
    device->EndScene();
    device->SetFogParams(kept.fogStart, kept.fogEnd, kept.fogColor[0], kept.fogColor[1], kept.fogColor[2],
                         kept.fogEnabled != 0);
    SCENE_RestoreViewMaskState(masks);
    // Clipping is left off whatever it was before; the plane's numbers stay in the view.
    view.clipPlaneEnabled = 0;
    view.camera = camera;
    std::copy(colour, colour + 4, view.clearColor);
    ++s_picturesRendered;
    return true;
}

bool MonitorCameraMatrix(const MonitorDrawable& monitor, Matrix4& out) {
    const Instance* camera = monitor.m_handles[MonitorDrawable::kCameraHandle].Get();
    if (camera == nullptr) return false;
    if (camera->boneMatrices != nullptr) {
        // The first bone gives both position and rotation. Without bones only the position is
        // known, so the camera keeps the identity's axes.
        out = camera->boneMatrices[0];
    } else {
        out = kMatrix4Identity;
        out.m[3][0] = camera->position.x;
        out.m[3][1] = camera->position.y;
        out.m[3][2] = camera->position.z;
    }
    // The camera looks from where its unit stands in the world.
    float offset[3];
    STREAM_GetUnitOffset(STREAM_GetStreamUnitWithID(camera->streamUnitID), offset);
    // Moves the position from the unit's space to the world's: x of 100 in a unit offset by 5000
    // becomes 5100.
    for (int k = 0; k < 3; ++k) out.m[3][k] += offset[k];
    return true;
}

bool MonitorDeviceCamera(const MonitorDrawable& monitor, Matrix4& out) {
    Matrix4 camera;
    // On failure `out` is left alone; DrawMonitorPictures relies on this to keep the view's own
    // camera.
    if (!MonitorCameraMatrix(monitor, camera)) return false;
    out = RENDER_DeviceCameraFromGame(camera);
    return true;
}

// Builds the mirror's plane, its matrix and the monitor's quad from three corner markers on the
// display. Corner 1 is the one both edges start from. When it returns false, none of the outputs
// has been written.
bool MirrorGeometry(MonitorDrawable& monitor, float plane[4], float normal[3], Matrix4& out) {
    Instance* display = monitor.m_handles[MonitorDrawable::kDisplayHandle].Get();
    if (display == nullptr) return false;
    float corner[4][3];
    for (int i = 0; i < 3; ++i) {
        Matrix4 marker;
        if (!INSTANCE_GetMarkerMatrix(display, kMirrorCornerMarkers[i], marker, false)) return false;
        for (int k = 0; k < 3; ++k) corner[i][k] = marker.m[3][k];
    }
    // The fourth corner completes a parallelogram: (2,0,0), (0,0,0) and (0,1,0) give (2,1,0).
    for (int k = 0; k < 3; ++k) corner[3][k] = corner[2][k] - corner[1][k] + corner[0][k];
    float e1[3], e2[3];
    for (int k = 0; k < 3; ++k) {
        e1[k] = corner[0][k] - corner[1][k];
        e2[k] = corner[2][k] - corner[1][k];
    }
    // The cross product of the edges. For those corners e1 is (2,0,0), e2 is (0,1,0) and n is
    // (0,0,2), which becomes the normal (0,0,1). Swapping corners 0 and 2 would turn the normal
    // round.
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float length = std::sqrt(Dot3(n, n));
    const float edge = std::sqrt(Dot3(e1, e1));
    // Corners in line have no plane: no picture rather than a NaN view.
    if (!(length > 0.0f) || !(edge > 0.0f) || !std::isfinite(length)) return false;
    for (int k = 0; k < 3; ++k) {
        normal[k] = n[k] / length;
        e1[k] /= edge;
    }
    // The normal and e1 are perpendicular and of unit length by now, so their cross product needs
    // no scaling.
    const float up[3] = {normal[1] * e1[2] - normal[2] * e1[1], normal[2] * e1[0] - normal[0] * e1[2],
                         normal[0] * e1[1] - normal[1] * e1[0]};
    out = kMatrix4Identity;
    for (int k = 0; k < 3; ++k) {
        out.m[0][k] = e1[k];
        out.m[1][k] = up[k];
        out.m[2][k] = normal[k];
        // The midpoint of opposite corners 0 and 2 is the quad's centre, here (1, 0.5, 0).
        out.m[3][k] = 0.5f * (corner[0][k] + corner[2][k]);
    }
    for (int k = 0; k < 3; ++k) plane[k] = normal[k];
    // Makes the plane pass through the centre. With normal (0,0,1) and a centre at z = 5 this is
    // -5, so a point at z = 7 gives 2, its distance in front.
    plane[3] = -Dot3(normal, out.m[3]);
    MonitorMirrorQuad& quad = monitor.m_mirrorQuad;
    // Listed in corner order: u grows from corner 1 to corner 0, v from corner 1 to corner 2. The
    // two triangles share the diagonal between corners 3 and 1.
    static constexpr float kUv[4][2] = {{1.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    static constexpr uint16_t kTriangles[2][3] = {{3, 1, 0}, {3, 2, 1}};
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 3; ++k) quad.position[i][k] = corner[i][k];
        quad.uv[i][0] = kUv[i][0];
        quad.uv[i][1] = kUv[i][1];
    }
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 3; ++k) quad.triangles[t][k] = kTriangles[t][k];
    return true;
}

void ReflectViewMatrix(Matrix4& matrix, Matrix4& textureMatrix, const float plane[4], const RenderViewDesc& view) {
    // The reflected camera has to be made first, because the texture matrix is worked out from it.
    MirrorMatrixAboutPlane(matrix, view.camera, plane);
    ProjectedTextureMatrix(textureMatrix, matrix, view);
}

// Returns 0 for a full picture and 1 for one faded out, which is also the answer without a viewer.
float MirrorFade(const MonitorDrawable& monitor, const float normal[3], const Matrix4& mirror, const Instance* viewer) {
    if (viewer == nullptr) return 1.0f;
    const float to[3] = {viewer->position.x - mirror.m[3][0], viewer->position.y - mirror.m[3][1],
                         viewer->position.z - mirror.m[3][2]};
    // The distance to the mirror's plane, not to its centre: moving sideways along the mirror
    // changes nothing, and both sides count alike.
    const float distance = std::fabs(Dot3(normal, to));
    const float nearDistance = monitor.m_definition.fadeNear;
    const float farDistance = monitor.m_definition.fadeFar;
    // Fade distances that meet switch the picture off at the far one rather
    // than dividing by nothing.
    if (!(farDistance > nearDistance)) return distance > farDistance ? 1.0f : 0.0f;
    // With near 1000 and far 3000, a distance of 1500 gives 0.25.
    const float t = (distance - nearDistance) / (farDistance - nearDistance);
    return std::clamp(t, 0.0f, 1.0f);
}

// Passes seven rows of four floats to the display's models: rows 0 to 3 the texture matrix, row 4
// the viewer's position, row 5 the picture's strength and the plane's direction, row 6 the normal.
// The texture matrix must already be this view's. Returns the fade.
float ApplyMirrorParameters(MonitorDrawable& monitor, const Matrix4& mirror, const float normal[3],
                            const float plane[4], const Instance* viewer) {
    const float t = MirrorFade(monitor, normal, mirror, viewer);
    float rows[7][4] = {};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) rows[r][k] = monitor.m_textureMatrix.m[r][k];
    if (viewer != nullptr) {
        rows[4][0] = viewer->position.x;
        rows[4][1] = viewer->position.y;
        rows[4][2] = viewer->position.z;
    }
    rows[4][3] = 1.0f;
    // A strength of 0.8 with a fade of 0.25 gives 0.6; without a viewer it is 0.
    rows[5][0] = (1.0f - t) * monitor.m_definition.strength;
    for (int k = 0; k < 3; ++k) {
        rows[5][k + 1] = plane[k];
        rows[6][k] = normal[k];
    }
    ForEachModel(monitor.m_handles[MonitorDrawable::kDisplayHandle].Get(), [&](PCRenderModelInstance& model) {
        for (uint32_t i = 0; i < 7; ++i) model.SetParam(i, rows[i]);
        model.SetMaterialWord(kMaterialIdAll, 0, monitor.m_pictureWord);
    });
    return t;
}

int32_t DrawMonitorPictures(const Instance* viewer) {
    // Noted before the registry update, so a forced monitor whose owner is gone is dropped from
    // the list again.
    if (RENDER_IsCinematicActive() && MONITOR_IsForced()) MONITOR_NoteDrawn(MONITOR_GetForced());
    UpdateMonitorRegistry();
    PCRenderDevice* device = GetPCRenderDevice();
    const RenderViewDesc* current = device != nullptr ? device->GetViewParams() : nullptr;
    int32_t rendered = 0;
    for (int32_t i = 0; current != nullptr && i < MONITOR_DrawnCount(); ++i) {
        MonitorDrawable& monitor = *MONITOR_GetDrawn(i);
        if (!MakeTarget(monitor)) continue;
        // A fresh copy for each monitor keeps one picture's camera and field of view out of the
        // next. The record points at this copy, so changes made to it further down still reach the
        // render.
        RenderViewDesc view = *current;
        RenderToTargetRecord record{&view, monitor.m_renderTarget, {0.0f, 0.0f, 1.0f, 0.0f}, false};
        Matrix4 mirror;
        float normal[3] = {0.0f, 0.0f, 1.0f};
        float plane[4] = {0.0f, 0.0f, 1.0f, 0.0f};
        const bool isMirror = monitor.m_kind == kMonitorMirror;
        if (isMirror) {
            if (!MirrorGeometry(monitor, plane, normal, mirror)) continue;
            Matrix4 matrix = mirror;
            // A mirror with its own view skips the reflection: it looks out along its own matrix,
            // and its texture matrix stays as it was.
            if (!monitor.m_ownView) ReflectViewMatrix(matrix, monitor.m_textureMatrix, plane, view);
            view.camera = matrix;
            std::copy(plane, plane + 4, record.clipPlane);
            record.clip = true;
        } else {
            view.fieldOfView = monitor.m_definition.fieldOfView * kDegreesToRadians;
            // Without its camera the monitor shows the view it is seen from
            // (already the device's).
            MonitorDeviceCamera(monitor, view.camera);
        }
        // A monitor skipped here or earlier leaves its display's parameters and picture word
        // untouched.
        if (!RenderSceneToTarget(record)) continue;
        ++rendered;
        if (isMirror) {
            // The display's own draws that follow are unlit by the scene's lights.
            device->SetLightLists(true, nullptr, 0, nullptr, 0, 0xFFFFFFFFu, false);
            ApplyMirrorParameters(monitor, mirror, normal, plane, viewer);
        } else {
            ForEachModel(monitor.m_handles[MonitorDrawable::kDisplayHandle].Get(),
                         [&](PCRenderModelInstance& model) { model.SetMaterialWord(kMaterialIdAll, 0, monitor.m_pictureWord); });
        }
    }
    // Empties the list even when no picture was made, so the next pass sees only monitors noted
    // after this one.
    MONITOR_ClearDrawn();
    return rendered;
}

uint64_t MONITOR_PicturesRendered() { return s_picturesRendered; }

}  // namespace qel
