#pragma once
// The start-up load the loading scene runs when it is created: counts the start (stamping the
// free-reward timers on the very first one) and fills the record from the store.
namespace velgrim {

// Reads "SaveTotalUseGame" (a damaged count reads as 0); on the first start ever (no count
// stored at all) stamps "GetSkis" and "GetKey" with the local time; writes the count plus one
// (at most 1000) back and flushes; then LoadDataSave().
// The settings store must be open (vg::Settings::Open) and the language link set.
void RunStartupLoad();

}  // namespace velgrim
