// Decoding of each header kind: the values a listing shows, and the
// signature tests with short headers.
#include "scan/headers.h"

#include <gtest/gtest.h>

#include <string>

#include "fixture.h"

namespace {

// The fixture's picture files cut to their header: the bytes a probe reads.
std::string
gif(unsigned w, unsigned h, unsigned packed)
{
	return gif_bytes(w, h, packed).substr(0, gif_header_size);
}

std::string
pcx(unsigned x1, unsigned y1, unsigned x2, unsigned y2, int bpp, int planes)
{
	// The corners are unsigned so that a case can spell a negative 16-bit coordinate by its bit
	// pattern: 65526 stands for -10.
	return pcx_bytes(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2),
	                 static_cast<int>(y2), bpp, planes).substr(0, pcx_header_size);
}

std::string
puz(unsigned w, unsigned h, int bpp, int planes)
{
	return puz_bytes(w, h, bpp, planes).substr(0, puz_header_size);
}

// The pointer borrows the string's storage: it holds only while the string lives and is not
// resized or reassigned.
const unsigned char *
bytes(const std::string &s)
{
	return reinterpret_cast<const unsigned char *>(s.data());
}

struct values_case {
	const char *name;
	char kind;  // 'g', 'p' or 'z'
	std::string header;
	int32_t width, height;
	// 64 bits wide, because one case expects 1 << 63.
	uint64_t colours;
};

}  // namespace

TEST(headers, derived_values_of_each_kind)
{
	// GIF colours are 2 to the power of the low three bits plus 1: F7 gives 7 + 1 = 8, so 256. For
	// PCX and PUZ the exponent is bits times planes: 8 * 3 = 24 gives 16777216. A PCX side is the
	// corner difference modulo 65536, plus 1: from 65526 to 309 is 319, so 320 wide.
	const values_case cases[] = {
		{"gif 320x200, packed F7", 'g', gif(320, 200, 0xF7), 320, 200, 256},
		{"gif exponent bits 0 give 2 colours", 'g', gif(1, 1, 0xF0), 1, 1, 2},
		{"gif bit 3 is no part of the exponent", 'g', gif(1, 1, 0x08), 1, 1, 2},
		{"gif bit 3 beside exponent bits 7", 'g', gif(1, 1, 0x0F), 1, 1, 256},
		{"gif widths are unsigned", 'g', gif(65535, 40000, 0x07), 65535, 40000, 256},
		{"pcx 640x480, 1 bit in 4 planes", 'p', pcx(0, 0, 639, 479, 1, 4), 640, 480, 16},
		{"pcx origin is subtracted", 'p', pcx(10, 0, 329, 199, 8, 1), 320, 200, 256},
		{"pcx full 16-bit span", 'p', pcx(0, 0, 65535, 0, 1, 1), 65536, 1, 2},
		{"pcx negative origin", 'p', pcx(65526, 65526, 309, 189, 1, 1), 320, 200, 2},
		{"pcx 8 bits in 3 planes", 'p', pcx(0, 0, 1023, 767, 8, 3), 1024, 768, 16777216},
		{"pcx 63-bit exponent", 'p', pcx(0, 0, 0, 0, 63, 1), 1, 1, uint64_t{1} << 63},
		{"pcx 64-bit exponent wraps to 0", 'p', pcx(0, 0, 0, 0, 8, 8), 1, 1, 0},
		{"pcx negative exponent gives 1", 'p', pcx(0, 0, 0, 0, -1, 4), 1, 1, 1},
		{"pcx largest exponent", 'p', pcx(0, 0, 0, 0, -128, -128), 1, 1, 0},
		{"puz 320x200, 8 bits", 'z', puz(320, 200, 8, 1), 320, 200, 256},
		{"puz 0 planes gives 1 colour", 'z', puz(50000, 2, 8, 0), 50000, 2, 1},
	};
	for (const values_case &c : cases) {
		SCOPED_TRACE(c.name);
		// Any kind but 'g' and 'p' is decoded as PUZ, so a new kind needs its own branch here.
		picture_values_t v = c.kind == 'g'   ? gif_values(read_gif_header(bytes(c.header)))
		                     : c.kind == 'p' ? pcx_values(read_pcx_header(bytes(c.header)))
		                                     : puz_values(read_puz_header(bytes(c.header)));
		EXPECT_EQ(c.width, v.width);
		EXPECT_EQ(c.height, v.height);
		EXPECT_EQ(c.colours, v.colours);
	}
}

TEST(headers, signatures_need_the_whole_header)
{
	std::string g = gif(320, 200, 0xF7), p = pcx(0, 0, 9, 9, 1, 1), z = puz(9, 9, 1, 1);
	EXPECT_EQ(1, check_gif(bytes(g), g.size()));
	EXPECT_EQ(1, check_pcx(bytes(p), p.size()));
	EXPECT_EQ(1, check_puz(bytes(z), z.size()));
	// One byte less than the header is refused though the signature itself is intact.
	EXPECT_EQ(-1, check_gif(bytes(g), g.size() - 1));
	EXPECT_EQ(-1, check_pcx(bytes(p), p.size() - 1));
	EXPECT_EQ(-1, check_puz(bytes(z), z.size() - 1));

	// Only the six signature bytes are replaced and the length stays the same, so the results
	// below depend on the signature alone.
	std::string g87 = "GIF87a" + g.substr(6), notgif = "GIX89a" + g.substr(6);
	EXPECT_EQ(1, check_gif(bytes(g87), g87.size()));
	EXPECT_EQ(-1, check_gif(bytes(notgif), notgif.size()));
	// Changed in place after p passed above at this same length, so the refusal comes from this
	// byte.
	p[0] = 11;
	EXPECT_EQ(-1, check_pcx(bytes(p), p.size()));
	z[2] = 'z';
	EXPECT_EQ(-1, check_puz(bytes(z), z.size()));
}

TEST(headers, expo_in_unsigned_64_bit)
{
	EXPECT_EQ(1u, expo(2, -5));
	EXPECT_EQ(1u, expo(2, 0));
	EXPECT_EQ(2u, expo(2, 1));
	EXPECT_EQ(32768u, expo(2, 15));
	EXPECT_EQ(65536u, expo(2, 16));
	EXPECT_EQ(uint64_t{1} << 63, expo(2, 63));
	// 2 to the 64th is 0 modulo 2 to the 64th, and higher powers stay 0.
	EXPECT_EQ(0u, expo(2, 64));
	// 16384 is -128 * -128, the largest product of two signed bytes, as in the largest PCX
	// exponent above.
	EXPECT_EQ(0u, expo(2, 16384));
}
