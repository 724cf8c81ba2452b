// The pool of header readers. Workers claim pictures in order and probe them
// into the slots of a window ahead of the scan; the scan takes each slot in
// order and frees it for the picture a window on.
//
// Who guards what: a slot's ready flag, and its contents while it is ready,
// belong to one of stripe_count mutexes (slot i to stripe i % stripe_count),
// so that workers publishing side by side seldom meet on one; the scan waits
// for a slot under its stripe's mutex, and a worker marks it ready and wakes
// the scan under the same one. Which picture a worker takes next is one
// atomic counter: each number is drawn once. How far the scan has taken
// (the window's start) is written under window_lock, which workers ahead of
// the window sleep under; they read it without the lock only to see that
// they need not sleep, and read it again under the lock before they do.
#include "scan/probe_pool.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "host/own_files.h"
#include "scan.h"

constexpr size_t stripe_count = 64;
// The scan moves the window's start once every so many pictures, so that
// it takes window_lock that seldom.
constexpr size_t window_step = 64;
static_assert(window_step <= probe_window, "a full window holds a step");

namespace {

struct probe_slot_t {
	bool ready = false;     // the probe of this slot's picture is done
	int probed = 0;         // what the probe returned
	int probe_errno = 0;    // errno of a probe out of resources
	probe_result_t result;  // what the probe filled in
};

struct alignas(64) stripe_t {
	std::mutex lock;
	std::condition_variable slot_ready;  // a slot of the stripe became ready
	bool scan_waiting = false;           // the scan sleeps on slot_ready
};

}  // namespace

struct probe_pool_t {
	int kind = 0;                                   // 0 GIF, 1 PCX, 2 PUZ
	int dirfd = -1;                                 // the directory the names are in
	const std::vector<dir_entry_t> *pictures = nullptr;
	size_t window = 0;                              // slots: probe_window, or fewer pictures
	std::unique_ptr<probe_slot_t[]> slots;          // picture i in slot i % window; null: no workers
	std::unique_ptr<stripe_t[]> stripes;
	std::vector<std::thread> workers;               // empty: the scan probes each picture itself

	alignas(64) std::atomic<size_t> next_claim{0};  // the next picture a worker takes up
	alignas(64) std::mutex window_lock;
	std::condition_variable window_moved;  // the window's start moved, or the pool stops
	std::atomic<size_t> taken{0};          // the window's start; written under window_lock
	int workers_waiting = 0;               // under window_lock: workers asleep on window_moved
	bool stopping = false;                 // under window_lock: the scan is done with the pool
	std::atomic<bool> stop_now{false};     // the same, for a starved worker's look

	// For a worker the program's own limits stop: how many workers are at
	// work, holding a descriptor or about to (neither stopped so, nor asleep
	// ahead of the window, nor gone).
	std::atomic<int> busy{0};
};

static void run_worker(probe_pool_t *pool);
static int probe_claimed(probe_pool_t *pool, size_t i, probe_slot_t *slot);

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

// Probes picture i into slot. A probe that finds the program out of
// descriptors or kernel memory (not the file at fault) waits until another
// worker has ended a probe, and so let its descriptor go (it has claimed a
// picture since, or gone), and tries again; once no other worker is left at
// work to free one, a last try that fails too gives the picture
// probe_out_of_resources. The wait looks every millisecond: it is the rare
// way, and needs no one to wake it.
static int
probe_claimed(probe_pool_t *pool, size_t i, probe_slot_t *slot)
{
	const char *name = (*pool->pictures)[i].name.c_str();
	for (;;) {
		errno = 0;
		int probed = probe_picture(pool->kind, pool->dirfd, name, &slot->result);
		int err = errno;
		if (probed != -1 || !probe_out_of_own_resources(err))
			return probed;
		size_t claimed = pool->next_claim.load();
		int others = pool->busy.fetch_sub(1) - 1;
		auto moved = [&] { return pool->next_claim.load() != claimed || pool->busy.load() != others; };
		while (!moved() && others > 0 && !pool->stop_now.load())
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		bool none_left = !moved() && others == 0;
		pool->busy.fetch_add(1);
		if (none_left || pool->stop_now.load()) {
			errno = 0;
			probed = probe_picture(pool->kind, pool->dirfd, name, &slot->result);
			err = errno;
			if (probed != -1 || !probe_out_of_own_resources(err))
				return probed;
			slot->probe_errno = err;
			return probe_out_of_resources;
		}
	}
}

