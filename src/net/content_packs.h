// The content packs as the session reads them: the selected pack (the
// current level set's; 0: the base game) and a pack's state, which is the
// file system's (ContentPack_GetState). Main thread only.
#pragma once
#include <cstdint>

// The state of an available pack: the base game, or a mounted content pack.
constexpr int32_t kContentPackAvailable = 3;

int32_t NET_SelectedContentPack();
void NET_SelectContentPack(int32_t pack);
// kContentPackAvailable for 0 and for a mounted pack 1-5; 0 otherwise.
int32_t NET_ContentPackState(int32_t pack);
