// The catalogue record: one picture file as the scan found and probed it.
// The scan fills it, the catalogue owns it, the report walks release it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

// What the probe of one picture found: everything of the record but its
// name and links, so that a probe made elsewhere is handed over whole. It
// holds numbers only: the date and resolution texts are made from them as
// a row is written (record_text.h), so that a catalogue of a million
// pictures stays small.
struct probe_result_t {
	int64_t filesize = 0;        // size in bytes, from the status of the opened file
	uint64_t Clrs = 0;           // number of colours, 2 to the colour exponent; 0 past 64 bits
	int64_t mtime = 0;           // last write, in seconds since the epoch
	uint32_t Hres = 0;           // width in pixels
	uint32_t Vres = 0;           // height in pixels
	uint8_t Invalid = 0;         // 1: not opened, too short, or wrong signature
};

typedef struct _file_node {
	std::string filename;        // name as the directory holds it, any length; in a tree its path from the top
	probe_result_t probe;        // size, date, values and validity
	struct _file_node *prior = nullptr;  // previous record; null at the head
	struct _file_node *next = nullptr;   // next record; null at the tail

	// Records come by the hundred thousand: they are cut from blocks of
	// their own, each its exact size with no allocator's header or
	// rounding, and a record released is used again by the next one its
	// thread makes; under the sanitizers each is the allocator's, so that
	// they see it (src/common/file_node.cc).
	static void *operator new(size_t size);
	static void *operator new(size_t size, const std::nothrow_t &) noexcept;
	static void operator delete(void *p) noexcept;
} file_node_t;
