// The PNG decoder on files the tests build chunk by chunk: the colour bits
// of every colour type and depth, and the headers it must refuse.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "scan/decode_in_memory.h"
#include "scan/headers.h"

namespace {

std::string
be32(uint32_t v)
{
	return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
	        static_cast<char>(v)};
}

// The CRC-32 that PNG chunks carry: bits taken from the low end, the register starting at all ones
// and inverted at the end. Bytes are read as unsigned char, since a negative char would flip the
// high bits too. The decoder does not check the result.
uint32_t
crc32(const std::string &bytes)
{
	uint32_t crc = 0xFFFFFFFFu;
	for (unsigned char b : bytes) {
		crc ^= b;
		for (int i = 0; i < 8; i++)
			crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
	}
	return ~crc;
}

// A chunk: length, type, data and the CRC of type and data.
std::string
chunk(const std::string &type, const std::string &data)
{
	// The length counts the data alone, so an IHDR of 13 bytes makes a chunk of 25, and with the
	// signature it ends at byte 33, the least the decoder accepts.
	return be32(static_cast<uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

const std::string signature("\x89PNG\r\n\x1A\n", 8);

// Neither depth nor type is checked here, so that the tests can build the pairs the decoder must
// refuse.
std::string
ihdr(uint32_t width, uint32_t height, unsigned depth, unsigned type)
{
	std::string data = be32(width) + be32(height);
	data += static_cast<char>(depth);
	data += static_cast<char>(type);
	data += std::string(3, '\0');
	return chunk("IHDR", data);
}

// A whole small file: the header, one data chunk and the end.
std::string
png(uint32_t width, uint32_t height, unsigned depth, unsigned type)
{
	return signature + ihdr(width, height, depth, type) + chunk("IDAT", std::string(12, '\0')) +
	       chunk("IEND", "");
}

struct png_case {
	const char *name;
	std::string file;
	int result;
	uint32_t width, height;
	uint64_t colours;
};

}  // namespace

TEST(decode_png, colours_of_each_type_and_depth)
{
	// Alpha is not counted: rgba 8 gives 3 * 8 = 24 bits, grey and alpha 16 gives 65536. The
	// height 0x01020304 has four different bytes, so a mix-up of their order shows.
	const png_case cases[] = {
		{"rgb 8", png(640, 480, 8, 2), 1, 640, 480, uint64_t{1} << 24},
		{"rgb 16", png(1, 2, 16, 2), 1, 1, 2, uint64_t{1} << 48},
		{"rgba 8: alpha not counted", png(800, 600, 8, 6), 1, 800, 600, uint64_t{1} << 24},
		{"rgba 16", png(3, 3, 16, 6), 1, 3, 3, uint64_t{1} << 48},
		{"grey 1", png(16, 16, 1, 0), 1, 16, 16, 2},
		{"grey 2", png(16, 16, 2, 0), 1, 16, 16, 4},
		{"grey 4", png(16, 16, 4, 0), 1, 16, 16, 16},
		{"grey 8", png(16, 16, 8, 0), 1, 16, 16, 256},
		{"grey 16", png(16, 16, 16, 0), 1, 16, 16, 65536},
		{"grey and alpha 8", png(5, 7, 8, 4), 1, 5, 7, 256},
		{"grey and alpha 16", png(5, 7, 16, 4), 1, 5, 7, 65536},
		{"palette 1", png(9, 9, 1, 3), 1, 9, 9, 2},
		{"palette 4", png(9, 9, 4, 3), 1, 9, 9, 16},
		{"palette 8", png(9, 9, 8, 3), 1, 9, 9, 256},
		{"largest width, height as stored", png(0x7FFFFFFF, 0x01020304, 8, 2), 1, 0x7FFFFFFF, 0x01020304,
		 uint64_t{1} << 24},
		{"header alone, nothing after it", signature + ihdr(2, 3, 8, 2), 1, 2, 3, uint64_t{1} << 24},
	};
	for (const png_case &c : cases) {
		SCOPED_TRACE(c.name);
		picture_values_t v;
		// Starts at -1 so that a count never filled in fails the check for 0 below.
		int jumps = -1;
		ASSERT_EQ(c.result, decode_in_memory(kind_labelled("Png"), c.file, &v, &jumps));
		EXPECT_EQ(c.width, v.width);
		EXPECT_EQ(c.height, v.height);
		EXPECT_EQ(c.colours, v.colours);
		EXPECT_EQ(0, jumps);
	}
}

TEST(decode_png, refuses_what_is_no_png_header)
{
	std::string good = png(10, 10, 8, 2);
	std::string text_mode = good;
	text_mode.replace(4, 2, "\n");  // a file sent as text loses its CR
	std::string bad_length = good;
	// Byte 11 is the low byte of the IHDR's length, which then says 14 while the data stays 13
	// bytes.
	bad_length[11] = 14;
	// The tEXt chunk holds 13 bytes so that its type alone gives it away, and the JPEG is padded
	// to 51 bytes so that it is not refused for being short. The cut at 32 leaves every field but
	// loses the last byte of the CRC.
	const png_case cases[] = {
		{"colour type 1", png(4, 4, 8, 1), -1, 0, 0, 0},
		{"colour type 5", png(4, 4, 8, 5), -1, 0, 0, 0},
		{"colour type 7", png(4, 4, 8, 7), -1, 0, 0, 0},
		{"grey of 3 bits", png(4, 4, 3, 0), -1, 0, 0, 0},
		{"grey of 32 bits", png(4, 4, 32, 0), -1, 0, 0, 0},
		{"grey of 0 bits", png(4, 4, 0, 0), -1, 0, 0, 0},
		{"palette of 16 bits", png(4, 4, 16, 3), -1, 0, 0, 0},
		{"rgb of 4 bits", png(4, 4, 4, 2), -1, 0, 0, 0},
		{"rgba of 1 bit", png(4, 4, 1, 6), -1, 0, 0, 0},
		{"grey and alpha of 4 bits", png(4, 4, 4, 4), -1, 0, 0, 0},
		{"signature lost its CR", text_mode, -1, 0, 0, 0},
		{"first chunk not IHDR", signature + chunk("tEXt", std::string(13, 'a')) + ihdr(4, 4, 8, 2), -1, 0,
		 0, 0},
		{"IHDR of length 14", bad_length, -1, 0, 0, 0},
		{"cut before the CRC", good.substr(0, 32), -1, 0, 0, 0},
		{"signature alone", signature, -1, 0, 0, 0},
		{"empty", "", -1, 0, 0, 0},
		{"a JPEG named .png", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\0", 11) + std::string(40, '\0'), -1,
		 0, 0, 0},
	};
	for (const png_case &c : cases) {
		SCOPED_TRACE(c.name);
		picture_values_t v;
		EXPECT_EQ(c.result, decode_in_memory(kind_labelled("Png"), c.file, &v));
	}
}
