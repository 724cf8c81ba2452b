// The catch of the ending signals: what each had at the start decides
// whether it is caught, and the restore gives back exactly what was there.
#include "host/ending_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace {

void
on_first(int)
{
}

void
on_second(int)
{
}

void
on_theirs(int)
{
}

void
on_theirs_info(int, siginfo_t *, void *)
{
}

// The handler that takes siginfo stands as this in the cases, for its type
// is not a plain handler's.
void
on_theirs_info_plain(int)
{
}

// The handler sig has now, as a plain handler.
void (*
handler_of(int sig))(int)
{
	struct sigaction now;
	sigaction(sig, nullptr, &now);
	if ((now.sa_flags & SA_SIGINFO) && now.sa_sigaction == on_theirs_info)
		return on_theirs_info_plain;
	return (now.sa_flags & SA_SIGINFO) ? nullptr : now.sa_handler;
}

}  // namespace

TEST(ending_signals, only_a_signal_left_to_its_default_is_caught_and_each_gets_its_own_back)
{
	struct {
		const char *name;
		int sig;
		void (*before)(int);
		void (*during)(int);
	} cases[] = {
		{"default", SIGUSR1, SIG_DFL, on_first},
		{"ignored from the start", SIGUSR2, SIG_IGN, SIG_IGN},
		{"a handler of the caller's", SIGHUP, on_theirs, on_theirs},
		{"a handler that takes siginfo", SIGALRM, on_theirs_info_plain, on_theirs_info_plain},
	};
	struct sigaction kept[sizeof cases / sizeof cases[0]];
	for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
		struct sigaction sa = {};
		sigemptyset(&sa.sa_mask);
		if (cases[i].before == on_theirs_info_plain) {
			sa.sa_sigaction = on_theirs_info;
			sa.sa_flags = SA_SIGINFO;
		} else {
			sa.sa_handler = cases[i].before;
		}
		sigaction(cases[i].sig, &sa, &kept[i]);
	}
	ending_signals_catch(on_first);
	void (*during[sizeof cases / sizeof cases[0]])(int);
	for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
		during[i] = handler_of(cases[i].sig);
	ending_signals_restore(on_first);
	for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
		SCOPED_TRACE(cases[i].name);
		EXPECT_EQ(cases[i].during, during[i]) << "during the catch";
		EXPECT_EQ(cases[i].before, handler_of(cases[i].sig)) << "after the restore";
		sigaction(cases[i].sig, &kept[i], nullptr);
	}
}

// A service that catches the signals while another has them leaves them to
// the first, and its restore takes nothing from the first.
TEST(ending_signals, a_second_catcher_leaves_the_first_its_signals)
{
	struct sigaction sa = {}, kept;
	sigemptyset(&sa.sa_mask);
	sa.sa_handler = SIG_DFL;
	sigaction(SIGTERM, &sa, &kept);
	ending_signals_catch(on_first);
	ending_signals_catch(on_second);
	EXPECT_EQ(on_first, handler_of(SIGTERM)) << "taken by the second";
	ending_signals_restore(on_second);
	EXPECT_EQ(on_first, handler_of(SIGTERM)) << "let go by the second's restore";
	ending_signals_restore(on_first);
	EXPECT_EQ(SIG_DFL, handler_of(SIGTERM));
	// Once restored, the signal is free for the next catcher.
	ending_signals_catch(on_second);
	EXPECT_EQ(on_second, handler_of(SIGTERM));
	ending_signals_restore(on_second);
	EXPECT_EQ(SIG_DFL, handler_of(SIGTERM));
	sigaction(SIGTERM, &kept, nullptr);
}
