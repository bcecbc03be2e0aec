// Which water volume the player stands in: the water markup around it,
// the winner by priority, surface height and tie-break.
#include <cmath>
#include <cstdio>

#include "core/debug/trace.h"
#include "core/options/game_options.h"
#include "core/tracker/game_tracker.h"

#include "game/player/player_manager.h"
#include "game/player/player_message.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "instance/markup/markup_item.h"
#include "instance/markup/markup_manager.h"
#include "instance/record/instance.h"
#include "objects/water/water_volume.h"

namespace {
constexpr uint32_t kWaterMarkupMask = 0x100002;
// The breath meter the breath activities show, in percent.
constexpr int32_t kBreathMeterOption = 46;
}  // namespace

// Separating-axis test between an upright box (centre c, half sizes h) and one turned by yaw about
// z (centre o, half sizes e). Since neither box tilts, height is a plain interval check and four
// horizontal axes are enough: two from each box. One axis with a gap proves the boxes apart; boxes
// that just touch count as overlapping.
bool PLAYER_TurnedBoxesOverlap(const qel::Vector3& c, const qel::Vector3& h, const qel::Vector3& o, const qel::Vector3& e,
                        float yaw) {
    if (!(std::fabs(c.z - o.z) <= h.z + e.z)) return false;
    const float cs = std::cos(yaw), sn = std::sin(yaw);
    const float ax[2][2] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
    const float bx[2][2] = {{cs, sn}, {-sn, cs}};
    const float dx = o.x - c.x, dy = o.y - c.y;
    const float (*axes[4])[2] = {&ax[0], &ax[1], &bx[0], &bx[1]};
    for (const float (*axis)[2] : axes) {
        const float nx = (*axis)[0], ny = (*axis)[1];
        const float ra = h.x * std::fabs(nx) + h.y * std::fabs(ny);
        // The turned box's reach along the axis, from its own two sides. With e = (20, 5) and a
        // quarter turn, its reach along world x is 5, not 20; against h.x = 10, a centre 14 away
        // still overlaps on that axis, and one 16 away does not.
        const float rb = e.x * std::fabs(nx * bx[0][0] + ny * bx[0][1]) + e.y * std::fabs(nx * bx[1][0] + ny * bx[1][1]);
        if (std::fabs(dx * nx + dy * ny) > ra + rb) return false;
    }
    return true;
}

// Compares in strict rank: a later value counts only when all earlier ones are equal, so priority
// 2 with surface 10 beats priority 1 with surface 500. A full tie returns false, which keeps the
// volume found first.
bool PLAYER_WaterVolumeBeats(int32_t priority, float surface, float third, int32_t bestPriority, float bestSurface,
                             float bestThird) {
    if (priority != bestPriority) return priority > bestPriority;
    if (surface != bestSurface) return surface > bestSurface;
    return third > bestThird;
}

