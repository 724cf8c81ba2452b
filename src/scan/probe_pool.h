// Header reading ahead of the scan: worker threads probe the pictures of one
// kind side by side, in a bounded window ahead of the scan, and the scan
// takes each result in directory order. Only the scan's thread allocates,
// writes output or touches the catalogue; the workers only probe.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "file_node.h"
#include "host/dir_search.h"

// Pictures probed ahead of the one the scan takes next, at most.
constexpr size_t probe_window = 4096;
constexpr size_t no_picture = static_cast<size_t>(-1);  // the scan waits for none

struct probe_slot_t {
	std::atomic<bool> ready{false};  // the probe of this slot's picture is done
	int probed = 0;                  // what the probe returned: 0, or -1 when not opened
	file_node_t values;              // what the probe filled in; the name stays empty
};

struct probe_pool_t {
	const std::vector<dir_entry_t> *names = nullptr;  // the pictures, in scan order
	int kind = 0;                            // 0 GIF, 1 PCX, 2 PUZ
	size_t window = 0;                       // slots: probe_window, or fewer pictures
	std::unique_ptr<probe_slot_t[]> slots;   // picture i in slot i % window; null: no workers
	std::atomic<size_t> next_claim{0};       // the next picture a worker takes up
	std::atomic<size_t> taken{0};            // pictures the scan has taken
	std::atomic<size_t> scan_waits_for{no_picture};  // the picture the scan sleeps for
	std::atomic<int> workers_waiting{0};     // workers sleeping until the window moves
	std::mutex lock;                         // guards the sleeps of both sides
	std::condition_variable slot_done;       // a slot became ready
	std::condition_variable window_moved;    // the scan took a picture
	std::vector<std::thread> workers;        // empty: the scan probes each picture itself
};

// How many workers to start for a scan of that many pictures on that many
// processors; 0 where a pool cannot pay and the scan probes by itself.
int probe_pool_size(size_t pictures, int processors);

// Starts up to workers threads probing names as pictures of kind, in order.
// With 0 workers, or when no thread can be started, nothing is read ahead
// and probe_pool_take probes each picture when it is taken.
void probe_pool_start(probe_pool_t *pool, const std::vector<dir_entry_t> &names, int kind,
                      int workers);

// True when picture i, the next to take, has been probed already, so that
// taking it does not wait.
bool probe_pool_ready(probe_pool_t *pool, size_t i);

// Waits for the probe of picture i (the pictures are taken in order, each
// once) and fills node from it, its name aside. Returns the probe's result:
// 0, or -1 when the file could not be opened, with node unchanged.
int probe_pool_take(probe_pool_t *pool, size_t i, file_node_t *node);

// Waits for the workers to end, once every picture has been taken.
void probe_pool_stop(probe_pool_t *pool);

// Probes the file name as a picture of kind into node: the kind's probe.
int probe_picture(int kind, const char *name, file_node_t *node);
