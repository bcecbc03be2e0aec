// The particle update's motion: the generic update every kind ends in, the
// kinds' own routines and the water rings under wading instances. Everything
// here runs on the update jobs' workers except FX_SpawnWaterRing: it writes
// only the particle it is given and reads the frame's block and attachments.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "core/fields/vector_field.h"
#include "core/math/random.h"
#include "instance/record/instance.h"
#include "render/layer/particle_system.h"

// Advances one particle by a frame's whole ticks and its leftover fraction. ParticleUpdateKind
// picks a routine by kind: some adjust the particle and then fall into UpdateGeneric, some call
// UpdateGeneric first and correct its result, and two do the whole update alone. UpdateGeneric
// runs life, fade and colour before motion and texture frames, and stops as soon as the particle
// is marked dead. Kinds reuse the same fields for different things, such as ring corners in the
// size, fade and spin fields, so a field's meaning depends on the current kind. Rings enter the
// particle system through FX_SpawnWaterRing, which draws its frames from this set.
ParticleFrameSet gWaterRingFrames;

namespace {

constexpr float kTwoPi = 6.283185307179586f;
// Added to a turn value to mark it as a heading taken from the velocity. Ordinary turns lie near 0
// to 1, so the test against 499.5 in UpdateGeneric tells the two apart.
constexpr float kHeadingBase = 999.0f;
// A marker compared exactly: a stage holding this value leaves the running fade speed as it is,
// while a stored 0 really stops the fade.
constexpr float kKeepFadeSpeed = -99999.0f;

qel::Vector3 Translation(const qel::Matrix4& m) { return qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f); }

// The attachment's motion this frame.
qel::Vector3 AttachmentMotion(const FxNode& node) {
    return Vector3DiffXYZ(Translation(node.current), Translation(node.previous));
}

// Takes off or adds one turn at most, so it brings v back to 0..1 only if a single step stays
// within one turn: 1.2 gives 0.2 and -0.3 gives 0.7, but 2.5 gives 1.5.
float WrapTurn(float v) {
    if (v > 1.0f) return v - 1.0f;
    if (v < 0.0f) return v + 1.0f;
    return v;
}

// Leaves p.w alone, as does SetXYZ, so whatever the particle keeps there survives the motion.
void AddXYZ(qel::Vector3& p, const qel::Vector3& d) {
    p.x += d.x;
    p.y += d.y;
    p.z += d.z;
}

void SetXYZ(qel::Vector3& p, const qel::Vector3& v) {
    p.x = v.x;
    p.y = v.y;
    p.z = v.z;
}

// The next life stage: its colours, rates, blend modes and stage ramp.
void LoadNextStage(Particle& p) {
    // The old end colour becomes the new start, so the colour runs on without a jump. This must
    // come before endColour is overwritten.
    p.startColour = p.endColour;
    p.lifeFraction = 0;
    p.endColour = p.next2.endColour[0];
    p.lifeRate = p.next2.lifeRate[0];
    if (p.next2.fadeSpeed[0] != kKeepFadeSpeed) p.fadeSpeed = p.next2.fadeSpeed[0];
    uint32_t f2 = p.emitterFlags;
    // If bits 3 to 5 hold a pending mode, it moves down into bits 0 to 2 and the upper copy is
    // cleared. With none pending, the low bits stay as they are.
    if (f2 & 0x38u) f2 = (f2 & ~0x3Fu) | ((f2 >> 3) & 7u);
    const uint32_t bits = p.next2.bits[0];
    if (bits != 0) {
        // The stage's low three bits go into bits 3 to 5, and the added 8 always sets bit 6 to say
        // a next mode is present. For example, bits = 2 gives (2 | 8) * 8 = 0x50.
        f2 = (f2 & ~0x78u) | (((bits | 8u) * 8u) & 0x78u);
    } else {
        f2 &= ~0x40u;
    }
    p.emitterFlags = f2;
    const int32_t oldValue = p.stageValue;
    // The ramp holds the stage value in 1/256 steps and restarts from the exact old value, so
    // rounding from the last stage does not carry over.
    p.ramp = static_cast<int16_t>(oldValue * 256);
    p.stageValue = p.next2.value[0];
    // 8192 / life rate ticks make the stage; a rate above 8192 would give 0 ticks
    // and divide by zero: it takes one tick.
    int32_t ticks = p.lifeRate != 0 ? 8192 / p.lifeRate : 8192;
    if (ticks == 0) ticks = 1;
    // The rate that takes the ramp from the old value to the new one within the stage. From 2 to
    // 10 at life rate 256 the stage lasts 32 ticks, so the rate is 8 * 256 / 32 = 64 and the ramp
    // goes from 512 to 2560, which is 10 * 256.
    p.rampRate = static_cast<int16_t>((p.stageValue - oldValue) * 256 / ticks);
    // The two waiting stages form a queue: the second moves to the front once the first has been
    // read, so these copies must follow all the reads above.
    p.next2.endColour[0] = p.next2.endColour[1];
    p.next2.fadeSpeed[0] = p.next2.fadeSpeed[1];
    p.next2.lifeRate[0] = p.next2.lifeRate[1];
    p.next2.bits[0] = p.next2.bits[1];
    p.next2.value[0] = p.next2.value[1];
    // An emptied slot reads as colour 0, no fade and life rate 0. Once such a slot is loaded, the
    // life fraction no longer advances.
    p.next2.endColour[1] = 0;
    p.next2.fadeSpeed[1] = 0.0f;
    p.next2.lifeRate[1] = 0;
    p.next2.bits[1] = 0;
    p.next2.value[1] = 0;
    if (p.flags & kParticleHasChildren) {
        const uint32_t a = (p.packedModes >> 10) & 7u;
        const uint32_t b = (p.packedModes >> 4) & 7u;
        // Only a particle with children is flagged, and only when one of the two 3-bit modes is 2,
        // 3 or 4.
        if ((a >= 2 && a <= 4) || (b >= 2 && b <= 4)) p.flags |= kParticleStageEnd;
    }
}

