// Header reading ahead of the scan: worker threads probe the pictures of one
// kind side by side, in a bounded window ahead of the scan, and the scan
// takes each result in directory order. Only the scan's thread allocates,
// writes output or touches the catalogue; the workers only probe.
#pragma once

#include <cstddef>
#include <vector>

#include "file_node.h"
#include "host/dir_read.h"

struct probe_pool_t;

// What taking a picture can give besides a probe's own 0 and -1: the
// program itself ran out of descriptors or kernel memory at the picture's
// open, with no other reader left to free any. errno says which.
constexpr int probe_out_of_resources = -2;

// Pictures probed ahead of the one the scan takes next, at most.
constexpr size_t probe_window = 4096;

// The most workers a pool starts.
constexpr int probe_workers_most = 32;

// How many workers to start for a scan of that many pictures on that many
// processors with that many descriptors free; 0 where a pool cannot pay and
// the scan probes by itself.
int probe_pool_size(size_t pictures, int processors, int descriptors_free);

// Starts up to workers threads probing the pictures, relative to the
// directory open on dirfd, as pictures of kind, in order. With 0 workers,
// or when no thread can be started, nothing is read ahead and
// probe_pool_take probes each picture when it is taken. pictures must stay
// as they are until probe_pool_stop.
probe_pool_t *probe_pool_start(int kind, int dirfd, const std::vector<dir_entry_t> &pictures,
                               int workers);

// True when picture i, the next to take, has been probed already, so that
// taking it does not wait.
bool probe_pool_ready(probe_pool_t *pool, size_t i);

// Waits for the probe of picture i (the pictures are taken in order, each
// once) and fills result from it. Returns the probe's result: 0, -1 when
// the file could not be opened (result unchanged), or
// probe_out_of_resources.
int probe_pool_take(probe_pool_t *pool, size_t i, probe_result_t *result);

// Waits for the workers to end and releases the pool, once every picture
// has been taken (or the run is ending).
void probe_pool_stop(probe_pool_t *pool);
