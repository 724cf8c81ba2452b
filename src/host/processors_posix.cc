// Processor count from the affinity mask, so that a run limited to some
// processors (taskset, a container's cpuset) sizes its work to them, and the
// descriptors left under the limit, which the header readers must not pass.
#include "host/processors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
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

int
descriptors_free(int most)
{
	struct rlimit limit;
	if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
		return most;
	long open_now = 0;
	// The kernel lists the open descriptors; the listing's own is one of them.
	DIR *fds = opendir("/proc/self/fd");
	if (fds != nullptr) {
		for (struct dirent *d; (d = readdir(fds)) != nullptr;)
			if (d->d_name[0] != '.')
				open_now++;
		closedir(fds);
		open_now--;
	} else {
		for (long fd = 0; fd < static_cast<long>(limit.rlim_cur) && fd < 65536; fd++)
			if (fcntl(static_cast<int>(fd), F_GETFD) != -1)
				open_now++;
	}
	long left = static_cast<long>(limit.rlim_cur) - open_now;
	if (left <= 0)
		return 0;
	return left < most ? static_cast<int>(left) : most;
}