// The top byte passes through unscaled; only the three lower bytes are multiplied.
uint32_t ScaleColour(uint32_t colour, float scale) {
    uint32_t out = colour & 0xFF000000u;
    for (int32_t shift = 0; shift < 24; shift += 8) {
        const float v = static_cast<float>((colour >> shift) & 0xFFu) * scale;
        // A scale above 1 could overflow the byte: it saturates.
        const uint32_t b = !(v > 0.0f) ? 0u : v >= 255.0f ? 255u : static_cast<uint32_t>(v);
        out |= b << shift;
    }
    return out;
}

// The vector-field force at the particle's place: the regions its mask names
// that the set has active, the shapes of no unit and the spheres that hold the
// point, and the unit-wide region its region id names, filtered by the set's
// groups. The queries only read the set, so jobs ask them side by side.
qel::Vector3 WindForce(const Particle& p, const qel::Vector3& at, const ParticleParams& c) {
    // An empty region mask skips everything, including the shapes, spheres and unit region that
    // would otherwise be added below. The top bit of the mask does not count as a region.
    if (p.windInfluence == 0 || (p.regionMask & 0x7FFFFFFFu) == 0 || !c.fields) return qel::Vector3();
    const qel::VectorFieldSet& set = *c.fields;
    uint32_t mask = (p.regionMask & 0x7FFFFFFFu & set.activeMask) | set.ShapesContaining(at) |
                    set.UnitRegionBit(p.regionId) | set.SpheresContaining(at);
    mask = set.FilterMask(mask);
    if (mask == 0) return qel::Vector3();
    qel::Vector3 force;
    set.SumRegionsAt(force, mask, at);
    // Full influence, 255, takes a tenth of the summed force, and 51 takes 0.02 of it. The caller
    // adds the result to the velocity on each tick.
    return Vector3ScaledXYZ(force, static_cast<float>(p.windInfluence) / 255.0f * 0.1f);
}

// A frame index in first..first + count - 1: past the end it wraps back (or
// stops on the last frame when the animation plays once); before the start it
// takes the first.
int32_t FrameInRange(int32_t index, int32_t first, int32_t count, bool once, bool& ended) {
    // Needs count above 0, since the wrap divides by it; AnimateTexture checks this first. With
    // first 4 and count 3, index 7 wraps to 4 and index 8 to 5, while an animation that plays once
    // stops at 6 and sets ended.
    ended = false;
    if (index < first) return first;
    if (index >= first + count) {
        if (once) {
            ended = true;
            return first + count - 1;
        }
        return first + (index - first) % count;
    }
    return index;
}

