// The BMP decoder on files the tests build field by field: each kind of
// info header, top-down heights, colour masks, and the headers it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scan/decode_in_memory.h"
#include "scan/headers.h"

namespace {

// The casts keep only the low 8 bits of each part, so bits of v above the sixteenth are lost:
// 0x07E0 becomes the bytes E0 07. The braces make a string of exactly two characters, zero bytes
// included.
std::string
le16(unsigned v)
{
	return {static_cast<char>(v), static_cast<char>(v >> 8)};
}

// Low half first, through le16: 54 becomes 36 00 00 00.
std::string
le32(uint32_t v)
{
	return le16(v & 0xFFFF) + le16(v >> 16);
}

// The file header before an info header of info_len bytes and the pixels.
std::string
file_header(size_t info_len, size_t rest)
{
	// The decoder uses neither the size nor the pixel offset written here; it checks lengths
	// against the picture's real size.
	return "BM" + le32(static_cast<uint32_t>(14 + info_len + rest)) + le32(0) +
	       le32(static_cast<uint32_t>(14 + info_len));
}

// A file with a core header of 12 bytes and a row of pixels.
std::string
core_bmp(unsigned width, unsigned height, unsigned bits)
{
	// 14 + 12 + 8 = 34 bytes, with width at 18 and bits at 24, where decode_core reads them.
	return file_header(12, 8) + le32(12) + le16(width) + le16(height) + le16(1) + le16(bits) +
	       std::string(8, '\0');
}

// A file with a Windows info header of header_size bytes; masks, where
// given, go where that header keeps them (inside it from 52 bytes, after
// it at 40), and then a few bytes of pixels.
std::string
bmp(uint32_t header_size, int32_t width, int32_t height, unsigned bits, uint32_t compression,
    const std::vector<uint32_t> &masks = {})
{
	// These fields and the 20 zeros come to 40 bytes. A negative height keeps its two's complement
	// bits: -1080 is stored as 0xFFFFFBC8.
	std::string info = le32(header_size) + le32(static_cast<uint32_t>(width)) +
	                   le32(static_cast<uint32_t>(height)) + le16(1) + le16(bits) + le32(compression) +
	                   std::string(20, '\0');
	std::string after;
	// By either route the first mask lands at file offset 54, which is 14 + 40.
	for (uint32_t m : masks)
		(header_size == 40 ? after : info) += le32(m);
	// Pads the longer headers with zeros and cuts the shorter ones, so masks must fit in
	// header_size: three fill 52 exactly, four fill 56.
	info.resize(header_size, '\0');
	// Not zeros, so that a decoder taking pixels for masks is caught: in a 16-bit file three masks
	// of 0x5555 would count 24 bits, not 15.
	std::string pixels(16, '\x55');
	return file_header(header_size, after.size() + pixels.size()) + info + after + pixels;
}

struct bmp_case {
	const char *name;
	std::string file;
	int result;
	uint32_t width, height;
	uint64_t colours;
};

}  // namespace

