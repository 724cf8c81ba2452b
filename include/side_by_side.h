// Work cut into parts and run side by side.
#pragma once

#include <cstddef>
#include <functional>

// Runs part(0) to part(parts - 1), each in a thread of its own but the last,
// which runs in the calling thread, and returns once every part has. A
// thread the system will not give leaves its part to the calling thread.
void side_by_side(size_t parts, const std::function<void(size_t)> &part);
