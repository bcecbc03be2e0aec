/*
 * Turns a view's camera and viewport into a render description and begins its device scene.
 * SetupView drives the path: it asks the hooks for field of view and camera, FillViewDesc
 * completes the description and sets the device fog, BeginViewScene hands an adjusted copy to the
 * device, and the water reflection is then drawn or its owners dropped. The hooks, the layout
 * table, the shared and default views and the view state are statics that these functions share. A
 * hook that is not installed is replaced by a fallback value.
 */
#include "render/layer/render_view.h"

#include "core/tracker/game_tracker.h"
#include "data/objects/general_bank.h"
#include "data/objects/global_banks.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_render_device.h"
#include "render/layer/render_layer.h"
#include "render/layer/screen_colour.h"

namespace {
RenderViewHooks s_hooks;
RenderView s_sharedView;
RenderView s_defaultView;
RenderViewState s_state;
const float* s_layout = nullptr;
uint32_t s_layoutCount = 0;
bool s_layoutGiven = false;

// The display aspect ratio of the device settings (kept x 10,000).
float DisplayAspect() {
    const qel::PCDeviceManager* dm = qel::GetDeviceManager();
    // Without a device manager 13333 stands in, which gives 1.3333.
    const int32_t setting = dm != nullptr ? dm->CurrentSettings().aspectRatio : 13333;
    return static_cast<float>(setting) / 10000.0f;
}

// A table set by RENDER_SetViewportLayout wins over the general bank's. The bank is looked up
// again on each call, so one that arrives later is picked up; with neither, the table is null and
// the count 0.
void LayoutTable(const float*& table, uint32_t& count) {
    if (s_layoutGiven) {
        table = s_layout;
        count = s_layoutCount;
        return;
    }
    table = nullptr;
    count = 0;
    const auto* bank = static_cast<const GeneralBankRecord*>(GetGlobalBanks().general.data);
    if (bank != nullptr && !bank->viewportLayout.IsNull()) {
        table = bank->viewportLayout.Get();
        count = bank->viewportLayoutCount;
    }
}

}  // namespace

void RENDER_SetViewHooks(const RenderViewHooks& hooks) { s_hooks = hooks; }
const RenderViewHooks& RENDER_GetViewHooks() { return s_hooks; }

int32_t RENDER_PlayerCount() { return s_hooks.playerCount != nullptr ? s_hooks.playerCount() : 0; }
Player* RENDER_GetPlayer(int32_t index) {
    return s_hooks.player != nullptr && index >= 0 ? s_hooks.player(index) : nullptr;
}
Instance* RENDER_PlayerInstance(const Player* player) {
    return player != nullptr && s_hooks.instanceOf != nullptr ? s_hooks.instanceOf(player) : nullptr;
}
CameraManager* RENDER_CameraManagerOf(const Player* player) {
    return player != nullptr && s_hooks.cameraManagerOf != nullptr ? s_hooks.cameraManagerOf(player) : nullptr;
}
bool RENDER_IsCinematicActive() {
    // The hook is asked only while the tracker holds a current cinematic.
    return gGT.currentCinematic != nullptr && s_hooks.cinematicActive != nullptr && s_hooks.cinematicActive();
}
bool RENDER_IsDebugCamera() { return (gGT.stateFlags & kStateFlagDebugCamera) != 0; }

RenderView& RENDER_GetSharedView() { return s_sharedView; }
RenderView& RENDER_GetDefaultView() { return s_defaultView; }
RenderViewState& RENDER_GetViewState() { return s_state; }

// Only the pointer is kept, so the table must outlive its use here. Null goes back to the bank's
// table.
void RENDER_SetViewportLayout(const float* table, uint32_t count) {
    s_layout = table;
    s_layoutCount = table != nullptr ? count : 0;
    s_layoutGiven = table != nullptr;
}

void RENDER_LayoutViewport(qel::RenderViewDesc& desc, int32_t viewIndex, bool onlyFirstView) {
    // Viewport: left, top, width, height; full screen unless the table says
    // otherwise. Values the table does not reach keep the defaults.
    float left = 0.0f, top = 0.0f, width = 1.0f, height = 1.0f;
    const int32_t views = onlyFirstView ? 1 : RENDER_PlayerCount();
    const float* table = nullptr;
    uint32_t count = 0;
    LayoutTable(table, count);
    auto at = [&](uint32_t i, float& out) {
        if (table != nullptr && i < count) out = table[i];
    };
    // With no players the view stays full screen, even when a table exists.
    if (table != nullptr && views > 0) {
        uint32_t row = kViewportLayoutOneView;
        if (views == 2) row = kViewportLayoutTwoViews;
        if (views >= 3) row = kViewportLayoutManyViews;
        at(row + 0, width);
        at(row + 1, height);
        // Highest view index that has a position in the row; three views use the same row as four.
        // An index outside the range still gets the row's size but stays at left 0, top 0.
        const int32_t maxIndex = views == 1 ? 0 : views == 2 ? 1 : 3;
        if (viewIndex == 0) {
            at(row + 2, top);
            at(row + 3, left);
        } else if (viewIndex > 0 && viewIndex <= maxIndex) {
            // A row holds width, height, then a top and left pair per view, top first. View 2 of
            // four reads its top at row + 6 and its left at row + 7.
            const uint32_t pair = row + 4 + 2 * static_cast<uint32_t>(viewIndex - 1);
            at(pair + 0, top);
            at(pair + 1, left);
        }
    }
    desc.viewport[0] = left;
    desc.viewport[1] = top;
    desc.viewport[2] = width;
    desc.viewport[3] = height;
}

