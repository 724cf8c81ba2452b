// For the decoders' tests: a table of files and what decoding each gives,
// run in one loop.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "scan/decode_in_memory.h"

// One file of a decoder's table and what its decoder must give of it.
struct decode_case {
	const char *name;
	std::string file;
	int result;             // 1 valid, -1 invalid
	uint32_t width, height;
	uint64_t colours;
	int jumps;              // reads past the head
};

// Decodes each of the n cases as a picture of the kind labelled label and
// expects its result and jumps, and its values: where it is valid, or with
// values_always whatever it is (an invalid case then holds the zeros that
// the decoder must leave).
inline void
expect_decoded(const char *label, const decode_case *cases, size_t n, bool values_always)
{
	int kind = kind_labelled(label);
	for (size_t i = 0; i < n; i++) {
		const decode_case &c = cases[i];
		SCOPED_TRACE(c.name);
		picture_values_t v;
		int jumps = -1;
		ASSERT_EQ(c.result, decode_in_memory(kind, c.file, &v, &jumps));
		EXPECT_EQ(c.jumps, jumps);
		if (c.result != 1 && !values_always)
			continue;
		EXPECT_EQ(c.width, v.width);
		EXPECT_EQ(c.height, v.height);
		EXPECT_EQ(c.colours, v.colours);
	}
}
