// The ending signals of Linux: the fixed ones by name, the real-time ones by
// number, from SIGRTMIN to SIGRTMAX, which are only known when the program
// runs; their catch with the one table of the actions they had, and their
// hold in one thread.
#include "host/ending_signals.h"

#include <pthread.h>
#include <signal.h>

// The most ending signals there are: the named ones and the real-time ones.
static constexpr int ending_signals_max = 96;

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

// By signal number, each ending signal caught and the action it had then.
// Only a signal left to its default action is caught, so one service
// catching a signal keeps another from catching it until it is restored.
static struct {
	void (*by)(int);      // the handler that caught it; nullptr when not caught
	struct sigaction old; // its action before the catch
} caught[NSIG];

static int ending_signals(int *sigs);

// Fills sigs, room for ending_signals_max, with the numbers of the ending
// signals, real-time signals included; returns how many.
static int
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
ending_signals_catch(void (*handler)(int))
{
	int sigs[ending_signals_max];
	int n = ending_signals(sigs);
	struct sigaction sa = {};
	sigemptyset(&sa.sa_mask);
	sa.sa_handler = handler;
	for (int i = 0; i < n; i++) {
		// Only a signal left to its default action would end the program:
		// one it was started to ignore stays ignored, and one with a
		// handler keeps it.
		struct sigaction old;
		if (caught[sigs[i]].by != nullptr || sigaction(sigs[i], nullptr, &old) != 0 ||
		    old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO))
			continue;
		caught[sigs[i]].old = old;
		if (sigaction(sigs[i], &sa, nullptr) == 0)
			caught[sigs[i]].by = handler;
	}
}

void
ending_signals_restore(void (*handler)(int))
{
	for (int sig = 1; sig < NSIG; sig++) {
		if (caught[sig].by != handler || handler == nullptr)
			continue;
		sigaction(sig, &caught[sig].old, nullptr);
		caught[sig].by = nullptr;
	}
}

void
ending_signals_end(int sig)
{
	signal(sig, SIG_DFL);
	raise(sig);  // delivered, with the default action, once the handler returns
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
