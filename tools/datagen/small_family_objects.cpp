/*
 * Builds the definitions of four demo objects. Each function takes a base spec, fills a zeroed
 * family record and attaches it as raw bytes. Arrays that belong to a record travel as separate
 * blocks, each keyed by the offset of the record field that stands for it, so a count in the
 * record has to agree with the block attached beside it.
 */
#include "datagen/small_family_objects.h"

#include <cstring>

#include "datagen/sound_definition_writer.h"
#include "objects/family/projectile_data.h"
#include "objects/small/collectable_holder.h"
#include "objects/small/small_families.h"
#include "objects/small/small_families.h"

namespace datagen {
namespace {

// Copies the object's memory as it stands, so T must be trivially copyable and its in-memory
// layout becomes the stored layout.
template <class T>
std::vector<uint8_t> RecordBytes(const T& record) {
    std::vector<uint8_t> out(sizeof(T));
    std::memcpy(out.data(), &record, sizeof(T));
    return out;
}

// A physical object on one plain model.
ObjectDefinitionSpec OneModel() {
    ObjectDefinitionSpec spec;
    spec.flags = kObjectClassPhysical | kObjectClassNeverCulled;
    spec.modelRecords = {ObjectModelSpec{}};
    spec.modelSlots = {0};
    return spec;
}

}  // namespace

ObjectDefinitionSpec DemoFadeDefinition() {
    ObjectDefinitionSpec spec = OneModel();
    FadeObjectData data{};
    data.header.familyId = kFamilyFadeObject;
    data.header.tag = kObjectFamilyTag;
    data.duration = kDemoFadeSeconds;
    // Must equal the number of rows in the block attached at kinds below, here one.
    data.kindCount = 1;
    FadeKindRow kind{};   // model 0; the instance is killed at its end
    ObjectDefinitionSpec::FamilyBytes bytes;
    bytes.record = RecordBytes(data);
    bytes.arrays.emplace_back(static_cast<uint32_t>(offsetof(FadeObjectData, kinds)), RecordBytes(kind));
    spec.familyBytes = bytes;
    return spec;
}

ObjectDefinitionSpec DemoPropDefinition() {
    // Borrows the turntable for its skeleton, then strips the primitives, animation requests and
    // programs that come with it. Whatever is added to the turntable later also reaches the prop
    // unless it is reset here.
    ObjectDefinitionSpec spec = DemoTurntableDefinition();
    spec.modelRecords[0].primitives.clear();   // the skeleton only
    spec.flags = kObjectClassPhysical | kObjectClassNeverCulled;
    spec.animRequests.clear();
    spec.animPrograms.clear();
    spec.birthProgram = 0;
    spec.animFlags = 0;
    spec.defaultAnim = -1;
    // Its one sound: the demo ping at the instance.
    spec.sounds = {ObjectSoundEntry{static_cast<int32_t>(kDemoPingSoundId), 0, 0}};
    PropObjectData data{};
    data.header.familyId = kFamilyAnimatedProp;
    data.header.tag = kObjectFamilyTag;
    data.playType = 1;
    data.startAnim = 0;
    data.endRow = 255;
    data.configuredRow = 255;
    ObjectDefinitionSpec::FamilyBytes bytes;
    bytes.record = RecordBytes(data);
    spec.familyBytes = bytes;
    return spec;
}

ObjectDefinitionSpec DemoHolderDefinition() {
    ObjectDefinitionSpec spec = OneModel();
    HolderObjectData data{};
    data.header.familyId = kFamilyHolder;
    data.header.tag = kObjectFamilyTag;
    data.attackerMask = kHolderAttackerPlayers;
    data.maxHealth = kDemoHolderHealth;
    data.regenPerSecond = 1;
    data.openModel = data.closedModel = 255;
    data.openAnim = data.closeAnim = 255;
    // Must match the length of the stages array below, whose bytes are attached as one block.
    data.stageCount = 2;
    HolderStage stages[2];
    // Sets every byte, not every field, to 255: a one-byte field reads 255, an unsigned 16-bit
    // field 65535 and a signed integer -1.
    std::memset(stages, 255, sizeof stages);
    std::vector<uint8_t> stageBytes(sizeof stages);
    std::memcpy(stageBytes.data(), stages, sizeof stages);
    ObjectDefinitionSpec::FamilyBytes bytes;
    bytes.record = RecordBytes(data);
    bytes.arrays.emplace_back(static_cast<uint32_t>(offsetof(HolderObjectData, stages)), stageBytes);
    spec.familyBytes = bytes;
    return spec;
}

ObjectDefinitionSpec DemoBoltDefinition() {
    ObjectDefinitionSpec spec = OneModel();
    ProjectileObjectData data{};
    data.header.familyId = kFamilyProjectile;
    data.header.tag = kObjectFamilyTag;
    data.header.noPhysics = 1;
    // An alias into data, so everything set through it has to be in place before RecordBytes
    // copies the record.
    ProjectileData& p = data.projectile;
    p.idleAnim = p.flyingAnim = p.stuckAnim = p.explodeAnim = p.fadeAnim = p.returnAnim = kProjectileNoAnim;
    p.kind = 0;
    p.leashRange = -1.0f;
    p.worldResponse = kProjectileRespondStick;
    // Its touches sound at full strength and strike characters solidly.
    p.contact.kind = kContactReactPlain;
    p.contact.strength = 1.0f;
    p.contact.collisionEnable = 1;
    p.lifetime = kDemoBoltLifetime;
    p.endOfLife = kProjectileEndFade;
    // The discharge reads the bolt's fire type (2, a projectile) where the
    // family header keeps its heading mode: the embed follows the heading.
    data.header.headingMode = kProjectileHeadingAlign;
    ObjectDefinitionSpec::FamilyBytes bytes;
    bytes.record = RecordBytes(data);
    spec.familyBytes = bytes;
    return spec;
}

}  // namespace datagen
