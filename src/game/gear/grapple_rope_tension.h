// The rope's tension: what keeps the rope's end, its intermediate nodes and
// (optionally) a body the player rides taut between the anchor and the player
// while the player hangs or reels. Game thread only, between physics steps.
#pragma once

class Body;
struct GrappleRope;

// Pulls the rope's end body toward the last wrap node (else the user's upper
// body), an extra body (may be null) from the user toward the first wrap node
// (else the end body), and each wrap node toward both its neighbours, each
// with `tension`. The anchor's body (its rigid body, else its physics proxy's) is
// woken unless it is the extra body. False, with nothing pulled, without the
// end body or a live anchor with a body. Only the nodes the rope's record
// holds are walked, whatever their links say.
bool GrappleRope_ApplyTension(GrappleRope* rope, float tension, Body* extraBody);
