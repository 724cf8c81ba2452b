// The TGA decoder on headers built here byte by byte: each rule that stands
// in for the signature the kind lacks, and the colour bits of each type.
#include <gtest/gtest.h>

#include <string>

#include "scan/decode_in_memory.h"

namespace {

// Low byte first: 640 (0x0280) becomes 80 02. Bits above the sixteenth are dropped.
std::string
le16(unsigned v)
{
	return {static_cast<char>(v), static_cast<char>(v >> 8)};
}

// The header, with a colour map of 2 entries of 24 bits where map_type is
// 1, then a few pixel bytes.
std::string
tga(unsigned map_type, unsigned image_type, unsigned width, unsigned height, unsigned depth,
    unsigned descriptor)
{
	// Byte 0 stays 0, meaning no image id, so whatever follows the header starts right at byte 18.
	std::string f(3, '\0');
	f[1] = static_cast<char>(map_type);
	f[2] = static_cast<char>(image_type);
	// Both arms add five bytes, bytes 3 to 7, which keeps the width at 12 and the depth at 16.
	// With a map they are first index 0, length 2 and entry size 24 (0x18).
	f += map_type == 1 ? le16(0) + le16(2) + "\x18" : std::string(5, '\0');
	f += le16(0) + le16(0) + le16(width) + le16(height);
	f += static_cast<char>(depth);
	f += static_cast<char>(descriptor);
	// Two entries of 3 bytes each. Map types such as 2 or 255 get no map data; the decoder refuses
	// them from the header alone.
	if (map_type == 1)
		f += std::string(6, '\x7f');
	return f + std::string(8, '\x01');
}

// Sizes are 32 bits wide, as in the decoded values, though the header stores 16.
struct tga_case {
	const char *name;
	std::string file;
	int result;
	uint32_t width, height;
	uint64_t colours;
};

}  // namespace

TEST(decode_tga, header_rules_and_colour_bits)
{
	// Descriptor 0x20 sets only an origin bit; its low four bits, the attribute count, are 0.
	std::string rgb = tga(0, 2, 640, 480, 24, 0x20);
	// Only grey subtracts the attribute bits: 16 less 8 gives 256 colours, while 8 less 15 stops
	// at 0 bits, which is 1 colour. Descriptor 0x30 takes nothing off, as its low four bits are 0.
	// True colour ignores them: 16 bits count as 15, and 32 as 24. Depth 12 is refused for true
	// colour, though mapped and grey pictures may have any depth from 1 to 16.
	const tga_case cases[] = {
		{"true colour 24", rgb, 1, 640, 480, uint64_t{1} << 24},
		{"true colour 32 with 8 alpha bits", tga(0, 2, 1, 1, 32, 0x28), 1, 1, 1, uint64_t{1} << 24},
		{"true colour 16", tga(0, 2, 1, 1, 16, 0x01), 1, 1, 1, uint64_t{1} << 15},
		{"true colour 15", tga(0, 10, 1, 1, 15, 0), 1, 1, 1, uint64_t{1} << 15},
		{"true colour 8", tga(0, 2, 1, 1, 8, 0), 1, 1, 1, 256},
		{"true colour with an unused map", tga(1, 2, 1, 1, 24, 0), 1, 1, 1, uint64_t{1} << 24},
		{"run-length true colour", tga(0, 10, 65535, 65535, 32, 8), 1, 65535, 65535, uint64_t{1} << 24},
		{"true colour 12 is no depth", tga(0, 2, 1, 1, 12, 0), -1, 0, 0, 0},
		{"true colour 1 is no depth", tga(0, 10, 1, 1, 1, 0), -1, 0, 0, 0},
		{"true colour 0 is no depth", tga(0, 2, 1, 1, 0, 0), -1, 0, 0, 0},
		{"colour-mapped 8", tga(1, 1, 320, 200, 8, 0), 1, 320, 200, 256},
		{"colour-mapped 4", tga(1, 1, 1, 1, 4, 0), 1, 1, 1, 16},
		{"colour-mapped 1", tga(1, 9, 1, 1, 1, 0), 1, 1, 1, 2},
		{"colour-mapped 16", tga(1, 9, 1, 1, 16, 0), 1, 1, 1, uint64_t{1} << 16},
		{"colour-mapped 24", tga(1, 1, 1, 1, 24, 0), 1, 1, 1, uint64_t{1} << 24},
		{"colour-mapped 17 is no depth", tga(1, 1, 1, 1, 17, 0), -1, 0, 0, 0},
		{"colour-mapped 0 is no depth", tga(1, 1, 1, 1, 0, 0), -1, 0, 0, 0},
		{"colour-mapped without its map", tga(0, 1, 1, 1, 8, 0), -1, 0, 0, 0},
		{"run-length colour-mapped without its map", tga(0, 9, 1, 1, 8, 0), -1, 0, 0, 0},
		{"grey 8", tga(0, 3, 1, 1, 8, 0), 1, 1, 1, 256},
		{"grey 16 with 8 alpha bits", tga(0, 11, 1, 1, 16, 0x08), 1, 1, 1, 256},
		{"grey 16 without alpha", tga(0, 3, 1, 1, 16, 0x30), 1, 1, 1, uint64_t{1} << 16},
		{"grey 8 with 15 attribute bits", tga(0, 3, 1, 1, 8, 0x0F), 1, 1, 1, 1},
		{"grey 4", tga(0, 3, 1, 1, 4, 0), 1, 1, 1, 16},
		{"grey 32 with 8 alpha bits", tga(0, 3, 1, 1, 32, 0x08), 1, 1, 1, uint64_t{1} << 24},
		{"grey 17 is no depth", tga(0, 3, 1, 1, 17, 0), -1, 0, 0, 0},
		{"grey with a map", tga(1, 3, 1, 1, 8, 0), 1, 1, 1, 256},
		{"map type 2", tga(2, 2, 1, 1, 24, 0), -1, 0, 0, 0},
		{"map type 255", tga(255, 1, 1, 1, 8, 0), -1, 0, 0, 0},
		{"image type 0, no image", tga(0, 0, 1, 1, 24, 0), -1, 0, 0, 0},
		{"image type 4", tga(0, 4, 1, 1, 24, 0), -1, 0, 0, 0},
		{"image type 8", tga(0, 8, 1, 1, 24, 0), -1, 0, 0, 0},
		{"image type 12", tga(0, 12, 1, 1, 24, 0), -1, 0, 0, 0},
		{"image type 32, the compressed kind not read", tga(1, 32, 1, 1, 8, 0), -1, 0, 0, 0},
		{"header alone is whole", rgb.substr(0, 18), 1, 640, 480, uint64_t{1} << 24},
		{"cut before the descriptor", rgb.substr(0, 17), -1, 0, 0, 0},
		{"empty", "", -1, 0, 0, 0},
	};
	// With no signature to go by, the kind is named by its label and the decoder is judged on the
	// header fields alone.
	int kind = kind_labelled("Tga");
	for (const tga_case &c : cases) {
		SCOPED_TRACE(c.name);
		picture_values_t v;
		// Set to -1 so that a call that left it alone would fail the check for 0.
		int jumps = -1;
		// A wrong result ends the whole test here, before values that may not have been filled are
		// read; the trace names the case.
		ASSERT_EQ(c.result, decode_in_memory(kind, c.file, &v, &jumps));
		EXPECT_EQ(0, jumps);
		if (c.result != 1)
			continue;
		EXPECT_EQ(c.width, v.width);
		EXPECT_EQ(c.height, v.height);
		EXPECT_EQ(c.colours, v.colours);
	}
}
