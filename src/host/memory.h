// What the program's threads and its allocator reserve of the address
// space, so that a run under a limit of it has the memory it really uses.
#pragma once

#include <cstddef>

// Sets, for every thread started after it, a stack of what the program's
// threads use, and bounds the allocator's arenas: one for each 256 MiB the
// address-space limit allows, at most one for each processor and 8 in all,
// at least one. Called once, before any thread is started.
void memory_setup();


// Pages of the system's own for bytes of memory, zeroed, outside the
// allocator: given back whole by memory_pages_put, whatever was allocated
// around them meanwhile. Null when the system has none.
void *memory_pages_get(size_t bytes);
void memory_pages_put(void *pages, size_t bytes);
