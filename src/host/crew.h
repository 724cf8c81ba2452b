// The crew: every group of threads the program starts side by side (the
// walkers and header readers, the row makers, the measures and the merge),
// and the one rule for members that run out of descriptors.
#pragma once

#include <cstddef>

struct crew_t;

// The most threads one crew starts, beside the caller; the slots past them
// are run by the caller, as those of threads the system would not start.
constexpr int crew_most = 64;

// Each thread's stack: what a member uses (a probe's header buffer and its
// decoder, a directory's reading, a stretch of rows) is under 64 KiB, the
// sanitizers' frames included; the rest is margin. Threads are many, so no
// default stack of megabytes each.
constexpr size_t crew_stack_size = 256 * 1024;

// How a crew's threads run, for crew_start: or'ed together.
enum crew_flags_t : unsigned {
	// Each thread takes a descriptor table of its own where the system
	// allows it, so that its opens and closes do not queue on the process's
	// one table; the caller keeps the shared one.
	crew_opens_files = 1,
	// Each thread runs at a lower priority than the caller, which feeds them
	// work while they run: where the processors are all busy, the caller
	// still gets its share, and where the threads wait on the disk, nothing
	// changes.
	crew_behind_caller = 2,
};

// Starts members 1 to members - 1, each running work(crew, slot) on a thread of its
// own, slot being slots plus its number times slot_size; slot 0 is the
// caller's, to run itself (crew_run_slot) or to leave for other work. Each
// member writes its results into its own slot alone; flags say how the
// threads run. A thread the system will not give is one member fewer: its
// slot is run by the caller in crew_join. Returns the crew, which the
// caller owns until crew_join.
crew_t *crew_start(void (*work)(crew_t *crew, void *slot), void *slots, size_t slot_size,
                   int members, unsigned flags);

// The threads crew_start started, beside the caller: 0 when none could be.
int crew_started(const crew_t *crew);

// Runs work on slot number slot in the calling thread, counted as a member
// at work meanwhile (for crew_wait_for_descriptor).
void crew_run_slot(crew_t *crew, int slot);

// Runs in the calling thread the slots whose thread could not be started,
// waits for every thread, and releases the crew. Every slot has run once.
void crew_join(crew_t *crew);

// Says that the calling member has ended one item of its work and let go
// every descriptor it held for it.
void crew_item_done(crew_t *crew);

// For a member whose open failed for want of descriptors or kernel memory
// (not the file's fault): waits, without polling, until another member has
// ended an item since, and returns true to try again; returns false at once
// when no other member is at work, so that none will free one: the caller
// tries a last time, and if that fails too its item fails for want of
// descriptors.
bool crew_wait_for_descriptor(crew_t *crew);

// Says that the calling member, running work, waits for work that others
// may give it and holds nothing meanwhile (crew_pause), or is at work again
// (crew_resume): a member out of descriptors waits on none that rest.
void crew_pause(crew_t *crew);
void crew_resume(crew_t *crew);
