// Camera managers: the global one the shell deletes at shutdown, and each
// player's own, through which scripts ask for camera modes, settings, look
// points and targets. The camera behaviours themselves (how a camera moves)
// are not built yet: a manager keeps one camera record per script-visible
// mode and what was asked of it. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

// Camera modes the script values and natives name.
inline constexpr int32_t kCameraModeTransition = 3;
inline constexpr int32_t kCameraModeAnchored = 4;
inline constexpr int32_t kCameraModeAutoSpline = 8;
inline constexpr int32_t kCameraModeExploration = 11;   // the gameplay camera
inline constexpr int32_t kCameraModeCombat = 12;
inline constexpr int32_t kCameraModeOverride = 17;      // the override camera's place

// Settings data (a loaded data item) begins with the camera mode the settings
// are for; the rest of the item belongs to that camera.
struct CameraSettingsData {
    int32_t mode;
};

struct Camera {
    int32_t mode = 0;
    uint32_t handle = 0;          // what script camera values hold; never 0
    int32_t settingsId = -1;      // the settings this camera holds; -1 none
    const void* settingsData = nullptr;
    uint32_t anchoredWord = 0;    // the anchored camera's last update
    bool lookA = false, lookB = false;   // the last look request's points
    qel::Vector3 lookPointA, lookPointB;
    int32_t resetCount = 0;       // resets behind a player
    qel::Vector3 resetBehind;     // the position of the player it was reset behind
    qel::InstanceHandle target;   // the instance the camera follows
    float angle = 0.0f;           // its tilt (radians), as its behaviour last set it
    float fov = 0.0f;             // its field of view (radians)
    float heading = 0.0f;         // its heading, the third rotation angle (radians)
    // The value its settings let the player adjust (the game camera's
    // distance), kept between base and base + range.
    float adjustBase = 0.0f, adjustRange = 0.0f, adjustValue = 0.0f;
};

class CameraManager {
public:
    static constexpr int32_t kCameraCount = 5;   // modes 3, 4, 8, 11, 12

    CameraManager();
    virtual ~CameraManager();

    // The current camera (the exploration camera until another is made current).
    Camera* GetCurrentCamera() { return m_current; }
    // Whether the current camera is under water. The camera behaviours that
    // sample the water are not built: none is.
    bool IsCameraUnderWater() const { return false; }
    // Makes the camera of `mode` current; false when the manager has none.
    bool SetCurrentCamera(int32_t mode);
    // The same with a blend from the camera current before: the blend is
    // asked for (kept until the camera behaviours take it) only when the
    // switch happened.
    bool BlendToCamera(int32_t mode) {
        Camera* before = m_current;
        if (!SetCurrentCamera(mode)) return false;
        if (before != m_current) {
            m_blendFrom = before;
            ++m_blendRequests;
        }
        return true;
    }
    const Camera* BlendSource() const { return m_blendFrom; }
    int32_t BlendRequests() const { return m_blendRequests; }
    // The camera bound to a mode, or null.
    Camera* GetCamera(int32_t mode);
    // The mode the camera in the override place reports; 0 when the place is empty.
    int32_t GetOverrideCameraMode() const { return m_override != nullptr ? m_override->mode : 0; }
    // Puts the camera of `mode` in the override place (a mode without a camera
    // empties it).
    void SetOverrideCamera(int32_t mode) { m_override = GetCamera(mode); }
    // Ends the override camera: the place is empty again.
    void EndOverrideCamera() { m_override = nullptr; }
    // A scripted camera holds the override place: the view is a cinematic
    // one, not the gameplay camera's.
    bool IsCinematicMode() const { return m_override != nullptr; }

    // Settings by their data item id: applying gives them to the camera of the
    // mode the data names; clearing takes them from the camera that holds them.
    // False when nothing changed (no such data, no such camera).
    bool ApplyCameraSettings(int32_t id);
    bool ClearCameraSettings(int32_t id);
    // Clears the settings whose data is `data` wherever they are held.
    bool ClearCameraSettingsByData(const void* data);
    // The anchored camera takes settings `id` and the update word.
    bool ActivateAnchoredSettings(int32_t id, uint32_t word);

