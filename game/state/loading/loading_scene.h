#pragma once
// The loading scene ("Loading"): start-up load, resources, the segment pool built while a
// bar fills, then the switch to "MainGame". The resource holder, the hero and board
// template lists and both pools live on across the switch.
namespace velgrim {

void RegisterLoadingScene();

}  // namespace velgrim
