// The crew on real threads: every slot is run once, each by its own member,
// and members started behind the caller run at a lower priority than it,
// the caller's own left as it was.
#include "host/crew.h"

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace {

struct seen_t {
	int runs = 0;
	long tid = 0;
	int niceness = 0;
};

void
note_member(crew_t *, void *slot)
{
	seen_t *s = static_cast<seen_t *>(slot);
	s->runs++;
	s->tid = static_cast<long>(gettid());
	errno = 0;
	s->niceness = getpriority(PRIO_PROCESS, 0);  // this thread's alone, on this host
}

struct case_t {
	unsigned flags;
	bool behind;  // the members' niceness is above the caller's
};

TEST(crew, each_slot_runs_once_and_members_behind_the_caller_yield_to_it)
{
	for (const case_t &c : {case_t{0, false}, case_t{crew_opens_files, false},
	                        case_t{crew_behind_caller, true},
	                        case_t{crew_opens_files | crew_behind_caller, true}}) {
		SCOPED_TRACE(c.flags);
		errno = 0;
		int caller_before = getpriority(PRIO_PROCESS, 0);
		std::vector<seen_t> slots(6);
		crew_t *crew = crew_start(note_member, slots.data(), sizeof(seen_t), 6, c.flags);
		int started = crew_started(crew);
		crew_run_slot(crew, 0);
		crew_join(crew);
		EXPECT_EQ(5, started);
		EXPECT_EQ(caller_before, getpriority(PRIO_PROCESS, 0));
		EXPECT_EQ(static_cast<long>(gettid()), slots[0].tid);
		EXPECT_EQ(caller_before, slots[0].niceness);
		for (size_t s = 1; s < slots.size(); s++) {
			EXPECT_EQ(1, slots[s].runs) << s;
			EXPECT_NE(slots[0].tid, slots[s].tid) << s;
			if (!c.behind) {
				EXPECT_EQ(caller_before, slots[s].niceness) << s;
			} else if (caller_before < 19) {
				EXPECT_GT(slots[s].niceness, caller_before) << s;
			}
		}
	}
}

}  // namespace
