// The PSD and PSB decoder on headers built here byte by byte: every colour
// mode's bits, both versions, and the headers it must refuse.
#include <gtest/gtest.h>

#include <string>

#include "scan/decode_in_memory.h"

namespace {

// High byte first; each cast keeps the low 8 bits, so 640 (0x0280) becomes 02 80. The braces list
// the characters, so a zero byte is kept.
std::string
be16(unsigned v)
{
	return {static_cast<char>(v >> 8), static_cast<char>(v)};
}

// 300000 is 0x000493E0: the halves 0x0004 and 0x93E0 give 00 04 93 E0.
std::string
be32(uint32_t v)
{
	return be16(v >> 16) + be16(v & 0xFFFF);
}

// The file header, then the colour mode section's length and a little of
// what follows, as a real file goes on.
std::string
psd(unsigned version, unsigned channels, uint32_t width, uint32_t height, unsigned depth, unsigned mode)
{
	// Height goes before width, the reverse of the parameters. The first 26 bytes are the header;
	// with the 12 after it the file is 38 bytes.
	return "8BPS" + be16(version) + std::string(6, '\0') + be16(channels) + be32(height) + be32(width) +
	       be16(depth) + be16(mode) + be32(0) + std::string(8, '\0');
}

// The size and colours count only where result is 1. Colours is 0 when the count needs more than
// 64 bits, as for CMYK at 16 bits: 4 * 16 = 64.
struct psd_case {
	const char *name;
	std::string file;
	int result;
	uint32_t width, height;
	uint64_t colours;
};

}  // namespace

TEST(decode_psd, colour_modes_versions_and_refusals)
{
	std::string rgb = psd(1, 3, 640, 480, 8, 3);
	// Byte 11 is the last of the six reserved ones (6 to 11), so a check of fewer bytes would miss
	// it. Likewise byte 3 is the last of the signature.
	std::string reserved = rgb;
	reserved[11] = 1;
	std::string mark = rgb;
	mark[3] = 'D';
	// Channels past the colour ones must not change the count: five RGB channels of 8 bits still
	// give 3 * 8 = 24. Multichannel counts them all, 5 * 8 = 40, and its largest product, 65535 *
	// 65535, must come out as 0 colours.
	const psd_case cases[] = {
		{"bitmap is 1 bit", psd(1, 1, 100, 50, 1, 0), 1, 100, 50, 2},
		{"grey 8", psd(1, 1, 1, 1, 8, 1), 1, 1, 1, 256},
		{"grey 16 with an alpha channel", psd(1, 2, 1, 1, 16, 1), 1, 1, 1, uint64_t{1} << 16},
		{"indexed is 8 bits", psd(1, 1, 1, 1, 8, 2), 1, 1, 1, 256},
		{"RGB 8", rgb, 1, 640, 480, uint64_t{1} << 24},
		{"RGB 8 with alpha and a spot channel", psd(1, 5, 2, 3, 8, 3), 1, 2, 3, uint64_t{1} << 24},
		{"RGB 16", psd(1, 3, 1, 1, 16, 3), 1, 1, 1, uint64_t{1} << 48},
		{"RGB 32 overflows", psd(1, 3, 1, 1, 32, 3), 1, 1, 1, 0},
		{"CMYK 8", psd(1, 4, 1, 1, 8, 4), 1, 1, 1, uint64_t{1} << 32},
		{"CMYK 16 overflows", psd(1, 5, 1, 1, 16, 4), 1, 1, 1, 0},
		{"multichannel counts every channel", psd(1, 5, 1, 1, 8, 7), 1, 1, 1, uint64_t{1} << 40},
		{"multichannel of the most channels", psd(1, 65535, 1, 1, 65535, 7), 1, 1, 1, 0},
		{"duotone is its depth", psd(1, 1, 1, 1, 8, 8), 1, 1, 1, 256},
		{"Lab 8", psd(1, 3, 1, 1, 8, 9), 1, 1, 1, uint64_t{1} << 24},
		{"large document of 300000 columns", psd(2, 3, 300000, 2, 8, 3), 1, 300000, 2, uint64_t{1} << 24},
		{"32-bit size as stored", psd(2, 1, 0xFFFFFFFF, 0x80000001, 8, 1), 1, 0xFFFFFFFF, 0x80000001, 256},
		{"version 0", psd(0, 3, 1, 1, 8, 3), -1, 0, 0, 0},
		{"version 3", psd(3, 3, 1, 1, 8, 3), -1, 0, 0, 0},
		{"reserved byte set", reserved, -1, 0, 0, 0},
		{"mode 5 is no mode", psd(1, 3, 1, 1, 8, 5), -1, 0, 0, 0},
		{"mode 6 is no mode", psd(1, 3, 1, 1, 8, 6), -1, 0, 0, 0},
		{"mode 10 is no mode", psd(1, 3, 1, 1, 8, 10), -1, 0, 0, 0},
		{"wrong signature", mark, -1, 0, 0, 0},
		{"cut inside the mode", rgb.substr(0, 25), -1, 0, 0, 0},
		{"header alone is whole", rgb.substr(0, 26), 1, 640, 480, uint64_t{1} << 24},
		{"empty", "", -1, 0, 0, 0},
	};
	int kind = kind_labelled("Psd");
	for (const psd_case &c : cases) {
		SCOPED_TRACE(c.name);
		picture_values_t v;
		// Starts at a value no decode should leave, so the 0 expected below must have been written
		// by the call.
		int jumps = -1;
		ASSERT_EQ(c.result, decode_in_memory(kind, c.file, &v, &jumps));
		EXPECT_EQ(0, jumps);
		// The decoder fills the values only on the way to returning 1, so a refused header has
		// none to compare.
		if (c.result != 1)
			continue;
		EXPECT_EQ(c.width, v.width);
		EXPECT_EQ(c.height, v.height);
		EXPECT_EQ(c.colours, v.colours);
	}
}