    // Look points for the current camera, passed on only while it is the
    // gameplay camera; null leaves that point unused.
    void RequestLook(const qel::Vector3* a, const qel::Vector3* b);
    void SetTargetInstance(Instance* instance) { m_target.Set(instance); }
    Instance* GetTargetInstance() const { return m_target.Get(); }
    // Every camera follows `instance`.
    void SetCameraTargets(Instance* instance) {
        for (Camera& camera : m_cameras) camera.target.Set(instance);
    }
    void SetSecondaryTarget(Instance* instance) { m_secondaryTarget.Set(instance); }
    Instance* GetSecondaryTarget() const { return m_secondaryTarget.Get(); }
    // The two integer requests scripts pass on (kept for the camera behaviours).
    void RequestA(int32_t value) { m_requestA = value; }
    void RequestB(int32_t value) { m_requestB = value; }
    int32_t LastRequestA() const { return m_requestA; }
    int32_t LastRequestB() const { return m_requestB; }
    // The player states' camera switch (on or off, with the value it came
    // with) and camera value; kept for the camera behaviours.
    void OnPropertyFlag(bool on, int32_t value) {
        m_propertyFlag = on ? 1 : 0;
        m_propertyFlagValue = value;
    }
    void SetPropertyValue(int32_t value) { m_propertyValue = value; }
    int32_t PropertyFlag() const { return m_propertyFlag; }
    int32_t PropertyFlagValue() const { return m_propertyFlagValue; }
    int32_t PropertyValue() const { return m_propertyValue; }
    // A command for the current camera's behaviour (kept until the next).
    void Command(int32_t value) { m_command = value; }
    int32_t LastCommand() const { return m_command; }
    // A player's view was reset (at its set-up): what a camera was blending
    // from is dropped and the reset is counted for the camera behaviours.
    void ResetView() {
        m_blendFrom = nullptr;
        ++m_viewResets;
    }
    int32_t ViewResets() const { return m_viewResets; }
    // Resets the exploration camera behind the player's character.
    void ResetExplorationCamera(const Instance* player);
    // An instance of a relocated unit moved by `offset`. Kept for the camera
    // behaviours (which follow what they track across the move): the last
    // instance, its offset and how many such moves were told.
    void OnInstanceTranslated(const Instance* instance, const qel::Vector3& offset);
    struct Translation {
        const Instance* instance = nullptr;
        qel::Vector3 offset;
        int32_t count = 0;
    };
    const Translation& LastTranslation() const { return m_translation; }
    // The current camera's forward axis, tilted along its right and up axes
    // by the two view offsets of the player's stream unit, normalised (w 0).
    // Units carry no view offsets yet: the forward axis itself.
    static qel::Vector4 GetBiasedViewDirection(const CameraManager* manager);

    // What the player's states ask of the game camera: a mode for the
    // gameplay camera (0, 1 or 4), a request code while the game camera is
    // current and its end, and the object camera of an engaged object and
    // its settings. Least form until the camera behaviours read them: the
    // manager keeps what was asked.
    void SetGameCameraMode(int32_t mode) { m_gameCameraMode = mode; }
    int32_t GameCameraMode() const { return m_gameCameraMode; }
    void RequestGameCamera(int32_t code) {
        if (GameCameraCurrent()) m_gameCameraRequest = code;
    }
    void EndGameCameraRequest() {
        if (GameCameraCurrent()) m_gameCameraRequest = 0;
    }
    int32_t GameCameraRequest() const { return m_gameCameraRequest; }
    // A running object camera ends first.
    void BeginObjectCamera(Instance* object, Instance* engaged) {
        m_objectCamera.Set(object);
        m_objectCameraEngaged.Set(engaged);
    }
    void ClearObjectCameraSettings() {
        m_objectCamera.Set(nullptr);
        m_objectCameraEngaged.Set(nullptr);
    }
    Instance* ObjectCamera() const { return m_objectCamera.Get(); }
    // A player's aim effect (the slowed aim) runs: kept for the camera
    // behaviours, which are not built yet.
    void SetAimEffect(bool on) { m_aimEffect = on; }
    bool AimEffect() const { return m_aimEffect; }
    // The camera the transition camera blends into (0: none).
    void SetTransitionInto(int32_t mode) { m_transitionInto = mode; }
    int32_t TransitionInto() const { return m_transitionInto; }
    // When the game camera is current, or the transition camera blending
    // into it, the game camera's adjustable value goes to its upper end
    // (base + range). False when nothing changed.
    bool GameCameraSettingToMax();

private:
    Camera m_cameras[kCameraCount];
    Camera* m_current = nullptr;
    Camera* m_override = nullptr;
    qel::InstanceHandle m_target, m_secondaryTarget;
    int32_t m_requestA = 0, m_requestB = 0;
    int32_t m_command = 0;
    const Camera* m_blendFrom = nullptr;
    int32_t m_blendRequests = 0;
    int32_t m_viewResets = 0;
    int32_t m_propertyFlag = -1;   // -1: never switched
    int32_t m_propertyFlagValue = 0;
    int32_t m_propertyValue = 0;
    Translation m_translation;
    int32_t m_gameCameraMode = 0;
    int32_t m_gameCameraRequest = 0;
    qel::InstanceHandle m_objectCamera, m_objectCameraEngaged;
    bool m_aimEffect = false;
    int32_t m_transitionInto = 0;
    bool GameCameraCurrent() const { return m_current != nullptr && m_current->mode == kCameraModeExploration; }
};

// The manager, or null when none exists.
CameraManager* GetCameraManager();
void SetCameraManager(CameraManager* manager);
// Deletes the manager when one exists and clears the global.
void DeleteCameraManager();

// The game-camera setting to its maximum on the player's camera manager: the
// global manager while the debug camera runs (game-state flag 0x100000),
// else the player's own, player 0's when no player is given.
class Player;
bool CameraManager_GameCameraSettingToMax(const Player* player);
// The camera manager a player's camera queries go to, by the same rule.
CameraManager* CAMERA_ManagerForPlayer(const Player* player);
// Player i's camera manager (its own, or player 0's it shares): null when
// the player manager has no player i.
CameraManager* CAMERA_GetPlayerCameraManager(int32_t player);
// The camera a script camera value's handle names, or null.
Camera* CAMERA_FromHandle(uint32_t handle);

// Once per frame per player (null: the global manager, in cinematic mode):
// updates the camera manager, keeps the current camera's position and copies
// its view to the render layer. Least form: the camera behaviours that move
// a camera are not built, so there is nothing to advance or copy yet.
void CAMERA_UpdatePlayerCamera(Instance* player);
