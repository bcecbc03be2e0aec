// The content packs as the session reads them. Least form: the packs'
// natives and states come with the content-pack services; the selected pack
// is the current level set's (0: the base game) and a pack's state asks the
// query the shell installs. Main thread only.
#pragma once
#include <cstdint>

// The state of an available pack: the base game, or a mounted content pack.
constexpr int32_t kContentPackAvailable = 3;

int32_t NET_SelectedContentPack();
void NET_SelectContentPack(int32_t pack);
// kContentPackAvailable for 0 and for a pack the installed query reports
// mounted; 0 otherwise (no query: only the base game).
int32_t NET_ContentPackState(int32_t pack);
void NET_SetContentPackQuery(bool (*mounted)(int32_t pack));
