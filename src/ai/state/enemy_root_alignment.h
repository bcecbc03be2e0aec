// The sampling step of an enemy's root alignment: what the state that started
// the alignment wants the root to do at the remaining time, written into the
// driver's root alignment (its reference orientation, position correction and
// sampling state). Least form until the aligning states are built: the
// sampling keeps the remaining time and leaves the reference orientation and
// the correction as they are, so an alignment moves nothing. Main thread only.
#pragma once

#include "ai/enemy_anim_driver.h"
#include "core/math/matrix.h"

void ENEMY_SampleRootAlignment(EnemyAnimDriver::RootAlignment& root, const qel::Matrix4& start, float remaining);