void AnimateTexture(Particle& p, int32_t ticks) {
    const int32_t first = p.firstFrame;
    const int32_t count = p.frameCount;
    // No frames to play: nothing is read.
    if (count <= 0) return;
    // At least one tick a frame, because a step of zero would keep the loop below from ever
    // raising the countdown.
    const int32_t perFrame = p.ticksPerFrame > 0 ? p.ticksPerFrame : 1;
    const bool once = (p.flags & kParticleAnimateOnce) != 0;
    int32_t c = p.frameCountdown - ticks;
    bool ended = false;
    // Pulls a stored index that lies outside the range back into it before the first step, even if
    // no frame change is due.
    int32_t index = FrameInRange(p.frameIndex, first, count, once, ended);
    // Catches up on several frames in a long step. With countdown 2, 5 ticks and 2 ticks a frame,
    // c goes from -3 to -1 to 1 and the index moves on by two. An animation that plays once ends
    // only on stepping past its last frame, so that frame gets its full time.
    while (c <= 0 && !ended) {
        ++index;
        c += perFrame;
        index = FrameInRange(index, first, count, once, ended);
    }
    if (ended) p.flags &= ~(kParticleAnimated | kParticleBlendFrames);
    p.frameIndex = static_cast<int8_t>(index);
    // The loop can stop early with c far below zero when the animation ends, so the value is
    // clamped to fit its byte.
    p.frameCountdown = static_cast<int8_t>(std::clamp(c, -128, 127));
    // Sprite sheet particles keep only the frame index; the others look up a frame id in their
    // table.
    if (!(p.emitterFlags & kEmitterSpriteSheet) && p.frameTable) {
        p.frameId = static_cast<int16_t>(p.frameTable[index] & 0xFFFFu);
        p.nextFrameId = p.frameId;
        if (p.flags & kParticleBlendFrames) {
            bool last = false;
            const int32_t next = FrameInRange(index + 1, first, count, once, last);
            if (last) {
                // The last frame of an animation that plays once has no successor, so blending
                // stops here while the frame itself still plays out.
                p.flags &= ~kParticleBlendFrames;
            } else {
                p.nextFrameId = static_cast<int16_t>(p.frameTable[next] & 0xFFFFu);
            }
        }
    }
}

}  // namespace

// The weight runs from 0 for from to 4096 for to, and each byte is mixed on its own. Bytes 64 and
// 192 at weight 1024 give (64 * 3072 + 192 * 1024) >> 12 = 96. Callers halve the 0..8192 life
// fraction to get this weight.
uint32_t ParticleMixColour(uint32_t from, uint32_t to, int32_t weight) {
    uint32_t out = 0;
    for (int32_t shift = 0; shift < 32; shift += 8) {
        const int32_t a = static_cast<int32_t>((from >> shift) & 0xFFu);
        const int32_t b = static_cast<int32_t>((to >> shift) & 0xFFu);
        out |= static_cast<uint32_t>(((a * (4096 - weight) + b * weight) >> 12) & 0xFF) << shift;
    }
    return out;
}

FxNode* ParticleAttachmentAt(const ParticleParams& context, int32_t index) {
    if (!context.attachments || index < 0 || index >= kEmitterNodeCount) return nullptr;
    return &context.attachments[index];
}

// The single way an update reaches its attachment: a bad index or a lost owner kills the particle
// and returns null, and the caller must then stop. Success also marks the node as in use.
FxNode* ParticleUseAttachment(Particle& p, const ParticleParams& context, int32_t index) {
    FxNode* node = ParticleAttachmentAt(context, index);
    if (!node || (std::atomic_ref<uint8_t>(node->flags).load(std::memory_order_relaxed) & kEmitterNodeOwnerLost)) {
        p.flags |= kParticleDead;
        return nullptr;
    }
    // Every job sets the same bit: an atomic OR keeps the writes apart.
    std::atomic_ref<uint8_t>(node->flags).fetch_or(kEmitterNodeAttached, std::memory_order_relaxed);
    return node;
}

// Writes left, top, right and bottom of a cell, counted along the rows. With 4 columns and 2 rows,
// index 5 is column 1 of row 1: 0.25, 0.5, 0.5, 1.0. Without a sheet it gives the whole texture
// and returns false.
bool ParticleSheetCell(const Particle& p, int32_t index, float uv[4]) {
    const float columns = static_cast<float>(p.sheetColumns);
    const float rows = static_cast<float>(p.sheetRows);
    if (p.sheetColumns == 0 || p.sheetRows == 0) {
        uv[0] = 0.0f;
        uv[1] = 0.0f;
        uv[2] = 1.0f;
        uv[3] = 1.0f;
        return false;
    }
    const int32_t cell = index < 0 ? 0 : index;
    uv[0] = static_cast<float>(cell % p.sheetColumns) / columns;
    uv[1] = static_cast<float>(cell / p.sheetColumns) / rows;
    uv[2] = uv[0] + 1.0f / columns;
    uv[3] = uv[1] + 1.0f / rows;
    return true;
}

