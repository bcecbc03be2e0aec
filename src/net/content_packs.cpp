/*
 * Passes the session's pack selection and state queries on to the data layer, with a compile-time
 * check that both agree on the available state.
 */
#include "net/content_packs.h"

#include "data/fs/archive_mount.h"
#include "data/objects/level_info_bank.h"

static_assert(kContentPackAvailable == qel::kContentPackStateAvailable);

int32_t NET_SelectedContentPack() { return ContentPack_GetCurrent(); }
void NET_SelectContentPack(int32_t pack) { ContentPack_SetCurrent(pack); }

int32_t NET_ContentPackState(int32_t pack) { return ContentPack_GetState(pack); }
