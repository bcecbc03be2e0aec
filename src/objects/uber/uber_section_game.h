// The game's uber sections: what makes them fight and break. A section with
// health data gets a health component whose hits fire its transitions and
// push it; end sequences play an animation and a fade once health is gone
// (or an action asks), then remove the section; move lists let a player's
// moves fire transitions; a grab joint holds what grabs it; a dibs instance
// is credited with it. The game's composite makes only these sections.
// Main thread only.
#pragma once
#include <cstdint>

#include "objects/family/object_joints.h"
#include "objects/uber/uber_object.h"

namespace qel {
struct DamageCallbackData;
}
struct EngagementGrabJoint;

// Message 358's data: the grabbing instance is its second word.
struct UberGrabMessage {
    const void* first;
    Instance* grabber;
};

class UberObjectSection_VQ8 : public UberObjectSection {
public:
    // The base construction, then the game's handlers, the records the
    // section record names and, with health data, a health component.
    UberObjectSection_VQ8(Instance* instance, UberObjectComposite* composite, const UberSectionRecord* record,
                          int32_t index);
    ~UberObjectSection_VQ8() override;
    bool TestCondition(const UberTransitionRecord* transition) override;
    void RunAction(const UberActionRecord* action, bool loading, uint8_t* offList, int32_t* offCount, uint8_t* onList,
                   int32_t* onCount, uint8_t* skip) override;
    // The base stream, then the end sequence, move list and tag by index,
    // the health fraction and data index, and the grab joint's snapshot.
    bool Save(SaveSizedWriter& writer) override;
    bool ReadSaved(SaveSizedReader& reader, bool apply) override;

    static void Process(Instance* instance);
    static uintptr_t HandleMessage(Instance* instance, ObjStateMessage* message);
    static uintptr_t Query(Instance* instance, int32_t query);
    // The health component's callbacks: before a hit (amount 0 for one it
    // ignores) and after one was applied.
    static bool OnHitWithoutDamage(Instance* instance, qel::DamageCallbackData* damage);
    static void OnDamaged(Instance* instance, qel::DamageCallbackData* damage);

    // The first record of the section's list whose start condition holds.
    void CheckEndSequences();
    // Plays the record's steps and freezes the section until they ended.
    void StartEndSequence(const UberEndSequenceRecord* end);
    // The first record of that type, unless one runs.
    void StartEndSequenceOfType(uint32_t type);
    // The section record's end sequence `i`, null outside its list.
    const UberEndSequenceRecord* EndSequence(int32_t i) const;
    // Message 346: a player's move hit the section; a move of its move list
    // aimed at a live target fires condition kind 20 with the move's id and
    // makes the player the attacker.
    void OnMoveHit(Instance* player);
    // Entry i of the object's health data table; null outside it.
    const ObjectHealthRecord* HealthDataEntry(int32_t i) const;
    int32_t EndSequenceIndex(const UberEndSequenceRecord* end) const;

    const UberEndSequenceRecord* endSequence = nullptr;   // running; null none
    const UberMoveListRecord* moveList = nullptr;
    const UberTagRecord* tag = nullptr;
    Joint* grabJoint = nullptr;
    JointSnapshot grabSnapshot;          // applied once to the next grab joint
    qel::InstanceHandle attacker;        // the player whose move hit it last
    int32_t pendingKey = -1;             // message 336's key, fired once no transition runs
    bool gone = false;                   // its end sequence removed it

    // Message 358: with a grab descriptor, the grab joint between the section
    // and the grabber (made once); a snapshot waiting from a load is applied
    // to it once; then condition kind 22 fires, else kind 20 with value 5.
    void Grab(Instance* grabber);
    // The section record's grab descriptor (the engagement objects' record),
    // null without one or outside the object.
    const EngagementGrabJoint* GrabDescriptor() const;

private:
    void Push(Instance* source, const qel::Vector3& at);
    void FireDamageTransitions(int32_t amount, int32_t damageType, bool healthEnds);
};

class UberObjectComposite_VQ8 : public UberObjectComposite {
public:
    using UberObjectComposite::UberObjectComposite;
    UberObjectSection* CreateSection(Instance* section, const UberSectionRecord* record, int32_t index) override;
};

// The section instance's game section, or null.
UberObjectSection_VQ8* GetUberObjectSectionVQ8(const Instance* instance);
