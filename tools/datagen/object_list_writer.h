// Writes the object lists: the text list "\zev\%s\objectlist.txt" and the
// binary list "\zev\%s\objlist.dat".
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "datagen/archive_writer.h"

namespace datagen {

struct ObjectListEntry {
    std::string name;
    std::vector<uint16_t> dependencies;  // binary list only
};

// "N\r\n" then "id,name\r\n" per object in id order.
std::string BuildObjectListText(const std::map<int32_t, ObjectListEntry>& objects);
// Records for ids 0 .. highest id (empty names for ids not listed), then the
// dependency lists of the named records.
Bytes BuildObjectListBinary(const std::map<int32_t, ObjectListEntry>& objects);

// Archived paths of both lists for a language folder.
std::string ObjectListTextPath(const std::string& folder);
std::string ObjectListBinaryPath(const std::string& folder);

// The demo's objects: the well-known ones the game looks up by name.
const std::map<int32_t, ObjectListEntry>& DemoObjects();
// The demo level's placed object: one model, no family.
inline constexpr uint16_t kDemoCrateObjectId = 30;
inline constexpr uint16_t kDemoClothObjectId = 31;
// "demo_swing": bone chains, a bone spring and a cloth strand, placed in the
// start unit.
inline constexpr uint16_t kDemoSwingObjectId = 704;
// "demo_dropbox": a box born with a rigid body, placed high in the start unit
// so that it falls.
inline constexpr uint16_t kDemoDropBoxObjectId = 706;
// "demo_water": a water volume (family 33) on the floor of the start unit.
inline constexpr uint16_t kDemoWaterObjectId = 754;
// "demo_ledgecrate": the drop box with a ledge on it, placed 300 up beside
// the player start so that it falls carrying the ledge.
inline constexpr uint16_t kDemoLedgeCrateObjectId = 752;
// "demo_turntable": a two-bone skeleton that loops "demo_turn".
inline constexpr uint16_t kDemoTurntableObjectId = 707;
// "demo_graphprop": the turntable's skeleton animated by a graph.
inline constexpr uint16_t kDemoGraphPropObjectId = 715;
// "demo_lever": an engagement object (family 6) that burns and changes its
// reaction state after 30 frame ticks, placed in the start unit.
inline constexpr uint16_t kDemoLeverObjectId = 716;
// "demo_bike": a vehicle (family 29, kind 1) parked on its two wheels in the
// start unit.
inline constexpr uint16_t kDemoBikeObjectId = 2929;
// "demo_wall" (a breakable object of three pieces) and "demo_door" (an
// articulated object on a motorised hinge), placed in the start unit.
inline constexpr uint16_t kDemoWallObjectId = 720;
inline constexpr uint16_t kDemoDoorObjectId = 722;
// "demo_lift": an articulated platform on a path-driven joint, placed in the
// start unit with a two-key intro spline.
inline constexpr uint16_t kDemoLiftObjectId = 3440;
// "demo_square": the demo model drawn through its instances' drawables, in
// "corridor" behind the start unit's portal and in "side".
inline constexpr uint16_t kDemoSquareObjectId = 726;
// "demo_arm": a four-bone arm with limb IK, a limb lock and a spring link,
// placed in the start unit.
inline constexpr uint16_t kDemoArmObjectId = 724;
// "demo_inert" (family 44: a process that does nothing, no messages) and
// "demo_stateonly" (family 45: messages forwarded to a state it never has),
// both physical objects placed in the start unit.
inline constexpr uint16_t kDemoInertObjectId = 708;
inline constexpr uint16_t kDemoStateOnlyObjectId = 710;
// "eventprobe" (birth events), "demo_generator" (a generator of
// "demo_spawned") and "demo_splinebox" (rides its intro's spline).
inline constexpr uint16_t kDemoEventProbeObjectId = 70;
inline constexpr uint16_t kDemoGeneratorObjectId = 71;
inline constexpr uint16_t kDemoSpawnedObjectId = 72;
inline constexpr uint16_t kDemoSplineObjectId = 73;
// "demo_triggervolume": the player trigger's object (no family, nothing drawn
// of its own).
inline constexpr uint16_t kDemoTriggerVolumeObjectId = 9554;
// "demo_uber": an uber object (family 79) of two sections without bodies,
// placed in the start unit; section 0 toggles between states 0 and 1 every
// second (each entry into state 1 spawns "demo_spawned" at its root frame),
// section 1 stays in its one state.
inline constexpr uint16_t kDemoUberObjectId = 728;
// "demo_torch": a carryable object (family 50) of mass 1 with burn settings,
// lying free in the start unit.
inline constexpr uint16_t kDemoTorchObjectId = 750;
// "demo_gear": a gear item (family 35) lying loose in the start unit.
inline constexpr uint16_t kDemoGearObjectId = 3500;
// A grapple item with its rope tuning (not placed).
inline constexpr uint16_t kDemoGrappleObjectId = 3505;
// The demo's player character, a player-class object: the start unit places
// it at its player start, where the first player's character comes in.
inline constexpr uint16_t kDemoPlayerObjectId = 90;
// "demo_checkpoint", a checkpoint (family 5) that saves the game, placed at
// the player start.
inline constexpr uint16_t kDemoCheckpointObjectId = 9100;
// "demo_spear", a weapon (family 0): the single player's default gear and the
// first weapon of "playerweaponsbank".
inline constexpr uint16_t kDemoSpearObjectId = 92;
// "demo_fade" (a timed fade object of 2.0 s), "demo_prop" (an animated prop
// that runs) and "demo_holder" (a collectable holder of two stages), placed
// in the start unit.
inline constexpr uint16_t kDemoFadeObjectId = 5901;
inline constexpr uint16_t kDemoPropObjectId = 3701;
inline constexpr uint16_t kDemoHolderObjectId = 1501;
// "demo_bolt", a projectile that idles beside the player start and fades
// after its 2.0 s lifetime.
inline constexpr uint16_t kDemoBoltObjectId = 7001;
// The cameras: the shake key table's object and the object whose animation
// event shakes player 0's camera once, placed in the start unit.
inline constexpr uint16_t kDemoCameraShakesObjectId = 741;
inline constexpr uint16_t kDemoShakerObjectId = 740;
// Adds both demo lists for `folder` to the archive.
void AddDemoObjectLists(ArchiveWriter& archive, const std::string& folder);

}  // namespace datagen
