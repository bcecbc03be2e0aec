// The gameplay frame's walks over the instance lists: the secondary-pool pass,
// distance culling with suspend and resume, the process pass, the bone-matrix
// update, the post-physics sync of the secondary pool, the held-item
// placement and the resume of a cinematic's actors. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"

struct GameTracker;
struct Instance;
struct Model;
namespace qel {
class CinematicHandlerImpl;
}

// Level flag 0x2000000: nothing may be suspended (resuming still works).
constexpr uint32_t kLevelFlagNoSuspend = 0x2000000;

// The secondary (mini) pool: expiring records nothing marked die, the rest
// follow their parents, measure their distances (far ones flagged and
// counted into the tracker), update their family component and animate.
void INSTANCE_UpdateSecondaryPool(GameTracker& gt);

// Suspends the cullable active instances beyond their range and resumes the
// others; the suspended count goes into the tracker.
void INSTANCE_CullByDistance(GameTracker& gt);
// Message 18, the suspended flag, the switched-off state kept in bit 0x8000 and
// the standing fields cleared. Nothing under level flag 0x2000000 or when
// already suspended.
void INSTANCE_Suspend(Instance* instance);

// Resumes the suspended actors of a cinematic.
void CINE_ResumeActors(const qel::CinematicHandlerImpl* cinematic);

// Calls every active instance's process callback (see the .cpp for who is
// skipped), with the tracker's frame time restored before each one and after
// the walk; every visited instance is reported to the game notifier.
// After the process walk: every active instance's late-process handler (the
// same instances the process walk lets run), then the family trace.
void INSTANCE_RunLatePass(GameTracker& gt);
void INSTANCE_RunProcessPass(GameTracker& gt);

// Updates the bone matrices of every active instance that no parent updates,
// in a 12,000-byte block of the scratch stack.
void INSTANCE_UpdateAllMatrices(Instance* head);
constexpr uint32_t kMatrixScratchBytes = 12000;

// Secondary instances with an awake body take its pose and rebuild their bones.
void INSTANCE_SyncSecondaryFromPhysics();

// Places every player's held item (gear slot 6) at its holder's marker, or in
// front of the camera when slot 7 holds a camera-held item.
void PLAYER_PlaceHeldItems();
// Distance of a camera-held item in front of the camera.
constexpr float kHeldItemCameraOffset = 50.0f;
