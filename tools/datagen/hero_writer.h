// The demo hero: a humanoid skeleton of 20 bones about 180 units tall, its
// procedural animations (idle, walk and run cycles with root translation,
// starts and stops, turns in place, jumps, the fall and the landings) and the
// foot-contact events of its cycles.
#pragma once
#include <cstdint>
#include <vector>

#include "data/objects/object_definition.h"
#include "datagen/animation_writer.h"
#include "datagen/mesh_writer.h"
#include "datagen/object_writer.h"

namespace datagen {

// The skeleton's bones, in the order of the model's segment table (a parent
// always comes before its children).
enum HeroBone : int16_t {
    kHeroRoot = 0,   // on the floor between the feet: it carries the root motion
    kHeroPelvis,
    kHeroSpineLower,
    kHeroSpineUpper,
    kHeroNeck,
    kHeroHead,
    kHeroUpperArmLeft,
    kHeroLowerArmLeft,
    kHeroHandLeft,
    kHeroUpperArmRight,
    kHeroLowerArmRight,
    kHeroHandRight,
    kHeroThighLeft,
    kHeroShinLeft,
    kHeroFootLeft,
    kHeroThighRight,
    kHeroShinRight,
    kHeroFootRight,
    kHeroBackAttach,   // where carried gear hangs
    kHeroHipAttach,
    kHeroBoneCount
};

// The hero's segments: parents and rest offsets from the parent (+z up, the
// hero faces -y and its left is +x).
std::vector<ObjectModelSegment> HeroSkeleton();
inline constexpr float kHeroHeight = 180.0f;

// The hero's animation list, by entry (the player object's animation list
// in this order; the section id is kHeroAnimationIdBase + entry). Entry 1,
// the second idle variation, plays the idle's animation again.
enum HeroAnim : int16_t {
    kHeroAnimIdle = 0,
    kHeroAnimIdleVariation,
    kHeroAnimWalk,
    kHeroAnimRun,
    kHeroAnimWalkStart,
    kHeroAnimWalkStop,
    kHeroAnimTurnLeft,
    kHeroAnimTurnRight,
    kHeroAnimTurnBack,
    kHeroAnimJumpTakeOff,
    kHeroAnimJumpRise,
    kHeroAnimJumpFall,
    kHeroAnimJumpLand,
    kHeroAnimRunJumpTakeOff,
    kHeroAnimFall,
    kHeroAnimHardLand,
    // Traversal: hanging from a ledge (the jump to it, the hang, the shimmy
    // each way, the climb up, the drop from the top down to the hang), the
    // ladder (mount, climb up and down, dismount at the top and at the
    // bottom), the beam (walk and balance), the block (grab, push, pull,
    // release) and the water (swim, tread, step out).
    kHeroAnimJumpToHang,
    kHeroAnimHang,
    kHeroAnimShimmyLeft,
    kHeroAnimShimmyRight,
    kHeroAnimClimbUp,
    kHeroAnimDropToHang,
    kHeroAnimLadderMount,
    kHeroAnimLadderUp,
    kHeroAnimLadderDown,
    kHeroAnimLadderDismountTop,
    kHeroAnimLadderDismountBottom,
    kHeroAnimBeamWalk,
    kHeroAnimBeamBalance,
    kHeroAnimPushGrab,
    kHeroAnimPush,
    kHeroAnimPull,
    kHeroAnimPushRelease,
    kHeroAnimSwim,
    kHeroAnimTread,
    kHeroAnimWaterStepOut,
    kHeroAnimCount
};
inline constexpr int16_t kHeroAnimationIdBase = 0x0C00;

// Each cycle's ground speed (units a frame of 1/30 s, forward): the root
// translation over the whole animation divided by its frames.
inline constexpr float kHeroWalkSpeed = 5.0f;
inline constexpr float kHeroRunSpeed = 14.0f;
// The traversal moves' root translation, units a frame: along the ledge
// (the hero's own x, its left +x), up and down the ladder, along the beam,
// the block's push and pull (forward and back) and the swim; the climbs'
// whole rise (the ledge's hang to the walkway's top: the hands hang at the
// ledge, the feet kHeroHangDrop below it) and their reach forward.
inline constexpr float kHeroShimmySpeed = 3.0f;
inline constexpr float kHeroLadderSpeed = 3.0f;
inline constexpr float kHeroBeamSpeed = 3.0f;
inline constexpr float kHeroPushSpeed = 2.5f;
inline constexpr float kHeroSwimSpeed = 6.0f;
inline constexpr float kHeroHangDrop = 200.0f;
inline constexpr float kHeroClimbUpReach = 40.0f;
inline constexpr uint16_t kHeroShimmyKeys = 20;
inline constexpr uint16_t kHeroLadderKeys = 20;
inline constexpr uint16_t kHeroClimbUpKeys = 30;
inline constexpr uint16_t kHeroStepOutKeys = 20;
inline constexpr float kHeroStepOutRise = 110.0f;
// The keys of the two locomotion cycles (one key a frame); each foot is down
// for half the cycle: the left foot lands at key 0 and lifts at the half, the
// right foot the other way round.
inline constexpr uint16_t kHeroWalkKeys = 32;
inline constexpr uint16_t kHeroRunKeys = 20;

// The looping animations of the hero's states (the cycles and the fall)
// as requests of the player object, after the idle's own request: a state
// that plays request kHeroFirstLoopRequest + i loops kHeroLoops[i].
inline constexpr int16_t kHeroLoops[] = {kHeroAnimWalk,      kHeroAnimRun,       kHeroAnimFall,
                                         kHeroAnimHang,      kHeroAnimShimmyLeft, kHeroAnimShimmyRight,
                                         kHeroAnimLadderUp,  kHeroAnimLadderDown, kHeroAnimBeamWalk,
                                         kHeroAnimBeamBalance, kHeroAnimPush,     kHeroAnimPull,
                                         kHeroAnimSwim,      kHeroAnimTread};
inline constexpr uint16_t kHeroFirstLoopRequest = 1;
std::vector<ObjectDefinitionSpec::AnimRequestSpec> HeroLoopRequests();
// The request that loops `entry` (one of kHeroLoops).
uint16_t HeroLoopRequest(int16_t entry);

// The hero's figure as the game draws it: a box for each body part where
// its bone stands in the rest pose (the figure 180 tall, facing -y), the
// faces toward its front in one colour and the rest in the other, so front
// and back differ; drawn with the instance. Its two one-colour textures and
// the model travel in the player's file, which depends on "shaderlib" for
// the material.
inline constexpr uint32_t kHeroFrontTextureId = 0x0734;
inline constexpr uint32_t kHeroBackTextureId = 0x0735;
inline constexpr uint32_t kHeroModelId = 0x0736;
inline constexpr uint32_t kHeroFrontColour = 0xFFC83C28u;
inline constexpr uint32_t kHeroBackColour = 0xFF2850C8u;
// The model is skinned (mesh kind 1): each box's vertices ride on its bone
// (a vertex: position, bone, texture coordinates), the palette and the bone
// table name the bones in order, and the object model's render bones give
// the bind pose (the skeleton's rest offsets), so the drawn figure takes the
// pose its animations give.
inline constexpr uint32_t kHeroVertexFloats = 6;
// The figure's material: the demo material drawn unlit, as the yard is, so
// front and back show their own colours under the start unit's red lights.
inline constexpr uint32_t kHeroMaterialId = 0x5E000202;
MeshSpec HeroModelSpec();
std::vector<ResSectionSpec> HeroModelSections();
std::vector<ObjectModelSpec::RenderBone> HeroRenderBones();

// Every animation of the hero, one per section (the variation has none).
std::vector<AnimationSpec> HeroAnimations();
// The section id of each entry of the list.
std::vector<int16_t> HeroAnimationIds();

// A foot-contact event of a cycle: the animation frame and the limb command
// (48/49 lock the left/right foot, 55/56 let it go).
struct HeroFootEvent {
    int16_t frame;
    uint8_t command;
};
std::vector<HeroFootEvent> HeroFootEvents(int16_t entry);
inline constexpr uint8_t kHeroLockLeftFoot = 48;
inline constexpr uint8_t kHeroLockRightFoot = 49;
inline constexpr uint8_t kHeroReleaseLeftFoot = 55;
inline constexpr uint8_t kHeroReleaseRightFoot = 56;

}  // namespace datagen
