#pragma once
// SQLite's heap for the game process: blocks freed by SQLite are kept in size classes and
// handed out again, so a save during a run (a key picked up, a goal counted) asks the system
// allocator for nothing once the first few saves have warmed the classes up.
namespace vg {

// Installs the heap if SQLite has not started yet in this process (it must be first); true when
// it is in place. Safe to call more than once and from several threads.
bool InstallSqliteHeap();

struct SqliteHeapStats {
  long systemAllocations = 0;  // blocks taken from the system allocator
  long reused = 0;             // requests served from a kept block
  long keptBytes = 0;          // bytes held in the classes' free lists
};
SqliteHeapStats GetSqliteHeapStats();

}  // namespace vg
