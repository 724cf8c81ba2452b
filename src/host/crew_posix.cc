// The crew on POSIX threads: each member a thread with a small stack of its
// own, started and joined here alone, and the wait of a member out of
// descriptors for another to let one go.
#include "host/crew.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "host/own_files.h"

namespace {

struct member_t {
	crew_t *crew = nullptr;
	int slot = 0;          // its number: the slot it runs
	bool started = false;  // a thread runs it; else the caller does, in crew_join
	pthread_t thread;
};

}  // namespace

// Who owns what: the slots belong to their members, each written by its own
// alone; the crew's fields below are the crew's. members and what crew_start
// set are read-only while the threads run. The descriptor rule's three
// counts are atomics so that a member at work touches no lock: a member
// that ends an item or stops takes lock only when another waits on
// item_ended, and a waiter reads the counts under lock before it sleeps, so
// that no wake-up is lost between its look and its sleep.
struct crew_t {
	void (*work)(crew_t *crew, void *slot) = nullptr;
	char *slots = nullptr;
	size_t slot_size = 0;
	unsigned flags = 0;     // crew_flags_t
	int count = 0;    // members, the caller's slot 0 among them
	int started = 0;  // threads started
	std::vector<member_t> members;

	std::atomic<uint64_t> items_done{0};  // items ended by any member
	std::atomic<int> at_work{0};          // members running work and not waiting
	std::atomic<int> waiting{0};          // members asleep on item_ended
	std::mutex lock;
	std::condition_variable item_ended;   // an item ended, or a member stopped or began waiting
};

static void *run_member(void *arg);
static void wake_waiters(crew_t *crew);

static void
wake_waiters(crew_t *crew)
{
	if (crew->waiting.load() == 0)
		return;
	std::lock_guard<std::mutex> hold(crew->lock);
	crew->item_ended.notify_all();
}

static void *
run_member(void *arg)
{
	member_t *m = static_cast<member_t *>(arg);
	crew_t *crew = m->crew;
	// Its opens and closes touch its own table alone; every descriptor open
	// before, the directories it reads from among them, is in it too.
	if ((crew->flags & crew_opens_files) && own_files_wanted)
		own_files_take();
	// A thread's niceness is its own on this host; one that cannot be
	// lowered runs as it is.
	if (crew->flags & crew_behind_caller)
		(void)!nice(10);
	crew->work(crew, crew->slots + crew->slot_size * static_cast<size_t>(m->slot));
	crew->at_work.fetch_sub(1);
	wake_waiters(crew);
	return nullptr;
}

crew_t *
crew_start(void (*work)(crew_t *crew, void *slot), void *slots, size_t slot_size, int members,
           unsigned flags)
{
	crew_t *crew = new crew_t;
	crew->work = work;
	crew->slots = static_cast<char *>(slots);
	crew->slot_size = slot_size;
	crew->flags = flags;
	crew->count = members < 1 ? 1 : members;
	crew->members.resize(static_cast<size_t>(crew->count));
	pthread_attr_t attr;
	bool attr_made = pthread_attr_init(&attr) == 0;
	if (attr_made)
		pthread_attr_setstacksize(&attr, crew_stack_size);
	for (int s = 0; s < crew->count; s++) {
		member_t &m = crew->members[static_cast<size_t>(s)];
		m.crew = crew;
		m.slot = s;
		// Past the most threads a crew starts, a slot is run as one the
		// system would not start.
		if (s == 0 || s > crew_most)
			continue;
		// Counted at work before it runs, so that no member out of
		// descriptors takes it for gone before it has begun.
		crew->at_work.fetch_add(1);
		m.started = pthread_create(&m.thread, attr_made ? &attr : nullptr, run_member, &m) == 0;
		if (m.started)
			crew->started++;
		else
			crew->at_work.fetch_sub(1);
	}
	if (attr_made)
		pthread_attr_destroy(&attr);
	return crew;
}

int
crew_started(const crew_t *crew)
{
	return crew->started;
}

void
crew_run_slot(crew_t *crew, int slot)
{
	crew->at_work.fetch_add(1);
	crew->work(crew, crew->slots + crew->slot_size * static_cast<size_t>(slot));
	crew->at_work.fetch_sub(1);
	wake_waiters(crew);
}

void
crew_join(crew_t *crew)
{
	// A member the system would not start has its share done here; for work
	// claimed from a shared list that is nothing left, for a slice its slice.
	for (int s = 1; s < crew->count; s++)
		if (!crew->members[static_cast<size_t>(s)].started)
			crew_run_slot(crew, s);
	for (int s = 1; s < crew->count; s++)
		if (crew->members[static_cast<size_t>(s)].started)
			pthread_join(crew->members[static_cast<size_t>(s)].thread, nullptr);
	delete crew;
}

void
crew_item_done(crew_t *crew)
{
	crew->items_done.fetch_add(1);
	wake_waiters(crew);
}

bool
crew_wait_for_descriptor(crew_t *crew)
{
	std::unique_lock<std::mutex> hold(crew->lock);
	uint64_t seen = crew->items_done.load();
	// Asleep, it frees nothing and holds only its own: the others must not
	// wait on it.
	crew->at_work.fetch_sub(1);
	crew->waiting.fetch_add(1);
	crew->item_ended.notify_all();
	crew->item_ended.wait(hold, [&] {
		return crew->items_done.load() != seen || crew->at_work.load() <= 0;
	});
	crew->waiting.fetch_sub(1);
	crew->at_work.fetch_add(1);
	return crew->items_done.load() != seen;
}

void
crew_pause(crew_t *crew)
{
	crew->at_work.fetch_sub(1);
	wake_waiters(crew);
}

void
crew_resume(crew_t *crew)
{
	crew->at_work.fetch_add(1);
}
