// Processor count from the affinity mask, so that a run limited to some
// processors (taskset, a container's cpuset) sizes its work to them.
#include "host/processors.h"

#include <sched.h>
#include <unistd.h>

int
processor_count()
{
	cpu_set_t set;
	CPU_ZERO(&set);
	if (sched_getaffinity(0, sizeof set, &set) == 0) {
		int n = CPU_COUNT(&set);
		if (n > 0)
			return n;
	}
	long n = sysconf(_SC_NPROCESSORS_ONLN);
	return n > 0 ? static_cast<int>(n) : 1;
}
