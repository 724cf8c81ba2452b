// The records' own memory: blocks of records, cut one by one, and the
// records released kept for the next ones of their thread. Under the
// sanitizers each record is the allocator's, so that they see every record
// as it comes and goes.
#include "file_node.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PICLOG_RECORDS_OF_THE_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PICLOG_RECORDS_OF_THE_ALLOCATOR 1
#endif
#endif

#ifndef PICLOG_RECORDS_OF_THE_ALLOCATOR
namespace {

// A record released, waiting to be used again.
struct free_record_t {
	free_record_t *next;
};

constexpr size_t records_per_block = 4096;

// The records this thread cuts from its block, and those it has released.
// Blocks are never given back: what records hold lives in them to the end.
thread_local char *block_next = nullptr;
thread_local size_t block_left = 0;
thread_local free_record_t *released = nullptr;

}  // namespace

static_assert(sizeof(file_node_t) >= sizeof(free_record_t), "a record holds a link");
static_assert(sizeof(file_node_t) % alignof(file_node_t) == 0, "records stay aligned");
#endif

void *
_file_node::operator new(size_t size)
{
#ifdef PICLOG_RECORDS_OF_THE_ALLOCATOR
	return ::operator new(size);
#else
	(void)size;  // always sizeof(file_node_t): nothing derives from a record
	if (released != nullptr) {
		free_record_t *r = released;
		released = r->next;
		return r;
	}
	if (block_left == 0) {
		// The program's handler ends the run when memory runs out.
		block_next = static_cast<char *>(::operator new(records_per_block * sizeof(file_node_t)));
		block_left = records_per_block;
	}
	void *p = block_next;
	block_next += sizeof(file_node_t);
	block_left--;
	return p;
#endif
}

void *
_file_node::operator new(size_t size, const std::nothrow_t &) noexcept
{
	try {
		return operator new(size);
	} catch (const std::bad_alloc &) {
		return nullptr;
	}
}

void
_file_node::operator delete(void *p) noexcept
{
#ifdef PICLOG_RECORDS_OF_THE_ALLOCATOR
	::operator delete(p);
#else
	if (p == nullptr)
		return;
	free_record_t *r = static_cast<free_record_t *>(p);
	r->next = released;
	released = r;
#endif
}
