// The pool of header readers. Workers claim pictures in order from a shared
// counter and probe them into the slots of a window ahead of the scan; the
// scan takes each slot in order and frees it for the picture a window on.
#include "scan/probe_pool.h"

#include <cstring>
#include <system_error>

#include "scan.h"

static void run_worker(probe_pool_t *pool);
static void copy_values(file_node_t *node, const file_node_t &v);

// Sizing, from measurements of 16 to 100,000 pictures, warm and cold, on 2
// and on 15 processors. Below pool_threshold pictures the threads cost as
// much as they save, and the scan probes by itself; each worker is given at
// least pictures_per_worker. More workers than processors pay, since on a
// cold cache most of them wait on the disk: 8 a processor, at most 32,
// beyond which a warm cache gets slower again.
constexpr size_t pool_threshold = 64;
constexpr size_t pictures_per_worker = 32;
constexpr int workers_per_processor = 8;
constexpr int workers_most = 32;

int
probe_pool_size(size_t pictures, int processors)
{
	if (pictures < pool_threshold)
		return 0;
	size_t n = static_cast<size_t>(processors) * workers_per_processor;
	if (n > workers_most)
		n = workers_most;
	if (n > pictures / pictures_per_worker)
		n = pictures / pictures_per_worker;
	return n < 1 ? 1 : static_cast<int>(n);
}

int
probe_picture(int kind, const char *name, file_node_t *node)
{
	return kind == 0 ? get_gif_header(name, node)
	     : kind == 1 ? get_pcx_header(name, node)
	                 : get_puz_header(name, node);
}

static void
copy_values(file_node_t *node, const file_node_t &v)
{
	node->filesize = v.filesize;
	memcpy(node->filedate, v.filedate, sizeof node->filedate);
	node->Hres = v.Hres;
	node->Vres = v.Vres;
	node->Clrs = v.Clrs;
	memcpy(node->resolution, v.resolution, sizeof node->resolution);
	node->Invalid = v.Invalid;
}

static void
run_worker(probe_pool_t *pool)
{
	const std::vector<dir_entry_t> &names = *pool->names;
	for (;;) {
		size_t i = pool->next_claim.fetch_add(1);
		if (i >= names.size())
			return;
		// Slot i % window is free once the scan has taken picture i - window.
		if (i >= pool->taken.load() + pool->window) {
			std::unique_lock<std::mutex> hold(pool->lock);
			pool->workers_waiting++;
			pool->window_moved.wait(hold, [&] { return i < pool->taken.load() + pool->window; });
			pool->workers_waiting--;
		}
		probe_slot_t &slot = pool->slots[i % pool->window];
		slot.probed = probe_picture(pool->kind, names[i].name.c_str(), &slot.values);
		slot.ready.store(true);
		// The scan announces its sleep before it looks at the slot, and the
		// slot is marked before this look: one of the two sees the other.
		// Only the picture it waits for wakes it.
		if (pool->scan_waits_for.load() == i) {
			std::lock_guard<std::mutex> hold(pool->lock);
			pool->slot_done.notify_one();
		}
	}
}

void
probe_pool_start(probe_pool_t *pool, const std::vector<dir_entry_t> &names, int kind,
                 int workers)
{
	pool->names = &names;
	pool->kind = kind;
	pool->next_claim.store(0);
	pool->taken.store(0);
	if (workers <= 0)
		return;
	pool->window = names.size() < probe_window ? names.size() : probe_window;
	if (pool->window == 0)
		return;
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
}

bool
probe_pool_ready(probe_pool_t *pool, size_t i)
{
	return pool->slots && pool->slots[i % pool->window].ready.load();
}

int
probe_pool_take(probe_pool_t *pool, size_t i, file_node_t *node)
{
	if (!pool->slots)
		return probe_picture(pool->kind, (*pool->names)[i].name.c_str(), node);
	probe_slot_t &slot = pool->slots[i % pool->window];
	if (!slot.ready.load()) {
		std::unique_lock<std::mutex> hold(pool->lock);
		pool->scan_waits_for.store(i);
		pool->slot_done.wait(hold, [&] { return slot.ready.load(); });
		pool->scan_waits_for.store(no_picture);
	}
	int probed = slot.probed;
	if (probed == 0)
		copy_values(node, slot.values);
	slot.ready.store(false);
	pool->taken.store(i + 1);
	if (pool->workers_waiting.load() > 0) {
		std::lock_guard<std::mutex> hold(pool->lock);
		pool->window_moved.notify_all();
	}
	return probed;
}

void
probe_pool_stop(probe_pool_t *pool)
{
	for (std::thread &t : pool->workers)
		t.join();
	pool->workers.clear();
	pool->slots.reset();
}
