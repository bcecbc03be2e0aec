// The scored form of a landing candidate and the choice of the best one:
// the lowest cost in list order, or for a jump that wants the highest
// landing, the highest place (the quickest among places of about the same
// height).
#pragma once
#include <cstdint>
#include <new>

#include "core/containers/dyn_array.h"
#include "core/math/vector.h"
#include "game/player/jump_arc.h"
#include "game/traversal/jump_candidates.h"

struct MarkupItem;
struct Player;

// One scored candidate, kept by value in the search's scored list.
struct JumpScore {
    MarkupItem* item = nullptr;
    int32_t segment = 0;
    float time = 0.0f;
    float arrivalTime = 0.0f;
    qel::Vector3 point;
    qel::Vector3 markupShift;       // the markup's motion until the arrival
    qel::Vector3 arrivalVelocity;   // against the landing place
    qel::Vector3 up;
    JumpArc arc;                    // the base arc from the attach point
    JumpArc arcCopy;
    float clearanceHeight = 0.0f;
    float groundDrop = 0.0f;
    float landingYaw = 0.0f;
    float along = 0.0f;
    int32_t status = kJumpCandidateNew;
    uint8_t rising = 0;
    uint16_t destinationBits = 0;

    void Init(MarkupItem* item, int32_t segment, float time, float lead, const qel::Vector3& point,
              const qel::Vector3& arrivalVelocity, const JumpArc& arc, float clearanceHeight, float landingYaw,
              float along, uint8_t rising, uint16_t destinationBits);
    void Copy(const JumpScore& from) { *this = from; }
};

// Copy-constructs each score of [first, last) into dst in order; returns the
// end of what was written.
struct JumpScoreArray {
    static JumpScore* CopyConstruct(JumpScore* dst, const JumpScore* first, const JumpScore* last) {
        if (dst == nullptr || first == nullptr) return dst;
        for (const JumpScore* s = first; s != last; ++s, ++dst) {
            ::new (static_cast<void*>(dst)) JumpScore();
            dst->Copy(*s);
        }
        return dst;
    }
};

// The cost of a record (lower is better) and whether something blocks it;
// the search supplies both.
struct JumpChoiceRules {
    float (*cost)(const JumpScore& record, void* context) = nullptr;
    bool (*blocked)(const JumpScore& record, void* context) = nullptr;
    void* context = nullptr;
};
// Landings closer in height than this count as level in the highest choice.
inline constexpr float kJumpHighestBand = 1.0f;
// Copies the best record to out and returns true; an empty list, or one
// whose records are all blocked, leaves out alone and returns false.
bool JUMP_ChooseBest(const qel::DynArray<JumpScore>& scored, bool highest, const JumpChoiceRules& rules,
                     JumpScore& out);
// The descriptor asks for the highest choice: flag 0x10 and no second
// choice word.
bool JUMP_WantsHighestChoice(const JumpDescriptor* descriptor);

// The yaw the player lands with: along the path to a landing that is not
// steep, reached by a launch that is not steep, outside apex mode; else the
// markup's own.
float JUMP_LandingYaw(const Player* player, const JumpCandidate& candidate, const qel::Vector3& startAtArrival,
                      const qel::Vector3& launchVelocity, float launchYaw, bool apexMode);
// The yaw the markup gives a landing: against its facing (blended with the
// neighbouring segment's within the tuning's margins on ledge items), against
// its normal for type 9, the launch yaw for the types the player lands on
// facing any way. A segment of no length takes the facing without a blend.
float JUMP_MarkupLandingYaw(const Player* player, float launchYaw, const JumpCandidate& candidate);

// After a search that found a landing: of two paired players (player 0's
// pairing state 1 or 2), the leader's jump targets and their descriptor ids
// are copied to the other. Nothing without a find or a pair.
void JUMP_ShareJumpTargets(bool found);
