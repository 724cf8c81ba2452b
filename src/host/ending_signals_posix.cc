// The ending signals of Linux: the fixed ones by name, the real-time ones by
// number, from SIGRTMIN to SIGRTMAX, which are only known when the program
// runs.
#include "host/ending_signals.h"

#include <signal.h>

static const int named_signals[] = {
	SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE,
	SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,   SIGTERM, SIGXCPU, SIGXFSZ,
	SIGVTALRM, SIGPROF, SIGSYS, SIGIO,
#ifdef SIGSTKFLT
	SIGSTKFLT,
#endif
#ifdef SIGPWR
	SIGPWR,
#endif
};

int
ending_signals(int *sigs)
{
	int n = 0;
	for (int sig : named_signals)
		sigs[n++] = sig;
	for (int sig = SIGRTMIN; sig <= SIGRTMAX && n < ending_signals_max; sig++)
		sigs[n++] = sig;
	return n;
}
