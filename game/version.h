#pragma once
namespace velgrim {
// Shown by --help and sent as the multiplayer game version.
const char* GameVersion();
}
