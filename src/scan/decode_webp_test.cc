// The WebP decoder on files built here byte by byte: each of the three
// first chunks, and the headers it must refuse.
#include <gtest/gtest.h>

#include <string>

#include "scan/decode_in_memory.h"

namespace {

// The braces build the string from four separate bytes, so zero bytes stay in it; the lowest byte
// comes first, as get_u32le reads it.
std::string
le32(uint32_t v)
{
	return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
	        static_cast<char>(v >> 24)};
}

std::string
le16(unsigned v)
{
	return {static_cast<char>(v), static_cast<char>(v >> 8)};
}

std::string
le24(uint32_t v)
{
	// Dropping the last byte drops the highest eight bits: 16777215 becomes three 0xFF bytes.
	return le32(v).substr(0, 3);
}

// A RIFF file of one chunk, with a few bytes of picture data after it.
std::string
webp(const std::string &id, const std::string &data)
{
	// The chunk's size counts the four filler bytes too: 10 bytes of lossy data give 14, and the
	// whole file is 34 bytes long.
	std::string chunk = id + le32(static_cast<uint32_t>(data.size() + 4)) + data + std::string(4, '\x55');
	return "RIFF" + le32(static_cast<uint32_t>(chunk.size() + 4)) + "WEBP" + chunk;
}

// A lossy key frame: the frame tag, the start code, width and height with
// their scale bits.
std::string
vp8(unsigned tag0, unsigned width, unsigned height)
{
	std::string d = {static_cast<char>(tag0), '\x22', '\x01'};
	d += "\x9d\x01\x2a";
	return webp("VP8 ", d + le16(width) + le16(height));
}

std::string
vp8l(uint32_t width, uint32_t height, unsigned version)
{
	// Width less one fills bits 0 to 13, height less one bits 14 to 27. Bit 28, the alpha hint, is
	// set in every picture built here and must not leak into the height or the version above it.
	uint32_t bits = (width - 1) | (height - 1) << 14 | 1u << 28 | version << 29;
	return webp("VP8L", "\x2f" + le32(bits));
}

std::string
vp8x(uint32_t width, uint32_t height)
{
	// The length 4 is given because the literal holds zero bytes and would otherwise end after its
	// first.
	return webp("VP8X", std::string("\x10\0\0\0", 4) + le24(width - 1) + le24(height - 1));
}

struct webp_case {
	const char *name;
	std::string file;
	int result;
	uint32_t width, height;
};

}  // namespace

TEST(decode_webp, each_first_chunk_and_its_traps)
{
	std::string lossy = vp8(0x50, 640, 480);
	std::string riff_mark = lossy;
	riff_mark[3] = 'X';
	std::string webp_mark = lossy;
	webp_mark[11] = 'Q';
	std::string start_code = lossy;
	// Byte 24 is d[4] in the decoder, the middle of the start code.
	start_code[24] = '\x02';
	std::string small_chunk = lossy;
	// Only the low byte of the chunk's size changes, from 14 to 9, one less than the lossy layout
	// needs.
	small_chunk[16] = 9;
	std::string other_chunk = lossy;
	other_chunk.replace(12, 4, "ALPH");
	std::string lossless = vp8l(16384, 1, 0);
	const webp_case cases[] = {
		{"lossy 640x480", lossy, 1, 640, 480},
		{"lossy scale bits are not size", vp8(0x50, 0xC000 | 100, 0x4000 | 16383), 1, 100, 16383},
		{"lossy frame that is not a key frame", vp8(0x51, 640, 480), -1, 0, 0},
		{"lossy with a wrong start code", start_code, -1, 0, 0},
		{"lossy chunk too short for its header", small_chunk, -1, 0, 0},
		{"lossy cut inside its size", lossy.substr(0, 29), -1, 0, 0},
		{"lossless 1x1", vp8l(1, 1, 0), 1, 1, 1},
		{"lossless widest and tallest", vp8l(16384, 16384, 0), 1, 16384, 16384},
		{"lossless width and height apart", vp8l(300, 7, 0), 1, 300, 7},
		{"lossless shorter than the head", lossless.substr(0, 25), 1, 16384, 1},
		{"lossless cut inside its size", lossless.substr(0, 24), -1, 0, 0},
		{"lossless of a version to come", vp8l(300, 7, 1), -1, 0, 0},
		{"lossless without its signature byte", webp("VP8L", "\x2e" + le32(0)), -1, 0, 0},
		{"extended 1x1", vp8x(1, 1), 1, 1, 1},
		{"extended canvas of 24 bits", vp8x(16777216, 70000), 1, 16777216, 70000},
		{"extended cut inside its height", vp8x(3, 3).substr(0, 29), -1, 0, 0},
		{"no RIFF", riff_mark, -1, 0, 0},
		{"RIFF of another kind", webp_mark, -1, 0, 0},
		{"first chunk of no known layout", other_chunk, -1, 0, 0},
		{"RIFF header alone", lossy.substr(0, 12), -1, 0, 0},
		{"empty", "", -1, 0, 0},
	};
	int kind = kind_labelled("Webp");
	for (const webp_case &c : cases) {
		SCOPED_TRACE(c.name);
		picture_values_t v;
		// Starting at -1 makes the check for 0 below fail unless the call sets the count.
		int jumps = -1;
		ASSERT_EQ(c.result, decode_in_memory(kind, c.file, &v, &jumps));
		EXPECT_EQ(0, jumps);
		// A refused picture may leave its width and height unset, so they are not compared.
		if (c.result != 1)
			continue;
		EXPECT_EQ(c.width, v.width);
		EXPECT_EQ(c.height, v.height);
		EXPECT_EQ(uint64_t{1} << 24, v.colours);
	}
}
