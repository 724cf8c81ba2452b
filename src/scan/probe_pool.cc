// The pool of header readers. Workers claim pictures in order and probe them
// into the slots of a window ahead of the scan; the scan takes each slot in
// order and frees it for the picture a window on. One mutex guards all the
// pool's shared state: the slots' ready flags and results, the claim and
// take counters and who is asleep. A probe itself runs outside it.
#include "scan/probe_pool.h"

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "host/own_files.h"
#include "scan.h"

// Results the scan moves out of the window at one time, so that it takes
// the lock once for a run of ready slots rather than once a picture.
constexpr size_t take_batch = 64;

namespace {

struct probe_slot_t {
	bool ready = false;     // the probe of this slot's picture is done
	int probed = 0;         // what the probe returned
	int probe_errno = 0;    // errno of a probe out of resources
	probe_result_t result;  // what the probe filled in
};

}  // namespace

struct probe_pool_t {
	int kind = 0;                                   // 0 GIF, 1 PCX, 2 PUZ
	int dirfd = -1;                                 // the directory the names are in
	const std::vector<dir_entry_t> *pictures = nullptr;
	size_t window = 0;                              // slots: probe_window, or fewer pictures
	std::unique_ptr<probe_slot_t[]> slots;          // picture i in slot i % window; null: no workers
	std::vector<std::thread> workers;               // empty: the scan probes each picture itself

	std::mutex lock;
	std::condition_variable slot_done;     // a slot became ready; the scan waits on it
	std::condition_variable window_moved;  // the scan freed slots; workers wait on it
	std::condition_variable reader_done;   // a probe ended; a starved worker waits on it
	size_t next_claim = 0;                 // the next picture a worker takes up
	size_t taken = 0;                      // pictures moved out to the scan
	size_t probes_done = 0;                // probes finished, for a starved worker to see one end
	int probing = 0;                       // workers with a picture claimed and not yet ready
	int starved = 0;                       // of them, those waiting for another's probe to end
	bool scan_waiting = false;             // the scan sleeps on slot_done
	int workers_waiting = 0;               // workers asleep on window_moved
	bool stopping = false;                 // the scan is done with the pool

	// The scan's own: results moved out of the window, not yet taken.
	probe_slot_t moved[take_batch];
	size_t moved_first = 0;                // the picture of moved[0]
	size_t moved_count = 0;
};

static void run_worker(probe_pool_t *pool);
static bool out_of_resources(int err);

// Sizing, from measurements of 16 to 100,000 pictures, warm and cold, on 2
// and on 15 processors. Below pool_threshold pictures the threads cost as
// much as they save, and the scan probes by itself; each worker is given at
// least pictures_per_worker. More workers than processors pay, since on a
// cold cache most of them wait on the disk: 8 a processor, at most 32,
// beyond which a warm cache gets slower again. Each worker holds one
// descriptor while it probes, so no more start than are free.
constexpr size_t pool_threshold = 64;
constexpr size_t pictures_per_worker = 32;
constexpr int workers_per_processor = 8;

int
probe_pool_size(size_t pictures, int processors, int descriptors_free)
{
	if (pictures < pool_threshold)
		return 0;
	size_t n = static_cast<size_t>(processors) * workers_per_processor;
	if (n > probe_workers_most)
		n = probe_workers_most;
	if (n > pictures / pictures_per_worker)
		n = pictures / pictures_per_worker;
	if (n > static_cast<size_t>(descriptors_free > 0 ? descriptors_free : 0))
		n = static_cast<size_t>(descriptors_free > 0 ? descriptors_free : 0);
	return static_cast<int>(n);
}

static bool
out_of_resources(int err)
{
	return err == EMFILE || err == ENFILE || err == ENOMEM;
}