static void
run_worker(probe_pool_t *pool)
{
	// The opens and closes of the probes touch this worker's table alone,
	// not the one the whole process shares and would queue on.
	if (own_files_wanted)
		own_files_take();
	size_t count = pool->pictures->size();
	for (;;) {
		size_t i = pool->next_claim.fetch_add(1);
		if (i >= count)
			break;
		// Slot i % window is free once the scan has taken picture i - window.
		if (i >= pool->taken.load() + pool->window) {
			// Asleep here it holds no descriptor: no starved worker waits on it.
			std::unique_lock<std::mutex> hold(pool->window_lock);
			pool->workers_waiting++;
			pool->busy.fetch_sub(1);
			pool->window_moved.wait(hold, [&] {
				return pool->stopping || i < pool->taken.load() + pool->window;
			});
			pool->busy.fetch_add(1);
			pool->workers_waiting--;
			if (pool->stopping)
				break;
		}
		probe_slot_t &slot = pool->slots[i % pool->window];
		slot.probed = probe_claimed(pool, i, &slot);
		stripe_t &stripe = pool->stripes[i % stripe_count];
		std::lock_guard<std::mutex> hold(stripe.lock);
		slot.ready = true;
		if (stripe.scan_waiting)
			stripe.slot_ready.notify_one();
	}
	pool->busy.fetch_sub(1);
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
	pool->stripes.reset(new stripe_t[stripe_count]);
	pool->busy.store(workers);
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
	// Those the system would not give are neither at work nor to come.
	pool->busy.fetch_sub(workers - static_cast<int>(pool->workers.size()));
	if (pool->workers.empty())
		pool->slots.reset();
	return pool;
}

bool
probe_pool_ready(probe_pool_t *pool, size_t i)
{
	if (!pool->slots)
		return false;
	std::lock_guard<std::mutex> hold(pool->stripes[i % stripe_count].lock);
	return pool->slots[i % pool->window].ready;
}

int
probe_pool_take(probe_pool_t *pool, size_t i, probe_result_t *result)
{
	if (!pool->slots) {
		errno = 0;
		int probed = probe_picture(pool->kind, pool->dirfd, (*pool->pictures)[i].name.c_str(), result);
		return probed == -1 && probe_out_of_own_resources(errno) ? probe_out_of_resources : probed;
	}
	probe_slot_t &slot = pool->slots[i % pool->window];
	stripe_t &stripe = pool->stripes[i % stripe_count];
	int probed, probe_errno;
	{
		std::unique_lock<std::mutex> hold(stripe.lock);
		while (!slot.ready) {
			stripe.scan_waiting = true;
			stripe.slot_ready.wait(hold);
			stripe.scan_waiting = false;
		}
		probed = slot.probed;
		probe_errno = slot.probe_errno;
		if (probed == 0)
			*result = slot.result;
		slot.ready = false;
	}
	size_t done = i + 1;
	if (done % window_step == 0 || done == pool->pictures->size()) {
		std::lock_guard<std::mutex> hold(pool->window_lock);
		pool->taken.store(done);
		if (pool->workers_waiting > 0)
			pool->window_moved.notify_all();
	}
	if (probed == probe_out_of_resources)
		errno = probe_errno;
	return probed;
}

void
probe_pool_stop(probe_pool_t *pool)
{
	{
		std::lock_guard<std::mutex> hold(pool->window_lock);
		pool->stopping = true;
		pool->stop_now.store(true);
		pool->window_moved.notify_all();
	}
	for (std::thread &t : pool->workers)
		t.join();
	delete pool;
}