// Negates the camera's second axis row and leaves the position row alone; applying it twice gives
// the first matrix back.
qel::Matrix4 RENDER_DeviceCameraFromGame(const qel::Matrix4& camera) {
    qel::Matrix4 device = camera;
    for (int k = 0; k < 3; ++k) device.m[1][k] = -camera.m[1][k];
    return device;
}

void FillViewDesc(qel::RenderViewDesc& desc, int32_t viewIndex, bool onlyFirstView, const qel::Matrix4& camera,
                  float fieldOfView, float aspect) {
    RENDER_LayoutViewport(desc, viewIndex, onlyFirstView);
    desc.camera = RENDER_DeviceCameraFromGame(camera);
    desc.nearPlane = s_state.nearDistance;
    desc.farPlane = s_state.farDistance;
    desc.fieldOfView = fieldOfView;
    desc.aspect = aspect;
    desc.clearMode = 3;
    for (int k = 0; k < 3; ++k) desc.clearColor[k] = s_state.environmentColour[k];
    desc.clearColor[3] = s_state.colourFourth;
    if (qel::PCRenderDevice* device = qel::GetPCRenderDevice()) {
        const FogOverride& fog = RENDER_GetFogOverride();
        if (fog.on) {
            // The override's colour is in 0..255 and the device takes 0..1, so 51 becomes 0.2. The
            // view state below keeps the 0..255 values.
            device->SetFogParams(fog.nearDistance, fog.farDistance, fog.colour[0] / 255.0f, fog.colour[1] / 255.0f,
                                 fog.colour[2] / 255.0f, true);
            for (int k = 0; k < 3; ++k) s_state.deviceFogColour[k] = fog.colour[k];
            s_state.deviceFogSet = true;
        } else
            device->SetFogParams(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false);
    }
    s_state.queuedItems = 0;
}

namespace {
// Begins the device scene of a view's description (no target: the main
// picture).
void BeginViewScene(const RenderView& view) {
    qel::RenderViewDesc copy = view.desc;
    // During a cinematic a near plane beyond 150 moves 100 closer: 200 becomes 100, while 150
    // stays. Only the copy changes, so the view's own description keeps its distance for the
    // reflection pass.
    if (RENDER_IsCinematicActive() && copy.nearPlane > 150.0f) copy.nearPlane -= 100.0f;
    // Must be read before the state is overwritten below, or the scene would get its own camera as
    // the previous one.
    copy.previousCamera = s_state.previousViewMatrix;
    copy.alphaPass = 1;
    if (qel::PCRenderDevice* device = qel::GetPCRenderDevice()) device->BeginScene(copy, nullptr, nullptr, nullptr);
    s_state.previousViewMatrix = copy.camera;
    s_state.currentViewMatrix = copy.camera;
}
}  // namespace

void SetupView(RenderView* view, bool drawReflection, bool onlyFirstView) {
    if (view == nullptr) view = &s_defaultView;
    float aspect = DisplayAspect();
    // Scales the display's aspect by the viewport's shape: full width and half height turn 1.3333
    // into 2.6667. The test keeps a zero height from dividing.
    if (view->desc.viewport[3] > 0.0f) aspect = aspect * view->desc.viewport[2] / view->desc.viewport[3];
    const Player* viewed = view->viewedPlayer;
    // The fallback is 60 degrees in radians.
    const float fov = s_hooks.playerFov != nullptr ? s_hooks.playerFov(viewed, aspect) : 1.0471976f;
    const qel::Matrix4 camera = s_hooks.cameraTransform != nullptr ? s_hooks.cameraTransform(viewed) : qel::kMatrix4Identity;
    FillViewDesc(view->desc, view->viewIndex, onlyFirstView, camera, fov, aspect);
    // The scene has to be begun before the reflection pass below, which relies on it.
    BeginViewScene(*view);
    // The plane a view's scene render registers is reflected by the next
    // view that reflects; one that does not forgets it.
    qelRenderLayer* layer = qelRenderLayer::GetInstance();
    // The reflection pass can return without beginning a scene, so the counter is compared before
    // and after to learn whether one was really begun.
    const uint64_t begun = layer->ReflectionsBegun();
    if (drawReflection)
        layer->DrawWaterReflection(view->desc);
    else
        layer->RemoveAllReflectionOwners();
    s_state.reflectionDrawn = layer->ReflectionsBegun() != begun;
    // The ordinary-view mask preset is not selected yet: the level lights
    // the units stream in carry no ordinary-view bit (0x1000000) of their
    // own, and under the preset they would light nothing. The scene's masks
    // stay open until the lights carry their view bits.
    ++s_state.viewsSetUp;
}
