// Runs one command and reports what it cost: wall time, user and system CPU
// time and peak resident memory (the largest of the command and every
// descendant it waited for), as one line on standard output:
//   wall_s user_s sys_s peak_kib status
// Usage: measure STDIN-FILE STDOUT-FILE STDERR-FILE COMMAND [ARG...]
// The command reads and writes its standard streams from and to the files.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

static double seconds(const timeval &tv);
static double since(const timespec &start);

static double
seconds(const timeval &tv)
{
	return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

static double
since(const timespec &start)
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return static_cast<double>(now.tv_sec - start.tv_sec) +
	       static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

int
main(int argc, char **argv)
{
	if (argc < 5) {
		fputs("usage: measure STDIN-FILE STDOUT-FILE STDERR-FILE COMMAND [ARG...]\n", stderr);
		return 2;
	}
	int in = open(argv[1], O_RDONLY | O_CLOEXEC);
	int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	int err = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	if (in < 0 || out < 0 || err < 0) {
		perror("measure");
		return 2;
	}
	timespec start;
	clock_gettime(CLOCK_MONOTONIC, &start);
	pid_t pid = fork();
	if (pid < 0) {
		perror("measure: fork");
		return 2;
	}
	if (pid == 0) {
		dup2(in, 0);
		dup2(out, 1);
		dup2(err, 2);
		execvp(argv[4], argv + 4);
		perror("measure: exec");
		_exit(127);
	}
	int status;
	rusage ru;
	if (wait4(pid, &status, 0, &ru) != pid) {
		perror("measure: wait");
		return 2;
	}
	double wall = since(start);
	int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	printf("%.6f %.6f %.6f %ld %d\n", wall, seconds(ru.ru_utime), seconds(ru.ru_stime),
	       ru.ru_maxrss, code);
	return 0;
}