void ParticleSystem::UpdateGeneric(Particle& p, const ParticleStep& step) {
    const ParticleParams& c = *step.context;
    const int32_t ticks = step.ticks;

    // 1. Life.
    if (p.life >= 0) {
        p.life = std::max(0, p.life - ticks);
        if (p.life == 0 && !(p.flags & kParticleImmortal)) {
            p.flags |= kParticleDead;
            return;
        }
    }

    // 2. Tick fraction.
    const float oldFraction = p.tickFraction;
    float fraction = oldFraction + step.tickTime;
    // The whole ticks leave the fraction and are applied by the loops below. From 0.7 with a tick
    // time of 0.6 and 1 tick, 0.3 remains.
    if (ticks != 0) fraction -= static_cast<float>(ticks);
    if (fraction < 0.0f) fraction = 0.0f;
    p.tickFraction = fraction;

    // 3. Fade and colour over life, with the life stages.
    if (p.flags & (kParticleColourOverLife | kParticleFade)) {
        float v = p.fadeValue;
        // With whole ticks due, the part of a tick already drawn is put back first, at the speed
        // it was drawn with, because a stage loaded in the loop may change fadeSpeed.
        if (ticks != 0) v += p.fadeSpeed * oldFraction;
        int32_t life = p.lifeFraction;
        for (int32_t t = 0; t < ticks; ++t) {
            p.ramp = static_cast<int16_t>(p.ramp + p.rampRate);
            v -= p.fadeSpeed;
            life += p.lifeRate;
            if ((p.flags & kParticleStages) && life > 8191) {
                LoadNextStage(p);
                // The overrun carries into the new stage: at 8100 with rate 200, life reaches 8300
                // and the new stage starts at 108. LoadNextStage clears p.lifeFraction, but the
                // local life is what gets stored after the loop.
                life -= 8192;
            }
        }
        v -= p.fadeSpeed * fraction;
        life = std::min(life, 8192);
        p.lifeFraction = static_cast<int16_t>(life);
        if (p.flags & kParticleColourOverLife) {
            // The colour is taken at the tick fraction too, though only whole ticks are stored in
            // lifeFraction. The cap of 8192 keeps the weight at 4096 or below.
            const int32_t w = std::min(life + static_cast<int32_t>(static_cast<float>(p.lifeRate) * fraction), 8192) / 2;
            p.colour = ParticleMixColour(p.startColour, p.endColour, std::max(w, 0));
        }
        if (p.flags & kParticleFade) {
            if (v > 0.0f) {
                p.fadeValue = v;
            } else if (p.flags & kParticleImmortal) {
                p.fadeValue = 0.0f;
            } else {
                p.flags |= kParticleDead;
                return;
            }
        }
    }

    // 4. Light scale.
    if (p.emitterFlags & kEmitterLightScaled) p.colour = ScaleColour(p.colour, c.lightScale);

    // A static particle skips motion, orientation, trigger, camera box and counter, but its
    // texture animation still runs.
    if (!(p.flags & kParticleStatic)) {
        // a, b. Wind and motion by whole ticks, drawn at the tick fraction.
        const bool attached = (p.flags & kParticleAttached) != 0;
        qel::Vector3 at = attached ? p.localPosition : p.position;
        // Sampled once, before the move, so all ticks of this step use the same force.
        const qel::Vector3 wind = WindForce(p, p.position, c);
        qel::Vector3 u = p.velocity;
        qel::Vector3 a = p.acceleration;
        bool accelerationChanged = false;
        if (ticks != 0) {
            AddXYZ(at, Vector3ScaledXYZ(u, -oldFraction));
            for (int32_t t = 0; t < ticks; ++t) {
                // The position moves by the old velocity before drag, acceleration and wind change
                // it for the next tick. With velocity 2, drag 0.5, acceleration 0.25 and no wind,
                // the particle moves 2 and leaves with velocity 1.25.
                AddXYZ(at, u);
                const qel::Vector3 before = a;
                if (p.accelerationDrag != 0.0f) {
                    accelerationChanged = true;
                    // Below a length of 0.005 the acceleration snaps to zero and its drag is
                    // cleared, so it does not shrink forever. The velocity does the same below
                    // 0.04.
                    if (qel::Vector3LengthSquared(a) < 2.5e-5f) {
                        a = qel::Vector3();
                        p.accelerationDrag = 0.0f;
                    } else {
                        a = Vector3ScaledXYZ(a, 1.0f - p.accelerationDrag);
                    }
                }
                if (p.velocityDrag != 0.0f) {
                    if (qel::Vector3LengthSquared(u) < 0.0016f) {
                        u = qel::Vector3();
                        p.velocityDrag = 0.0f;
                    } else {
                        u = Vector3ScaledXYZ(u, 1.0f - p.velocityDrag);
                    }
                }
                // Uses the acceleration from before this tick's drag, so the drag first shows in
                // the velocity one tick later.
                u = Vector3SumXYZ(Vector3SumXYZ(u, before), wind);
            }
            p.velocity = u;
            if (accelerationChanged) p.acceleration = a;
        }
        AddXYZ(at, Vector3ScaledXYZ(u, fraction));

        // c, d. Attachment space, or the world with its floor.
        qel::Vector3 worldVelocity = u;
        // Attached particles move in the node's space; the world position is worked out again from
        // the node's current matrix each frame, and the velocity is turned into world space for
        // the orientation below.
        if (attached) {
            SetXYZ(p.localPosition, at);
            FxNode* node = ParticleUseAttachment(p, c, p.attachment);
            if (!node) return;
            qel::Vector3 world;
            qel::Matrix4TransformPoint(world, node->current, at);
            SetXYZ(p.position, world);
            qel::Matrix4TransformVector(worldVelocity, node->current, u);
        } else {
            SetXYZ(p.position, at);
            if ((p.flags & kParticleFloor) && !(p.emitterFlags & kEmitterFloatsOnWater) &&
                p.position.z < p.floorHeight) {
                if (p.flags & kParticleImmortal) {
                    p.life = 0;
                } else {
                    p.flags |= kParticleDead;
                    return;
                }
            }
        }

        // e. Orientation.
        if (p.emitterFlags & kEmitterVelocityAligned) {
            SetXYZ(p.orientation, worldVelocity);
            // Here spin[1] is the turn, spin[2] its speed and spin[0] the change of that speed per
            // tick. The orientation holds the velocity itself, not angles.
            p.spin[1] = WrapTurn(p.spin[1] + p.spin[2] * step.frameTime);
            for (int32_t t = 0; t < ticks; ++t) p.spin[2] += p.spin[0];
        } else if (p.flags & kParticleRotating) {
            if (p.orientation.z < 499.5f) {
                p.orientation.z = WrapTurn(p.orientation.z + p.spin[2] * step.frameTime);
                // An ordinary turn lives in orientation.z, with spin[2] as its speed. In the
                // heading branch below, spin[2] holds the smoothed heading and spin[0] the rate of
                // following.
                for (int32_t t = 0; t < ticks; ++t) p.spin[2] += p.spin[0];
            } else if (worldVelocity.x != 0.0f || worldVelocity.y != 0.0f || worldVelocity.z != 0.0f) {
                float target;
                if (p.flags & kParticleGroundFlat) {
                    // atan2 over a full turn gives -0.5 to 0.5, so the heading stays near 999 and
                    // this branch is taken again next frame. Velocity along +x gives 999.25. The
                    // view-space form lies around 1003.5.
                    target = std::atan2(worldVelocity.x, worldVelocity.y) / kTwoPi + kHeadingBase;
                } else {
                    qel::Vector3 v;
                    qel::Matrix4TransformVector(v, c.instanceViewMatrix, worldVelocity);
                    target = -std::atan2(v.x, v.y) / kTwoPi + kHeadingBase + 4.5f;
                }
                // No follow rate, or a heading still at its bare base value, takes the target at
                // once instead of easing towards it.
                if (p.spin[0] == 0.0f || p.spin[2] == kHeadingBase) {
                    p.spin[2] = target;
                } else {
                    p.spin[2] += (target - p.spin[2]) * p.spin[0] * step.frameTime;
                }
                p.orientation.z = p.spin[2];
            }
        } else if (p.flags & kParticleThreeAxis) {
            p.orientation.x += step.frameTime * p.spin[0];
            p.orientation.y += step.frameTime * p.spin[1];
            p.orientation.z += step.frameTime * p.spin[2];
        }

        // f. Visibility trigger.
        if (p.flags & (kParticleTrigger | kParticleBouncing)) {
            const bool ok = !((p.flags & kParticleTriggerHeight) &&
                              p.position.z - static_cast<float>(2 * p.heightOffset[0] + p.heightOffset[1]) >
                                  p.heightLimit);
            // Distance 0 means no distance or view test. Otherwise the particle must lie in front
            // of the view, within 100 units per step of triggerDistance and inside a 90 degree
            // cone. This code only sets the flag and does not clear it.
            if (p.triggerDistance == 0) {
                if (ok) p.flags |= kParticleTriggered;
            } else {
                qel::Vector3 v;
                qel::Matrix4TransformPoint(v, c.instanceViewMatrix, p.position);
                const float far = 100.0f * static_cast<float>(p.triggerDistance);
                if (ok && v.z >= 0.0f && v.z <= far && std::fabs(v.x) <= v.z && std::fabs(v.y) <= v.z)
                    p.flags |= kParticleTriggered;
            }
        }

        // g. The camera box of ambient particles.
        if (p.wrapSize > 0.0f) {
            const float s = p.wrapSize;
            if (p.position.z > p.floorHeight) {
                p.position.z = p.floorHeight;
                p.velocity.z = -std::fabs(p.velocity.z);
            }
            qel::Vector3 v;
            qel::Matrix4TransformPoint(v, c.viewMatrix, p.position);
            bool moved = true;
            if (v.z < 0.0f) {
                v.z = s;
            } else if (v.z > s) {
                v.z = 0.0f;
            } else if (v.x > s) {
                v.x = -s;
            } else if (v.x < -s) {
                v.x = s;
            } else if (v.y > s) {
                v.y = -s;
            } else if (v.y < -s) {
                v.y = s;
            } else {
                moved = false;
            }
            if (moved) {
                qel::Vector3 world;
                qel::Matrix4TransformPoint(world, c.cameraTransform, v);
                SetXYZ(p.position, world);
            }
        }

        // h. Counter.
        if (p.flags & kParticleCounts) p.counter = static_cast<uint8_t>(p.counter + 1);
    }

    // 6. Texture animation.
    if (p.flags & kParticleAnimated) AnimateTexture(p, ticks);
}

