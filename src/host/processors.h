// How many processors this process may run on, for sizing the header readers.
#pragma once

// Returns the number of processors the process is allowed to use (its
// affinity mask), at least 1.
int processor_count();
