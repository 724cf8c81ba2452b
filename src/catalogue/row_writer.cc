// The row writer. A stretch's records are read and released by the one
// thread that makes its rows, a maker of the crew or the writing thread;
// the writing thread writes them. One mutex guards which stretches are
// taken, made and written: the writer must wait for the next stretch in
// order, and a maker for a free slot, so that the rows waiting stay few.
#include "catalogue/row_writer.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "failure.h"
#include "host/crew.h"
#include "host/processors.h"
#include "listing.h"

namespace {

struct slot_t {
	std::string rows;
	bool made = false;
};

struct rows_t {
	const out_stream_t *out;
	const std::vector<file_node_t *> *stretches;
	// Stretch n is made into slot n % slots.size(), once the stretch before
	// it in that slot is written: taken when n < taken, written when
	// n < written.
	std::vector<slot_t> slots;
	size_t taken = 0, written = 0;
	std::mutex lock;
	std::condition_variable room;  // a slot is written, and free
	std::condition_variable made;  // a slot's rows are made
};

// A maker's slot in the crew: the rows it makes go to the slots of rows.
struct maker_t {
	rows_t *rows;
};

}  // namespace

static void make_stretch(const rows_t *rows, size_t n, slot_t *slot);
static void run_maker(crew_t *crew, void *slot);
static bool may_take(const rows_t *rows);

// Makes the rows of stretch n into slot, releasing its records.
static void
make_stretch(const rows_t *rows, size_t n, slot_t *slot)
{
	const std::vector<file_node_t *> &s = *rows->stretches;
	file_node_t *end = n + 1 < s.size() ? s[n + 1] : nullptr;
	slot->rows.clear();
	for (file_node_t *node = s[n], *next; node != end; node = next) {
		next = node->next;
		plain_row(&slot->rows, node, rows->out);
		delete node;
	}
}

// A stretch is left to take, and its slot is free.
static bool
may_take(const rows_t *rows)
{
	return rows->taken < rows->stretches->size() && rows->taken < rows->written + rows->slots.size();
}

static void
run_maker(crew_t *, void *slot)
{
	rows_t *rows = static_cast<maker_t *>(slot)->rows;
	std::unique_lock<std::mutex> hold(rows->lock);
	for (;;) {
		rows->room.wait(hold, [&] {
			return may_take(rows) || rows->taken == rows->stretches->size();
		});
		if (rows->taken == rows->stretches->size())
			return;
		size_t n = rows->taken++;
		slot_t *slot = &rows->slots[n % rows->slots.size()];
		hold.unlock();
		make_stretch(rows, n, slot);
		hold.lock();
		slot->made = true;
		rows->made.notify_one();  // only the writer waits for it
	}
}

void
write_rows(file_node_t *first, const std::vector<file_node_t *> &stretches, out_stream_t *out,
           bool checked)
{
	if (first == nullptr)
		return;
	rows_t rows;
	rows.out = out;
	rows.stretches = &stretches;
	// The writer makes rows too, when no maker has taken the next to write.
	// A maker for every 16 stretches, a processor each at most: a thread
	// started costs what making a few thousand rows does.
	size_t makers = std::min(stretches.size() / 16, static_cast<size_t>(processor_count() - 1));
	rows.slots.resize(makers * 2 + 2);
	// Slot 0 is this thread's, the writer's; the makers' are the rest. A
	// maker the system will not start runs at the join, and finds every
	// stretch made.
	std::vector<maker_t> crew_slots(makers + 1, maker_t{&rows});
	crew_t *crew = crew_start(run_maker, crew_slots.data(), sizeof(maker_t),
	                          static_cast<int>(makers + 1), 0);
	std::unique_lock<std::mutex> hold(rows.lock);
	for (size_t n = 0; n < stretches.size(); n++) {
		slot_t *slot = &rows.slots[n % rows.slots.size()];
		if (rows.taken == n) {
			rows.taken++;
			hold.unlock();
			make_stretch(&rows, n, slot);
			hold.lock();
			slot->made = true;
		}
		rows.made.wait(hold, [&] { return slot->made; });
		hold.unlock();
		out_data(slot->rows.data(), slot->rows.size(), out);
		if (checked)
			check_report_written(out);  // the run ends on the first that fails
		hold.lock();
		slot->made = false;
		rows.written++;
		rows.room.notify_one();
	}
	hold.unlock();
	rows.room.notify_all();
	crew_join(crew);
}