// Routines that break go on to UpdateGeneric at the end. Those that return have already called it,
// do without it, or have lost their attachment or life.
void ParticleUpdateKind(Particle& p, const ParticleStep& step) {
    const ParticleParams& c = *step.context;
    const int32_t ticks = step.ticks;
    switch (p.kind & kParticleKindMask) {
    case 2: {   // follows its attachment's motion
        FxNode* node = ParticleUseAttachment(p, c, p.attachment);
        if (!node) return;
        // localPosition.y serves as the share of the motion to follow here: 1 follows fully, 0.5
        // follows half.
        AddXYZ(p.position, Vector3ScaledXYZ(AttachmentMotion(*node), p.localPosition.y));
        break;
    }
    case 3: {   // two ramps and a second life fraction; no motion
        // Life is counted here because this kind returns without UpdateGeneric. A negative life
        // does not run out.
        if (p.life >= 0) {
            if (p.life - ticks <= 0) {
                p.flags |= kParticleDead;
                return;
            }
            p.life -= ticks;
        }
        for (int32_t t = 0; t < ticks; ++t)
            for (int16_t& w : p.kindWords) w = static_cast<int16_t>(std::min(w + p.kind3Rate, 8192));
        p.lifeFraction = static_cast<int16_t>(std::min(p.lifeFraction + ticks * p.lifeRate, 8192));
        p.kind3LifeFraction = static_cast<int16_t>(std::min(p.kind3LifeFraction + ticks * p.lifeRate, 8192));
        if (p.flags & kParticleColourOverLife)
            p.colour = ParticleMixColour(p.startColour, p.endColour, std::max(0, p.lifeFraction / 2));
        return;
    }
    case 4: {   // flat ring growing 4 units a tick on each side
        const float d = 4.0f * static_cast<float>(ticks);
        // The ring's corners sit in the pairs size and fadeValue, orientation, localPosition and
        // spin[0] and spin[1]. Each moves outwards along both axes, so the centre stays put.
        p.size -= d;
        p.fadeValue -= d;
        p.orientation.x += d;
        p.orientation.y -= d;
        p.localPosition.x -= d;
        p.localPosition.y += d;
        p.spin[0] += d;
        p.spin[1] += d;
        break;
    }
    case 5: {   // flat ring growing by a factor a tick
        // The factor doubles the ring about every 13 ticks, so a half width of 25 becomes about
        // 50. Raising it to the tick count gives the same size whether the ticks come in one step
        // or several.
        const float f = ticks == 0 ? 1.0f : std::pow(1.0547499656677246f, static_cast<float>(ticks));
        const float cx = p.position.x, cy = p.position.y;
        auto grow = [&](float& x, float& y) {
            x = cx + f * (x - cx);
            y = cy + f * (y - cy);
        };
        grow(p.size, p.fadeValue);
        grow(p.orientation.x, p.orientation.y);
        grow(p.localPosition.x, p.localPosition.y);
        grow(p.spin[0], p.spin[1]);
        break;
    }
    case 6: {   // a falling drop that leaves a ring on the surface
        // Life counts up here as an age. orientation.x is the speed at which acceleration stops,
        // and x and y move only until the age reaches acceleration.x. acceleration.y and
        // orientation.y are fade limits, and spin[2] is the surface height.
        for (int32_t t = 0; t < ticks; ++t) {
            if (p.orientation.x > p.velocity.z) p.velocity.z += p.acceleration.z;
            if (p.acceleration.x > static_cast<float>(p.life)) {
                p.position.x += p.velocity.x;
                p.position.y += p.velocity.y;
            }
            ++p.life;
            p.position.z += p.velocity.z;
            p.fadeValue -= p.fadeSpeed;
        }
        if (p.fadeValue < p.acceleration.y) {
            p.flags |= kParticleDead;
        } else if (p.position.z > p.spin[2]) {
            // A drop that has faded this far dies without leaving a ring. The test must come
            // before the ring's corners overwrite orientation and fadeValue.
            if (p.fadeValue <= p.orientation.y) {
                p.flags |= kParticleDead;
                return;
            }
            // Saved first, because the fields that held the drop's settings are refilled with ring
            // corners below.
            const float surface = p.spin[2];
            p.position.z = surface;
            p.flags |= kParticleStatic | 0x400u | kParticleColourOverLife;
            // From the next update the particle runs as kind 4, whose growth expects the corners
            // written here, 8 units from the centre.
            p.kind = static_cast<uint8_t>((p.kind & ~kParticleKindMask) | 4);
            p.frameId = p.nextFrameId;
            p.life = 32;
            p.colour = p.startColour = 0x80404040u;
            p.endColour = 0x80000000u;
            p.lifeFraction = 0;
            // 32 ticks at 256 make 8192, so the colour reaches its end just as the life runs out.
            p.lifeRate = 256;
            const float x = p.position.x, y = p.position.y;
            p.size = x - 8.0f;
            p.fadeValue = y - 8.0f;
            p.depthBias = surface;
            p.orientation = qel::Vector3(x + 8.0f, y - 8.0f, surface, 0.0f);
            p.localPosition = qel::Vector3(x - 8.0f, y + 8.0f, surface, 0.0f);
            p.spin[0] = x + 8.0f;
            p.spin[1] = y + 8.0f;
            p.spin[2] = surface;
        }
        return;
    }
    case 7: {   // a flame dragged by its attachment
        FxNode* node = ParticleUseAttachment(p, c, p.attachment);
        if (!node) return;
        const qel::Vector3 m = Vector3ScaledXYZ(AttachmentMotion(*node), 0.859375f);
        const float g = std::fabs(m.x) + std::fabs(m.y) + std::fabs(m.z);
        if (g != 0.0f) AddXYZ(p.position, m);
        // g is measured after scaling, so 40 means the attachment moved about 46.5 units, summed
        // over the axes. Above that the flame loses its z acceleration and fades faster: g = 80
        // takes about 0.029 off the fade value.
        if (g > 40.0f) {
            p.acceleration.z = 0.0f;
            p.fadeValue = std::max(0.0f, p.fadeValue - g * 3.0f / 8192.0f);
        } else {
            p.acceleration.z = 0.25f;
        }
        break;
    }
    case 8: {   // homes in on its attachment
        ParticleSystem::UpdateGeneric(p, step);
        // Read after UpdateGeneric, so this is the life left after this step. Dividing the gap by
        // it gives even steps: at distance 12 with 4 ticks left and one tick a frame, a still
        // target is reached in four moves of 3.
        const int32_t left = p.life;
        FxNode* node = ParticleUseAttachment(p, c, p.attachment);
        if (!node) return;
        if (left > 0) {
            const qel::Vector3 d = Vector3DiffXYZ(Translation(node->current), p.position);
            AddXYZ(p.position, Vector3ScaledXYZ(d, 1.0f / static_cast<float>(left)));
        }
        // Stops the particle's own motion for the last ticks; the pull above still runs for static
        // particles.
        if (left < 3) p.flags |= kParticleStatic;
        return;
    }
    case 9: {   // pushed aside by the player, once a frame
        ParticleSystem::UpdateGeneric(p, step);
        const float dx = p.position.x - c.playerPosition.x;
        const float dy = p.position.y - c.playerPosition.y;
        // localPosition.x and y hold the push velocity in units per frame, kept from one frame to
        // the next.
        float& vx = p.localPosition.x;
        float& vy = p.localPosition.y;
        if (dx * dx + dy * dy < 65536.0f) {
            const float dist = std::sqrt(dx * dx + dy * dy);
            const float motion = std::sqrt(c.playerVelocity.x * c.playerVelocity.x +
                                           c.playerVelocity.y * c.playerVelocity.y);
            const float speed = step.frameTime > 0.0f ? motion / step.frameTime : 0.0f;
            // Fades to nothing at 256 units, the radius tested above. At distance 128 and speed
            // 180 the push is 180 * 128 / 18000 = 1.28.
            const float push = speed * (256.0f - dist) / 18000.0f;
            // The lower bound of 1 avoids a division by zero when the player stands right on the
            // particle.
            const float k = 1.0f / std::max(1.0f, dist);
            vx += dx * k * push + c.playerVelocity.x * k;
            vy += dy * k * push + c.playerVelocity.y * k;
        } else if (vx != 0.0f || vy != 0.0f) {
            const float squared = vx * vx + vy * vy;
            // The limit is (1/12) squared. Slowing takes 1/12 off the speed a frame, so anything
            // at or below that stops here instead of turning back, and the division by length is
            // never by zero.
            if (squared <= 0.006944444961845875f) {
                vx = vy = 0.0f;
                return;
            }
            const float length = std::sqrt(squared);
            vx -= vx / length / 12.0f;
            vy -= vy / length / 12.0f;
        }
        p.position.x += vx;
        p.position.y += vy;
        return;
    }
    case 10: {   // on the line between two attachments
        FxNode* a = ParticleUseAttachment(p, c, p.attachment);
        FxNode* b = ParticleUseAttachment(p, c, p.secondAttachment);
        if (!a || !b) return;
        const qel::Vector3 now = Vector3DiffXYZ(Translation(b->current), Translation(a->current));
        const qel::Vector3 before = Vector3DiffXYZ(Translation(b->previous), Translation(a->previous));
        // lineFraction counts 4096 as the far end, and localPosition.y scales the result. At 2048
        // with a scale of 1, the second attachment moving 8 units while the first stays still
        // shifts the particle by 4.
        const float scale = static_cast<float>(p.lineFraction) / 4096.0f * p.localPosition.y;
        AddXYZ(p.position, Vector3ScaledXYZ(Vector3DiffXYZ(now, before), scale));
        break;
    }
    default:
        break;
    }
    ParticleSystem::UpdateGeneric(p, step);
}