TEST(decode_bmp, sizes_and_colours_of_each_header)
{
	// 5 + 6 + 5 bits, hence 1 << 16 colours.
	const std::vector<uint32_t> rgb565 = {0xF800, 0x07E0, 0x001F};
	// The fourth mask is alpha, which the decoder leaves out: 4 + 4 + 4 gives 1 << 12.
	const std::vector<uint32_t> argb4444 = {0x0F00, 0x00F0, 0x000F, 0xF000};
	const std::vector<uint32_t> rgba8888 = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
	// Three masks of 10 bits give 1 << 30, more than the 24 bits assumed for 32-bit pixels without
	// masks.
	const std::vector<uint32_t> rgb101010 = {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000};
	// In the row with masks past the pixel's bits, the AND with 0xFFFF leaves 0, 0x07E0 and
	// 0x001F, so 0 + 6 + 5 = 11 bits. Empty masks count 0 bits, and 2 to the power 0 is 1 colour.
	const bmp_case cases[] = {
		{"core 1 bit", core_bmp(32, 16, 1), 1, 32, 16, 2},
		{"core 8 bits", core_bmp(640, 480, 8), 1, 640, 480, 256},
		{"core 24 bits, 16-bit sizes", core_bmp(65535, 65534, 24), 1, 65535, 65534, uint64_t{1} << 24},
		{"40, 4 bits", bmp(40, 10, 20, 4, 0), 1, 10, 20, 16},
		{"40, 8 bits, RLE", bmp(40, 10, 20, 8, 1), 1, 10, 20, 256},
		{"40, 24 bits", bmp(40, 1920, 1080, 24, 0), 1, 1920, 1080, uint64_t{1} << 24},
		{"40, top down", bmp(40, 1920, -1080, 24, 0), 1, 1920, 1080, uint64_t{1} << 24},
		{"40, most negative height", bmp(40, 1, INT32_MIN, 24, 0), 1, 1, 0x80000000u, uint64_t{1} << 24},
		{"40, 16 bits without masks", bmp(40, 8, 8, 16, 0), 1, 8, 8, uint64_t{1} << 15},
		{"40, 32 bits without masks", bmp(40, 8, 8, 32, 0), 1, 8, 8, uint64_t{1} << 24},
		{"40, 16 bits, 565 masks after the header", bmp(40, 8, 8, 16, 3, rgb565), 1, 8, 8, uint64_t{1} << 16},
		{"40, 32 bits, alpha mask not counted", bmp(40, 8, -8, 32, 6, rgba8888), 1, 8, 8, uint64_t{1} << 24},
		{"40, masks but no bit fields", bmp(40, 8, 8, 16, 0, rgb565), 1, 8, 8, uint64_t{1} << 15},
		{"52, masks inside the header", bmp(52, 3, 4, 16, 3, rgb565), 1, 3, 4, uint64_t{1} << 16},
		{"56, 4444 with alpha", bmp(56, 3, 4, 16, 6, argb4444), 1, 3, 4, uint64_t{1} << 12},
		{"64, no masks whatever the compression", bmp(64, 3, 4, 32, 3, rgb565), 1, 3, 4, uint64_t{1} << 24},
		{"108, 10-bit channels", bmp(108, 3, 4, 32, 3, rgb101010), 1, 3, 4, uint64_t{1} << 30},
		{"124, top down with masks", bmp(124, 100, -50, 32, 3, rgba8888), 1, 100, 50, uint64_t{1} << 24},
		{"124, 8 bits", bmp(124, 100, 50, 8, 0), 1, 100, 50, 256},
		{"16 bits, masks past the pixel's bits", bmp(40, 8, 8, 16, 3, {0xFFFF0000, 0x000107E0, 0x001F}), 1, 8, 8,
		 uint64_t{1} << 11},
		{"124, empty masks", bmp(124, 1, 1, 32, 3, {0, 0, 0, 0}), 1, 1, 1, 1},
	};
	for (const bmp_case &c : cases) {
		SCOPED_TRACE(c.name);
		picture_values_t v;
		// Starts at a value no row expects, so the check for 0 passes only if the decode has set
		// it.
		int jumps = -1;
		// A wrong result ends the whole test here, before values that may not have been filled in
		// are compared.
		ASSERT_EQ(c.result, decode_in_memory(kind_labelled("Bmp"), c.file, &v, &jumps));
		EXPECT_EQ(c.width, v.width);
		EXPECT_EQ(c.height, v.height);
		EXPECT_EQ(c.colours, v.colours);
		EXPECT_EQ(0, jumps);
	}
}

TEST(decode_bmp, refuses_what_is_no_whole_bmp_header)
{
	std::string good = bmp(40, 8, 8, 24, 0);
	std::string masks_cut = bmp(40, 8, 8, 16, 3, {0xF800, 0x07E0, 0x001F});
	// Ends at 62, after two masks; the three need 66.
	masks_cut.resize(14 + 40 + 8);
	std::string alpha_cut = bmp(40, 8, 8, 32, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000});
	// Ends at 66: the colour masks are whole, but compression 6 asks for the alpha mask too, up to
	// 70.
	alpha_cut.resize(14 + 40 + 12);
	const bmp_case cases[] = {
		{"wrong signature", "BA" + good.substr(2), -1, 0, 0, 0},
		{"info header of 16 bytes", bmp(16, 8, 8, 24, 0), -1, 0, 0, 0},
		{"info header of 0 bytes", bmp(0, 8, 8, 24, 0), -1, 0, 0, 0},
		{"info header size past the file", bmp(124, 8, 8, 24, 0).substr(0, 14 + 100), -1, 0, 0, 0},
		{"40-byte header cut", good.substr(0, 14 + 39), -1, 0, 0, 0},
		{"core header cut", core_bmp(8, 8, 8).substr(0, 14 + 11), -1, 0, 0, 0},
		{"masks cut by the file's end", masks_cut, -1, 0, 0, 0},
		{"alpha mask cut by the file's end", alpha_cut, -1, 0, 0, 0},
		{"negative width", bmp(40, -8, 8, 24, 0), -1, 0, 0, 0},
		{"0 bits", bmp(40, 8, 8, 0, 4), -1, 0, 0, 0},
		{"2 bits", bmp(40, 8, 8, 2, 0), -1, 0, 0, 0},
		{"64 bits", bmp(40, 8, 8, 64, 0), -1, 0, 0, 0},
		{"core of 16 bits", core_bmp(8, 8, 16), -1, 0, 0, 0},
		{"file header alone", good.substr(0, 14), -1, 0, 0, 0},
		{"empty", "", -1, 0, 0, 0},
	};
	for (const bmp_case &c : cases) {
		SCOPED_TRACE(c.name);
		picture_values_t v;
		// Only the result is checked, so the zeros in the rows are placeholders. A failure here
		// lets the remaining rows run.
		EXPECT_EQ(c.result, decode_in_memory(kind_labelled("Bmp"), c.file, &v));
	}
}
