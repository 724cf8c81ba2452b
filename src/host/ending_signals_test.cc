// The catch of the ending signals: what each had at the start decides
// whether it is caught, and the restore gives back exactly what was there.
#include "host/ending_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace {

typedef void handler_t(int);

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

// Stands in the cases for on_theirs_info, whose type is no plain handler's.
void
on_theirs_info_plain(int)
{
}

// Gives sig the handler h (on_theirs_info for on_theirs_info_plain),
// leaving its action before in old.
void
set_handler(int sig, handler_t *h, struct sigaction *old)
{
	struct sigaction sa = {};
	sigemptyset(&sa.sa_mask);
	if (h == on_theirs_info_plain) {
		sa.sa_sigaction = on_theirs_info;
		sa.sa_flags = SA_SIGINFO;
	} else {
		sa.sa_handler = h;
	}
	sigaction(sig, &sa, old);
}

// The handler sig has now, on_theirs_info as on_theirs_info_plain.
handler_t *
handler_of(int sig)
{
	struct sigaction now;
	sigaction(sig, nullptr, &now);
	if (now.sa_flags & SA_SIGINFO)
		return now.sa_sigaction == on_theirs_info ? on_theirs_info_plain : nullptr;
	return now.sa_handler;
}

}  // namespace

TEST(ending_signals, only_a_signal_left_to_its_default_is_caught_and_each_gets_its_own_back)
{
	struct {
		const char *name;
		int sig;
		handler_t *before;
		handler_t *during;
	} cases[] = {
		{"default", SIGUSR1, SIG_DFL, on_first},
		{"ignored from the start", SIGUSR2, SIG_IGN, SIG_IGN},
		{"a handler of the caller's", SIGHUP, on_theirs, on_theirs},
		{"a handler that takes siginfo", SIGALRM, on_theirs_info_plain, on_theirs_info_plain},
	};
	constexpr size_t n = sizeof cases / sizeof cases[0];
	struct sigaction kept[n];
	for (size_t i = 0; i < n; i++)
		set_handler(cases[i].sig, cases[i].before, &kept[i]);
	ending_signals_catch(on_first);
	handler_t *during[n];
	for (size_t i = 0; i < n; i++)
		during[i] = handler_of(cases[i].sig);
	ending_signals_restore(on_first);
	for (size_t i = 0; i < n; i++) {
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
	struct sigaction kept;
	set_handler(SIGTERM, SIG_DFL, &kept);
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