// Takes a particle and changes the system's chain heads without a lock, so it must not run beside
// the update jobs.
void FX_SpawnWaterRing(Instance* instance) {
    if (!instance || !instance->boneMatrices || !instance->prevBoneMatrices) return;
    if (!gWaterRingFrames.frames || gWaterRingFrames.count <= 0) return;
    if (instance->waterPoint.z < instance->position.z) return;
    ParticleSystem* system = PeekParticleSystem();
    // Frames without a whole step spawn nothing, so the random test below is made only on frames
    // that advance the particles.
    if (!system || system->wholeSteps == 0) return;
    // Passes for 1500 of 4096 values, about 37 percent of the tries.
    if ((qel::Rand() & 0xFFF) >= 1500) return;
    Particle* p = system->NewParticle();
    if (!p) return;
    const float x = instance->waterPoint.x, y = instance->waterPoint.y, z = instance->waterPoint.z + 6.0f;
    // The ring's centre: the growth of kind 5 scales the corners about position.x and y, so it
    // must match the corners set below.
    p->position = qel::Vector3(x, y, z, 1.0f);
    p->size = x - 25.0f;
    p->fadeValue = y - 25.0f;
    p->depthBias = z;
    p->orientation = qel::Vector3(x + 25.0f, y - 25.0f, z, 0.0f);
    p->localPosition = qel::Vector3(x - 25.0f, y + 25.0f, z, 0.0f);
    p->spin[0] = x + 25.0f;
    p->spin[1] = y + 25.0f;
    p->spin[2] = z;
    const int32_t pick = static_cast<int32_t>(static_cast<uint32_t>(qel::Rand()) % static_cast<uint32_t>(gWaterRingFrames.count));
    p->frameId = static_cast<int16_t>(gWaterRingFrames.frames[pick] & 0xFFFFu);
    p->flags = kParticleStatic | kParticleDepthBias | 0x400u | kParticleColourOverLife;
    p->emitterFlags = 1;
    // Stores the 16-bit pattern 0x8300 as its signed value, -32000.
    p->stageWord = static_cast<int16_t>(0x8300 - 0x10000);
    p->colour = p->startColour = 0x5CC0C0C0u;
    p->endColour = 0x00C0C0C0u;
    p->lifeFraction = 0;
    // 40 ticks at 204 come to 8160 of 8192, so the top byte of the colour has almost reached 0
    // when the life ends.
    p->lifeRate = 204;
    p->life = 40;
    p->kind = 0x45;
    const int32_t index = static_cast<int32_t>(p - system->particles);
    system->live[index] = 5;
    // Straight into the drawn chain, as the frame links its particles, and
    // into the live chain of rings.
    system->writer->chainNext[index] = system->chainHead[0];
    system->chainHead[0] = static_cast<int16_t>(index);
    system->LinkLive(p);
}
