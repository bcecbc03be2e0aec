// The body agent's water, breath, meter and healing activities: keeping a
// swimmer at the wave surface and letting it sink, orienting its physics
// proxy, its breath under water (held, refilled, drowned) shown on the HUD
// through game option 46, hazardous water, the slow-motion meter's fill and
// spend while states last, and healing by recognised move sequences.
#pragma once
#include <cstdint>

struct Agent;
struct Instance;

// Game option 46: the breath meter in percent.
inline constexpr int32_t kGameOptionBreathMeter = 46;
// Damage types of drowning and of hazardous water.
inline constexpr int32_t kDamageTypeDrowning = 5;
inline constexpr int32_t kDamageTypeHazardWater = 6;
// How far the sink goes below the player's height without a depth property.
extern float g_swimSinkDepth;

// ---- Swimming (activities 168-170, Process) ----
// Moves the player toward the surface of its water (waves included) plus the
// offset of property 309 (a non-bool value, taken as a depth below) limited
// by the object data's swim depth: up by at most |305| x the frame time, down
// by at most the object data's sink step factor x 3.1605 / the frame time
// (nothing while the frame time is 0). Nothing for a dead player, out of the
// water or with no surface (-16384000).
void PSCAF_Swim_FollowSurface(Agent* agent);
// Lets the player sink toward the surface less |309| (with the waves), or
// without 309 toward its height less g_swimSinkDepth, at |305| x the frame
// time (the object data's sink speed without 305); never up.
void PSCAF_Swim_Sink(Agent* agent);
// Property 311: 82 aligns the proxy to the bones, 85 to the slope.
void PSCAF_Swim_OrientProxy(Agent* agent);
// The object data's preset with its angles from bone 2 relative to bone 0.
void PhysicsProxy_AlignToBone(Agent* agent);
// The proxy's target orientation from property 301's angles, the x angle
// tilted by the support's slope.
void PhysicsProxy_AlignToSlope(Agent* agent);

// ---- Breath (activity 139; every step ends by showing it in option 46) ----
// Option 46 = breath x 100 / the breath maximum (0 for a maximum of 0).
void PLAYER_ShowBreath(Agent* agent);
// Breath = the maximum.
void Breath_Reset(Agent* agent);
// Held (bool 223): breath clamped into [0, maximum]. Otherwise a breath
// below the maximum surfaces with its sound (the drowned sound and 0 from a
// negative breath) and one above it is cut to it.
void Breath_Resume(Agent* agent);
// Under water: refilled toward the maximum over the refill time while the
// breath is not held or the slot-10 item breathes (its use flag 0x4000);
// otherwise drained by the frame time x property 232 (either agent, 1.0),
// and every drowning interval of deficit costs the object data's percent of
// the maximum health (damage type 5).
void Breath_Update(Agent* agent);
// Surfacing: a negative breath becomes 0 with the drowned sound, else the
// held sound; no sound riding a vehicle, dead, or without a sound component.
void PLAYER_UpdateBreath(Agent* agent);
void PSCAF_Breath_Surface(Agent* agent);
void PSCAF_A_Breath_Enter(Agent* agent);
void PSCAF_B_Breath_Shared(Agent* agent);
void PSCAF_P_Breath_Step(Agent* agent);

// ---- Hazardous water (activity 138 Process; 145 its flag) ----
// The water's query 239 as damage of type 6 from the water when at least 1.
void PLAYER_WaterHazardDamage(Instance* playerInstance);
void PSCAF_Water_Damage(Agent* agent);
void PSCAF_A_Misc_HazardFlag(Agent* agent);
void PSCAF_X_Misc_HazardFlag(Agent* agent);

// ---- Activity 140: the player's global mode flag (m_flags 0x1 and its
// global byte) up while the state lasts ----
void PSCAF_A_Misc_Flag140(Agent* agent);
void PSCAF_X_Misc_Flag140(Agent* agent);

// ---- Healing move sequences (activity 144) ----
// Property 251 (an int) names the move code: the start begins a sequence
// with it (not with 0 or 1), each shared enter adds it (1 adds nothing; past
// six codes none is stored but the recipes are compared again); without a
// code the sequence is forgotten, as on exit.
void PSCAF_A_Heal_SequenceStart(Agent* agent);
void PSCAF_B_Heal_SequenceStep(Agent* agent);
void PSCAF_X_Heal_SequenceEnd(Agent* agent);
// Every enabled recipe (move row) whose codes are the sequence's raises the
// health to its fraction of the maximum when below it.
void PLAYER_CheckHealSequence(Agent* agent);

// ---- The slow-motion meter (activity 156) ----
// 289 adds; then 282 spends, else 283 spends that percent of the maximum;
// 286 starts the bonus fill.
void PSCAF_A_Meter_Apply(Agent* agent);
// While 291 holds: 282 a second, else 283 percent a second, of real time.
void PSCAF_P_Meter_Drain(Agent* agent);
