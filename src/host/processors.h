// How many processors and descriptors this process may use, for sizing the
// header readers.
#pragma once

// Returns the number of processors the process is allowed to use (its
// affinity mask), at least 1.
int processor_count();

// Returns how many more descriptors the process may open now under its
// limit, counting at most up to most; 0 when none.
int descriptors_free(int most);
