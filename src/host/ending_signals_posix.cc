// The ending signals of Linux: the fixed ones by name, the real-time ones by
// number, from SIGRTMIN to SIGRTMAX, which are only known when the program
// runs; and their hold in one thread.
#include "host/ending_signals.h"

#include <pthread.h>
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

void
ending_signals_hold(sigset_t *old)
{
	int sigs[ending_signals_max];
	int n = ending_signals(sigs);
	sigset_t set;
	sigemptyset(&set);
	for (int i = 0; i < n; i++)
		sigaddset(&set, sigs[i]);
	pthread_sigmask(SIG_BLOCK, &set, old);
}

void
ending_signals_release(const sigset_t *old)
{
	pthread_sigmask(SIG_SETMASK, old, nullptr);
}
