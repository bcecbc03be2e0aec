#include "net/content_packs.h"

#include "data/objects/level_info_bank.h"

namespace {
bool (*g_mounted)(int32_t) = nullptr;
}  // namespace

int32_t NET_SelectedContentPack() { return ContentPack_GetCurrent(); }
void NET_SelectContentPack(int32_t pack) { ContentPack_SetCurrent(pack); }

int32_t NET_ContentPackState(int32_t pack) {
    if (pack == 0) return kContentPackAvailable;
    return pack > 0 && g_mounted != nullptr && g_mounted(pack) ? kContentPackAvailable : 0;
}

void NET_SetContentPackQuery(bool (*mounted)(int32_t pack)) { g_mounted = mounted; }