// Without a markup manager or object data the search is skipped but the results are still written,
// so the player reads as out of water and does not keep an old volume. Only a null player or
// instance leaves the fields as they were.
void PLAYER_SelectWaterVolume(Player* player) {
    if (player == nullptr || player->m_instance == nullptr) return;
    Instance* self = player->m_instance;
    Instance* winner = nullptr;
    MarkupItem* winnerItem = nullptr;
    // The starting values take part in the comparison like a real volume's, so a volume with a
    // priority below -9999 can't win.
    int32_t bestPriority = -9999;
    float bestSurface = kPlayerNoWaterSurface;
    float bestThird = -1.0f;
    VQMarkupManager* manager = GetMarkupManager();
    const PlayerObjectData* data = PLAYER_GetObjectData(self);
    if (manager != nullptr && data != nullptr) {
        const float a = data->waterBox[0], b = data->waterBox[1], c = data->waterBox[2];
        const qel::Vector3 centre(self->position.x, self->position.y, self->position.z + c);
        // One number serves both x and y, so the query box has a square footprint and is not
        // turned with the player. The absolute values keep the half sizes from going negative.
        const qel::Vector3 half(std::fabs(a), std::fabs(a), std::fabs(b));
        MarkupItem* query = manager->CreateQueryBox(centre, half);
        MarkupPointerArray found;
        if (query != nullptr) {
            manager->GatherMarkupItems(found, query, 0, kWaterMarkupMask);
            // The query item is needed only for the gather and goes back to the manager at once.
            // If it could not be created, found stays empty and the loop below does not run.
            manager->ReleaseItem(query);
        }
        for (int32_t i = 0; i < found.count; ++i) {
            MarkupItem* item = found.items[i];
            Instance* volume = item != nullptr ? item->owner : nullptr;
            // Every volume's box rides on its own instance here: only one that
            // moves is passed over.
            if (volume == nullptr || (MarkupItem::IsAttachedToInstance(item) && (volume->flags & kInstanceFlagMoving) != 0))
                continue;
            const WaterVolumeData* water = WATER_GetVolumeData(volume);
            if (water == nullptr) continue;
            const MarkupRecord* box = MarkupItem::GetShapeRecord(item);
            // Only a turned volume that has a shape record gets the exact box test; the others are
            // accepted on the gather's result alone.
            if (volume->rotation.z != 0.0f && box != nullptr) {
                // The box may sit unevenly about its centre: offsets of -10 and 30 move the middle
                // by 10 and give a half size of 20.
                const qel::Vector3 o(volume->position.x + box->centre[0] + (box->minOffset[0] + box->maxOffset[0]) * 0.5f,
                                     volume->position.y + box->centre[1] + (box->minOffset[1] + box->maxOffset[1]) * 0.5f,
                                     volume->position.z + box->centre[2] + (box->minOffset[2] + box->maxOffset[2]) * 0.5f);
                const qel::Vector3 e(std::fabs(box->maxOffset[0] - box->minOffset[0]) * 0.5f,
                                     std::fabs(box->maxOffset[1] - box->minOffset[1]) * 0.5f,
                                     std::fabs(box->maxOffset[2] - box->minOffset[2]) * 0.5f);
                if (!PLAYER_TurnedBoxesOverlap(centre, half, o, e, volume->rotation.z)) continue;
            }
            if (!PLAYER_WaterVolumeBeats(water->priority, water->surfaceZ, water->tieBreak, bestPriority, bestSurface,
                                         bestThird))
                continue;
            // All five values move together, because the next candidate is measured against the
            // winner's own numbers.
            winner = volume;
            winnerItem = item;
            bestPriority = water->priority;
            bestSurface = water->surfaceZ;
            bestThird = water->tieBreak;
        }
    }
    player->waterVolume = winner;
    player->waterItem = winnerItem;
    player->waterSurface = winner != nullptr ? bestSurface : kPlayerNoWaterSurface;
    // The depth conditions measure the water from the feet: without this
    // height every player read as standing on the world's zero plane.
    player->waterReferenceHeight = self->position.z;
}

// Prints at most one line per player in a main loop pass, however often it is called. The table of
// traced passes starts at zero, so a pass numbered 0 prints nothing at first.
void PLAYER_TraceSwim(const Player* player) {
    if (!qel::TraceEnabled("swim") || player == nullptr || player->m_instance == nullptr) return;
    const int32_t index = PlayerManager::IndexOf(player);
    static uint32_t s_tracedPass[PlayerManager::kMaxPlayers] = {};
    // The index is checked before the table is read, since a player the manager doesn't know may
    // not have a usable one.
    if (index < 0 || index >= PlayerManager::kMaxPlayers || s_tracedPass[index] == gMainLoopPass) return;
    s_tracedPass[index] = gMainLoopPass;
    char water[16] = "-";
    float depth = 0.0f;
    if (player->waterVolume != nullptr) {
        std::snprintf(water, sizeof water, "%u", player->waterVolume->introUniqueID);
        // Positive while the surface is above the feet: a surface at 120 with the feet at 40 gives
        // a depth of 80. Without a volume it stays 0.
        depth = player->waterSurface - player->m_instance->position.z;
    }
    qel::TracePrint("swim", "pass %u player %d water %s depth %.2f breath %.2f meter %.2f", gMainLoopPass, index, water,
                    depth, player->m_breath, GetGameOption(kBreathMeterOption));
}
