// The QOI decoder on headers built here byte by byte.
#include <gtest/gtest.h>

#include <string>

#include "scan/decode_in_memory.h"

namespace {

// Most significant byte first: 800 is 0x00000320 and gives 00 00 03 20.
std::string
be32(uint32_t v)
{
	return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
	        static_cast<char>(v)};
}

// The header, then a pixel run and the end marker, as a real file ends.
std::string
qoi(uint32_t width, uint32_t height, unsigned channels, unsigned space)
{
	// The fields fill exactly 14 bytes, with channels at 12 and colour space at 13. The 9 bytes
	// after them are not looked at by the decoder.
	return "qoif" + be32(width) + be32(height) + static_cast<char>(channels) + static_cast<char>(space) +
	       "\xc0" + std::string(7, '\0') + "\x01";
}

// No colours field: an accepted header gives the same count whatever its channels.
struct qoi_case {
	const char *name;
	std::string file;
	int result;
	uint32_t width, height;
};

}  // namespace

TEST(decode_qoi, sizes_channels_and_refusals)
{
	std::string rgb = qoi(800, 600, 3, 0);
	std::string mark = rgb;
	mark[0] = 'Q';
	// Four different bytes in 0x01020304 show a swapped order, which a size like 1 by 1 could hide
	// less plainly. The cuts at 14 and 13 bytes stand on either side of the header's length.
	const qoi_case cases[] = {
		{"RGB sRGB 800x600", rgb, 1, 800, 600},
		{"RGBA linear", qoi(1, 2, 4, 1), 1, 1, 2},
		{"size is big-endian and 32 bits", qoi(0x01020304, 0xFFFFFFFF, 3, 0), 1, 0x01020304, 0xFFFFFFFF},
		{"2 channels", qoi(1, 1, 2, 0), -1, 0, 0},
		{"5 channels", qoi(1, 1, 5, 0), -1, 0, 0},
		{"colour space 2", qoi(1, 1, 3, 2), -1, 0, 0},
		{"wrong signature", mark, -1, 0, 0},
		{"header alone is whole", rgb.substr(0, 14), 1, 800, 600},
		{"cut before its colour space", rgb.substr(0, 13), -1, 0, 0},
		{"empty", "", -1, 0, 0},
	};
	int kind = kind_labelled("Qoi");
	for (const qoi_case &c : cases) {
		SCOPED_TRACE(c.name);
		picture_values_t v;
		int jumps = -1;
		ASSERT_EQ(c.result, decode_in_memory(kind, c.file, &v, &jumps));
		EXPECT_EQ(0, jumps);
		// Sizes of refused cases are fillers and are not compared.
		if (c.result != 1)
			continue;
		EXPECT_EQ(c.width, v.width);
		EXPECT_EQ(c.height, v.height);
		// Alpha adds nothing, so 3 and 4 channels both give 2 to the 24th.
		EXPECT_EQ(uint64_t{1} << 24, v.colours);
	}
}
