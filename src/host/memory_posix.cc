// Thread stacks and allocator arenas sized to what the run uses, through
// the C library's defaults for new threads and its allocator's options.
#include "host/memory.h"

#include <malloc.h>
#include <stdlib.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include "host/processors.h"

// Built with the address or thread sanitizer (GCC says so one way, clang
// another).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
static const bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
static const bool sanitized = true;
#else
static const bool sanitized = false;
#endif
#else
static const bool sanitized = false;
#endif

// The deepest a thread of the program goes is a few frames of buffers of a
// page or two; the sanitizers' frames are larger, and their runtime's own.
static const size_t thread_stack = sanitized ? 4u << 20 : 256u << 10;

void
memory_setup()
{
	pthread_attr_t attr;
	if (pthread_attr_init(&attr) == 0) {
		if (pthread_attr_setstacksize(&attr, thread_stack) == 0)
			pthread_setattr_default_np(&attr);
		pthread_attr_destroy(&attr);
	}
	// Each arena reserves 64 MiB of address space up front; one that
	// cannot be reserved leaves its thread to map every allocation alone.
	long arenas = processor_count();
	if (arenas > 8)
		arenas = 8;
	struct rlimit limit;
	if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
		long room = static_cast<long>(limit.rlim_cur / (256u << 20));
		if (room < arenas)
			arenas = room;
	}
	mallopt(M_ARENA_MAX, static_cast<int>(arenas < 1 ? 1 : arenas));
}

// Under the sanitizers the pages are the allocator's, zeroed, so that the
// leak checker looks into them for the records they point to.
void *
memory_pages_get(size_t bytes)
{
	if (sanitized)
		return calloc(1, bytes);
	void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	return p == MAP_FAILED ? nullptr : p;
}

void
memory_pages_put(void *pages, size_t bytes)
{
	if (sanitized)
		free(pages);
	else if (pages != nullptr)
		munmap(pages, bytes);
}
