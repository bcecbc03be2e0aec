/*
 * Lets scripts query and steer the cameras. Most natives read argument 0 as a player index, fetch
 * that player's camera manager and forward the remaining arguments to it; the last two act on
 * player 0 alone. Arguments arrive as raw words or references into script memory, so values behind
 * references are checked for null and copied out before use. GameBaseCameraNatives pairs each
 * function with its row number, and CAMERA_RegisterScriptNatives attaches those rows to the
 * NsGameBase class.
 */
#include "camera/game_base_camera_natives.h"

#include <cstring>

#include "camera/camera_manager.h"
#include "camera/camera_script_types.h"
#include "data/res/dtp_data_section.h"
#include "game/player/player_manager.h"
#include "instance/record/instance_pool.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/native_script_type.h"
#include "script/script_object.h"

namespace qel {

namespace {

CameraManager* ManagerOf(int32_t argc, const uint32_t* args) {
    return CAMERA_GetPlayerCameraManager(ArgI(argc, args, 0));
}

// Without a manager the mode is 0. With one, the current camera is used unchecked, so a manager
// must have a current camera whenever a script can call in.
int32_t CurrentMode(CameraManager* manager) { return manager != nullptr ? manager->GetCurrentCamera()->GetMode() : 0; }

void IsCameraMode(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    CameraManager* manager = ManagerOf(argc, args);
    // The manager is tested separately because CurrentMode gives 0 without one, which would
    // wrongly answer true to a script asking about mode 0.
    ResultB(result, manager != nullptr && CurrentMode(manager) == ArgI(argc, args, 1));
}

void GetCameraMode(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    ResultI(result, CurrentMode(ManagerOf(argc, args)));
}

void GetOverrideCameraMode(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    CameraManager* manager = ManagerOf(argc, args);
    ResultI(result, manager != nullptr ? manager->GetOverrideMode() : 0);
}

// Camera values are two words; the second holds the camera's handle.
template <int32_t kMode>
void GetModeCamera(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (result.IsNull()) return;
    CameraManager* manager = ManagerOf(argc, args);
    // The cast yields null both for an absent camera and for one not derived from BaseCamera, and
    // the handle is then 0.
    const auto* camera = manager != nullptr ? dynamic_cast<const BaseCamera*>(manager->GetCamera(kMode)) : nullptr;
    const uint32_t handle = camera != nullptr ? camera->Handle() : 0;
    // Only the second word of the value is written; the first keeps whatever the caller had there.
    std::memcpy(static_cast<uint8_t*>(result.Get()) + 4, &handle, 4);
}

// An int passed by reference; false for a null reference.
bool IdArg(int32_t argc, const uint32_t* args, int32_t i, int32_t* id) {
    const auto* at = ArgRef<int32_t>(argc, args, i);
    if (at == nullptr) return false;
    std::memcpy(id, at, 4);
    return true;
}

void SetCameraSettings(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    CameraManager* manager = ManagerOf(argc, args);
    int32_t id;
    if (manager == nullptr || !IdArg(argc, args, 2, &id)) return;
    const void* data = ArgRef<void>(argc, args, 1);
    // -1 asks for removal by data pointer and must be handled before the test below, which refuses
    // every negative id.
    if (id == -1) {
        manager->ClearCameraSettingsByData(data);
        return;
    }
    // Only the data that is loaded under that id: settings of another item, or
    // of one not loaded, are not applied.
    if (id < 0 || data == nullptr || DTP_GetLoadedData(static_cast<uint32_t>(id)) != data) return;
    manager->ApplyCameraSettings(id);
}

void ActivateAnchoredSettings(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    CameraManager* manager = ManagerOf(argc, args);
    int32_t id;
    const auto* value = ArgRef<uint8_t>(argc, args, 2);
    if (manager == nullptr || value == nullptr || !IdArg(argc, args, 1, &id)) return;
    // Both words are copied, but only the second goes on to the manager. An id of -1 does nothing
    // here, unlike in SetCameraSettings, where it clears.
    uint32_t words[2];
    std::memcpy(words, value, sizeof words);  // passed on by copy
    if (id == -1) return;
    manager->ActivateAnchoredSettings(id, words[1]);
}

void ClearCameraSettings(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    CameraManager* manager = ManagerOf(argc, args);
    int32_t id;
    if (manager == nullptr || !IdArg(argc, args, 1, &id)) return;
    manager->ClearCameraSettings(id);
}

// A request code, and a camera mode asked for.
void CameraRequestA(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (CameraManager* manager = ManagerOf(argc, args)) manager->HandleRequest(ArgI(argc, args, 1));
}

void CameraRequestB(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (CameraManager* manager = ManagerOf(argc, args)) manager->RequestMode(ArgI(argc, args, 1));
}

// {float a[3], float b[3], u8 useA, u8 useB}, read without assuming alignment.
void SetCameraLook(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    CameraManager* manager = ManagerOf(argc, args);
    const auto* record = ArgRef<uint8_t>(argc, args, 1);
    if (manager == nullptr || record == nullptr) return;
    float f[6];
    // The six floats fill bytes 0 to 23, which puts the two flags at 24 and 25. A vector whose
    // flag is 0 is passed as null, so the manager can tell an unused one from a zero vector.
    std::memcpy(f, record, sizeof f);
    const bool useA = record[24] != 0, useB = record[25] != 0;
    const Vector3 a(f[0], f[1], f[2], 0.0f), b(f[3], f[4], f[5], 0.0f);
    manager->RequestLook(useA ? &a : nullptr, useB ? &b : nullptr);
}

// A null reference, an id of 0 and an id that finds no instance all give null. The two target
// natives pass that null on, so a script can also take a target away.
Instance* InstanceArg(int32_t argc, const uint32_t* args, int32_t i) {
    const auto* ref = ArgRef<uint32_t>(argc, args, i);
    uint32_t id = 0;
    if (ref != nullptr) std::memcpy(&id, ref, 4);
    return id != 0 ? INSTANCE_FindByIntroUniqueID(id) : nullptr;
}

// The manager's player instance, and the target every camera takes.
void SetCameraTarget(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (CameraManager* manager = ManagerOf(argc, args)) manager->SetPlayerInstance(InstanceArg(argc, args, 1));
}

void SetCameraSecondaryTarget(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (CameraManager* manager = ManagerOf(argc, args)) manager->SetTargetForAll(InstanceArg(argc, args, 1));
}

void ResetExplorationCamera(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {
    CameraManager* manager = CAMERA_GetPlayerCameraManager(0);
    // Reset goes to the manager, so the mode is checked first; a script can't disturb another
    // camera that is current.
    if (manager != nullptr && CurrentMode(manager) == kCameraModeGame) manager->Reset();
}

// The placed focus points the first player's game camera follows all fade
// out at once, while that camera is current.
void ReleasePlacedFocusPoints(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {
    CameraManager* manager = CAMERA_GetPlayerCameraManager(0);
    // Compares the camera itself, so the focus points are left alone while any other camera is
    // current.
    if (manager != nullptr && manager->GetCurrentCamera() == &manager->Game()) manager->Game().FocusSet().ReleaseAllPlaced();
}

}  // namespace

const std::vector<std::pair<uint32_t, uint32_t>>& GameBaseCameraNatives() {
    // Built on the first call and kept, so each function is registered once however often the
    // table is asked for. The row numbers are what ties a function to its script declaration, so a
    // new native needs a row of its own.
    static const std::vector<std::pair<uint32_t, uint32_t>> natives = [] {
        std::vector<std::pair<uint32_t, uint32_t>> n;
        auto add = [&](uint32_t row, ImmediateNative f) { n.emplace_back(row, RegisterNativeFunction(f)); };
        add(47, IsCameraMode);
        add(48, GetCameraMode);
        add(49, GetOverrideCameraMode);
        add(50, GetModeCamera<kCameraModeGame>);
        add(51, GetModeCamera<kCameraModeCombat>);
        add(52, GetModeCamera<kCameraModeTransition>);
        add(53, GetModeCamera<kCameraModeAnchored>);
        add(54, GetModeCamera<kCameraModeAutoSpline>);
        add(55, SetCameraSettings);
        add(56, ActivateAnchoredSettings);
        add(57, ClearCameraSettings);
        add(58, CameraRequestA);
        add(59, CameraRequestB);
        add(60, SetCameraLook);
        add(61, SetCameraTarget);
        add(62, SetCameraSecondaryTarget);
        add(63, ResetExplorationCamera);
        add(64, ReleasePlacedFocusPoints);
        return n;
    }();
    return natives;
}

}  // namespace qel

void CAMERA_RegisterScriptNatives() {
    qel::AddNativeRows("NsGameBase", &qel::GameBaseCameraNatives);
    CAMERA_RegisterScriptTypes();
}
