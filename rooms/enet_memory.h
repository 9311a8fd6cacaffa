#pragma once
// ENet asks for memory for every packet and command record it handles: about six requests per
// relayed picture. Served from free lists kept per size class, a service in its steady state
// takes nothing from the heap per message.
#include <cstdint>

namespace velgrim::rooms {

// Installs the pooled callbacks; call once, before any other ENet call of the process.
bool UsePooledEnetMemory();

struct EnetMemoryStats {
  uint64_t requests = 0;  // what ENet asked for
  uint64_t fromHeap = 0;  // what the free lists could not serve
};
EnetMemoryStats PooledEnetMemoryStats();

}  // namespace velgrim::rooms
