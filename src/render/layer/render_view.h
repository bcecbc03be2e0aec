// The views of a frame: the view record (one in every player, one shared view
// for the debug camera, one default view), the set-up that fills a view's
// description from its player's camera and the viewport layout and begins
// its device scene, and the view state the queries and effects read. What
// the views need of players and cameras comes through RenderViewHooks, which
// the game installs at start-up. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "render/scene/render_view_desc.h"

class CameraManager;
class Player;
struct Instance;
struct StreamUnit;

struct RenderView {
    Player* viewedPlayer = nullptr;    // whose camera the view looks through; null in the shared view
    int32_t viewIndex = 0;             // the view's slot in the viewport layout
    qel::RenderViewDesc desc;          // handed to the scene and the device
    CameraManager* cameraManager = nullptr;
};

// What the views ask of the players and their cameras. Every member may be
// null: the answers are then those of a game without players.
struct RenderViewHooks {
    int32_t (*playerCount)() = nullptr;
    // The single-camera setting: every player looks through the first one's camera.
    bool (*singleCamera)() = nullptr;
    Player* (*player)(int32_t index) = nullptr;   // null past the count
    RenderView* (*viewOf)(Player* player) = nullptr;
    Instance* (*instanceOf)(const Player* player) = nullptr;
    CameraManager* (*cameraManagerOf)(const Player* player) = nullptr;
    // Vertical field of view (radians) and camera-to-world matrix of the
    // player's camera (null: the default camera).
    float (*playerFov)(const Player* player, float aspect) = nullptr;
    qel::Matrix4 (*cameraTransform)(const Player* player) = nullptr;
    // The camera-to-world matrix of the camera that views the instance.
    qel::Matrix4 (*instanceCameraTransform)(const Instance* instance) = nullptr;
    // The view matrix kept in the player's camera block.
    const qel::Matrix4* (*playerViewMatrix)(const Player* player) = nullptr;
    // 192 / the player's projection value (the first player's for null); 0
    // without players.
    float (*ratio192)(const Player* player) = nullptr;
    bool (*cameraUnderWater)(CameraManager* manager) = nullptr;
    // 6 model-view camera current, 11 gameplay camera current, else -1.
    int32_t (*cameraKind)(CameraManager* manager) = nullptr;
    // The camera-to-world matrix of the manager's current camera.
    qel::Matrix4 (*currentCameraTransform)(CameraManager* manager) = nullptr;
    // The debug camera's manager and view matrix (the game tracker's own).
    CameraManager* (*debugCameraManager)() = nullptr;
    const qel::Matrix4* (*debugViewMatrix)() = nullptr;
    // The player's stored water surface height and its current water volume
    // instance (null when not in one).
    float (*waterSurface)(const Player* player) = nullptr;
    Instance* (*waterVolume)(const Player* player) = nullptr;
    float (*waveHeight)(Instance* volume, const qel::Vector3& point) = nullptr;
    // The once-per-frame guards of the object families, reset before the
    // frame; and the per-frame lists cleared after it.
    void (*resetFrameGuards)() = nullptr;
    // A cinematic is current and reports itself active (it has a stream and
    // its active byte is set).
    bool (*cinematicActive)() = nullptr;
    void (*endOfFrame)() = nullptr;
    // Clears the drawn-this-view bit of every instance of the instance lists.
    void (*clearDrawnThisView)() = nullptr;
    // The player's biased view direction (four values); false without a
    // camera manager.
    bool (*biasedViewDirection)(const Player* player, float out[4]) = nullptr;
    // The instance's health, current / maximum (0 without health).
    float (*healthFraction)(const Instance* instance) = nullptr;
    // The fraction of the player's counter block.
    float (*counterFraction)(const Player* player) = nullptr;
    // The water volume's data marks a surface the camera may look down on.
    bool (*waterVolumeHasSurface)(Instance* volume) = nullptr;
    // The instance's player holds the item that turns the sample pass on.
    bool (*sampleItemHeld)(const Instance* instance) = nullptr;
    // The stream unit id of the cinematic that plays (the current cinematic
    // handler's), -1 when none plays.
    int32_t (*cinematicUnitId)() = nullptr;
    // The unit the camera viewing the instance looks into across a unit
    // boundary between it and its target, or null.
    StreamUnit* (*unitTowardsInstance)(const Instance* instance) = nullptr;
};
void RENDER_SetViewHooks(const RenderViewHooks& hooks);
const RenderViewHooks& RENDER_GetViewHooks();

// The hooks' answers with their fallbacks.
int32_t RENDER_PlayerCount();
Player* RENDER_GetPlayer(int32_t index);
Instance* RENDER_PlayerInstance(const Player* player);
CameraManager* RENDER_CameraManagerOf(const Player* player);
bool RENDER_IsDebugCamera();

bool RENDER_IsCinematicActive();

// The shared view (debug camera) and the default view (a set-up given none).
RenderView& RENDER_GetSharedView();
RenderView& RENDER_GetDefaultView();

// The views' module state.
struct RenderViewState {
    float nearDistance = 16.0f;
    float farDistance = 12000.0f;
    float environmentColour[3] = {};   // 0..1
    float colourFourth = 0.0f;
    float ambientColour[3] = {};       // 0..255
    float deviceFloat = 0.0f;
    // The fog colour (0..255) last handed to the device with fog on, and
    // whether any was.
    float deviceFogColour[3] = {};
    bool deviceFogSet = false;
    // The view matrix of the view most recently begun (what the particles
    // and the 2D items read), and the one a next view gets as its previous.
    qel::Matrix4 currentViewMatrix;
    qel::Matrix4 previousViewMatrix;
    // Views set up since start (the exit line's count).
    uint64_t viewsSetUp = 0;
    // 2D items queued for the overlay pass; a view's set-up drops them.
    int32_t queuedItems = 0;
    // Whether the last set-up ran the reflection pass.
    bool reflectionDrawn = false;
};
RenderViewState& RENDER_GetViewState();

// The viewport layout table (floats, see the general bank); null or a
// count of 0 leaves every view full screen. Set from the general bank by
// the render layer at each set-up unless a table was given here.
void RENDER_SetViewportLayout(const float* table, uint32_t count);

// The viewport of `desc` laid out from the layout table for view
// `viewIndex` (1 view with only-first-view, else the player count); the
// rest of the description is left as it is.
void RENDER_LayoutViewport(qel::RenderViewDesc& desc, int32_t viewIndex, bool onlyFirstView);
// The game's cameras give their matrix as rows right, down, forward and
// position (a right-handed frame in the z-up world); the device takes
// right, up, forward, position, with up +y on the screen. Row 1 turns round
// and nothing else changes, so handing a game camera straight to the
// device shows its picture upside down.
qel::Matrix4 RENDER_DeviceCameraFromGame(const qel::Matrix4& camera);
// Fills `desc` for one view: viewport from the layout table (1 view with
// only-first-view, else the player count), the view matrix (the game
// camera matrix as the device takes it), near, far, field of view, aspect,
// colour; sets the device's fog and drops the queued 2D items.
void FillViewDesc(qel::RenderViewDesc& desc, int32_t viewIndex, bool onlyFirstView, const qel::Matrix4& camera,
                  float fieldOfView, float aspect);
// Sets up one view (null: the default view) and begins its device scene.
void SetupView(RenderView* view, bool drawReflection, bool onlyFirstView);