static void
run_worker(probe_pool_t *pool)
{
	// The opens and closes of the probes touch this worker's table alone,
	// not the one the whole process shares and would queue on.
	if (own_files_wanted)
		own_files_take();
	size_t count = pool->pictures->size();
	std::unique_lock<std::mutex> hold(pool->lock);
	for (;;) {
		// Slot i % window is free once the scan has taken picture i - window.
		while (!pool->stopping && pool->next_claim < count &&
		       pool->next_claim >= pool->taken + pool->window) {
			pool->workers_waiting++;
			pool->window_moved.wait(hold);
			pool->workers_waiting--;
		}
		if (pool->stopping || pool->next_claim >= count)
			return;
		size_t i = pool->next_claim++;
		probe_slot_t &slot = pool->slots[i % pool->window];
		pool->probing++;
		for (;;) {
			hold.unlock();
			errno = 0;
			slot.probed = probe_picture(pool->kind, pool->dirfd, (*pool->pictures)[i].name.c_str(),
			                            &slot.result);
			int err = errno;
			hold.lock();
			pool->probes_done++;
			if (pool->starved > 0)
				pool->reader_done.notify_all();
			if (slot.probed != -1 || !out_of_resources(err) || pool->stopping)
				break;
			// The program is out of descriptors or kernel memory, not the
			// file at fault: once another reader has ended a probe, and so
			// let its descriptor go, this one is tried again. With no other
			// reader inside a probe, nothing will free any.
			size_t seen = pool->probes_done;
			pool->starved++;
			pool->reader_done.notify_all();
			pool->reader_done.wait(hold, [&] {
				return pool->probes_done != seen || pool->probing == pool->starved ||
				       pool->stopping;
			});
			pool->starved--;
			if (pool->probes_done == seen) {
				slot.probed = probe_out_of_resources;
				slot.probe_errno = err;
				break;
			}
		}
		pool->probing--;
		if (pool->starved > 0)
			pool->reader_done.notify_all();
		slot.ready = true;
		if (pool->scan_waiting)
			pool->slot_done.notify_one();
	}
}

probe_pool_t *
probe_pool_start(int kind, int dirfd, const std::vector<dir_entry_t> &pictures, int workers)
{
	probe_pool_t *pool = new probe_pool_t;
	pool->kind = kind;
	pool->dirfd = dirfd;
	pool->pictures = &pictures;
	if (workers <= 0 || pictures.empty())
		return pool;
	pool->window = pictures.size() < probe_window ? pictures.size() : probe_window;
	pool->slots.reset(new probe_slot_t[pool->window]);
	pool->workers.reserve(static_cast<size_t>(workers));
	for (int w = 0; w < workers; w++) {
		// A thread the system will not give is one worker fewer; the scan
		// still gets every picture, from the others or by itself.
		try {
			pool->workers.emplace_back(run_worker, pool);
		} catch (const std::system_error &) {
			break;
		}
	}
	if (pool->workers.empty())
		pool->slots.reset();
	return pool;
}

bool
probe_pool_ready(probe_pool_t *pool, size_t i)
{
	if (!pool->slots)
		return false;
	if (i - pool->moved_first < pool->moved_count)
		return true;
	std::lock_guard<std::mutex> hold(pool->lock);
	return pool->slots[i % pool->window].ready;
}

int
probe_pool_take(probe_pool_t *pool, size_t i, probe_result_t *result)
{
	if (!pool->slots) {
		errno = 0;
		int probed = probe_picture(pool->kind, pool->dirfd, (*pool->pictures)[i].name.c_str(), result);
		return probed == -1 && out_of_resources(errno) ? probe_out_of_resources : probed;
	}
	if (i - pool->moved_first >= pool->moved_count) {
		// Move out picture i and the ready ones after it, freeing their slots.
		std::unique_lock<std::mutex> hold(pool->lock);
		probe_slot_t *slot = &pool->slots[i % pool->window];
		while (!slot->ready) {
			pool->scan_waiting = true;
			pool->slot_done.wait(hold);
			pool->scan_waiting = false;
		}
		size_t n = 0;
		while (n < take_batch && i + n < pool->pictures->size()) {
			slot = &pool->slots[(i + n) % pool->window];
			if (!slot->ready)
				break;
			pool->moved[n++] = *slot;
			slot->ready = false;
		}
		pool->moved_first = i;
		pool->moved_count = n;
		pool->taken = i + n;
		if (pool->workers_waiting > 0)
			pool->window_moved.notify_all();
	}
	const probe_slot_t &got = pool->moved[i - pool->moved_first];
	if (got.probed == 0)
		*result = got.result;
	if (got.probed == probe_out_of_resources)
		errno = got.probe_errno;
	return got.probed;
}

void
probe_pool_stop(probe_pool_t *pool)
{
	{
		std::lock_guard<std::mutex> hold(pool->lock);
		pool->stopping = true;
		pool->window_moved.notify_all();
		pool->reader_done.notify_all();
	}
	for (std::thread &t : pool->workers)
		t.join();
	delete pool;
}
