// The ICO and CUR decoder on files the tests build entry by entry: sizes
// from the first entry, colours from the image it holds (a BMP or a PNG),
// the reads of an image past the head, and the files it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scan/decode_in_memory.h"
#include "scan/headers.h"

namespace {

// The directory and BMP fields are little-endian, so the low byte goes first.
std::string
le16(unsigned v)
{
	return {static_cast<char>(v), static_cast<char>(v >> 8)};
}

std::string
le32(uint32_t v)
{
	return le16(v & 0xFFFF) + le16(v >> 16);
}

// Only the PNG parts use this order; mixing it with le32 would turn a width of 16 into 0x10000000.
std::string
be32(uint32_t v)
{
	return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
	        static_cast<char>(v)};
}

// An embedded BMP: an info header of header_size bytes (its height twice
// the image's, for the AND mask) and some pixels.
std::string
bmp_image(int32_t width, int32_t height, unsigned bits, uint32_t header_size = 40)
{
	// A core header has 16-bit sizes, which puts the bit count at offset 10; the longer headers
	// have 32-bit sizes and put it at 14. The decoder picks the offset by the header size, so both
	// layouts must be exact.
	std::string info = header_size == 12
	                           ? le32(12) + le16(static_cast<unsigned>(width)) +
	                                     le16(static_cast<unsigned>(2 * height)) + le16(1) + le16(bits)
	                           : le32(header_size) + le32(static_cast<uint32_t>(width)) +
	                                     le32(static_cast<uint32_t>(2 * height)) + le16(1) + le16(bits);
	// The longer headers have 16 bytes written so far, and zeros fill the rest up to the size they
	// declare. A core header is already 12 bytes long and stays as it is.
	info.resize(header_size, '\0');
	return info + std::string(64, '\x33');
}

// An embedded PNG: signature, IHDR (its CRC left 0, which nothing checks)
// and the end.
std::string
png_image(uint32_t width, uint32_t height, unsigned depth, unsigned type)
{
	// 13 is the length of the IHDR data alone: two sizes of 4 bytes, depth, colour type and the
	// three zero bytes added below. With the signature before it and the CRC after it, the chunk
	// ends at byte 33, within the 40 bytes the decoder reads.
	std::string ihdr = be32(13) + "IHDR" + be32(width) + be32(height);
	ihdr += static_cast<char>(depth);
	ihdr += static_cast<char>(type);
	ihdr += std::string(3, '\0') + be32(0);
	return std::string("\x89PNG\r\n\x1A\n", 8) + ihdr + be32(0) + "IEND" + be32(0);
}

// The image's length and offset are not kept here, since ico works them out from the order of the
// entries.
struct entry {
	unsigned width, height;  // as the entry's bytes hold them: 0 stands for 256
	unsigned field1, field2; // planes and bit count, or the hot spot
	std::string image;
};

// A file of type (1 ICO, 2 CUR) with its entries, their images after the
// directory and gap bytes before the first image.
std::string
ico(unsigned type, const std::vector<entry> &entries, size_t gap = 0)
{
	std::string dir = le16(0) + le16(type) + le16(static_cast<unsigned>(entries.size()));
	std::string images(gap, '\0');
	// Offsets count from the start of the file, so the images begin after the directory: at 22 for
	// one entry, plus the gap.
	uint32_t at = static_cast<uint32_t>(6 + 16 * entries.size());
	for (const entry &e : entries) {
		dir += static_cast<char>(e.width);
		dir += static_cast<char>(e.height);
		dir += std::string(2, '\0') + le16(e.field1) + le16(e.field2);
		// The offset is taken before this image is appended, when images holds just the gap and
		// the earlier images. Appending first would point the entry at its own end.
		dir += le32(static_cast<uint32_t>(e.image.size())) + le32(at + static_cast<uint32_t>(images.size()));
		images += e.image;
	}
	return dir + images;
}

struct ico_case {
	const char *name;
	std::string file;
	int result;
	uint32_t width, height;
	uint64_t colours;
	int jumps;
};

void
check(const ico_case &c)
{
	SCOPED_TRACE(c.name);
	picture_values_t v;
	int jumps = -1;
	// ASSERT returns from check alone, so the caller goes on to its next row even when this one
	// has the wrong result.
	ASSERT_EQ(c.result, decode_in_memory(kind_labelled("Ico"), c.file, &v, &jumps));
	if (c.result == 1) {
		EXPECT_EQ(c.width, v.width);
		EXPECT_EQ(c.height, v.height);
		EXPECT_EQ(c.colours, v.colours);
	}
	// The count is compared for refused files as well, to show that they are turned down without a
	// read past the head.
	EXPECT_EQ(c.jumps, jumps);
}

}  // namespace

TEST(decode_ico, first_entry_and_its_image)
{
	// 300 entries make a directory of 6 + 16 * 300 = 4806 bytes, which pushes even the first image
	// out of the head and costs one jump.
	std::vector<entry> many;
	for (int i = 0; i < 300; i++)
		many.push_back({16, 16, 1, 4, bmp_image(16, 16, 4)});
	// Entry and image disagree on purpose in several rows, to show which one is used: a BMP takes
	// its size from the entry and its colours from its own header, while a PNG gives both. Alpha
	// adds no colours, so 32-bit BMPs and 8-bit PNGs of type 6 give 1 << 24, and 16-bit PNGs of
	// that type 1 << 48.
	const ico_case cases[] = {
		{"8-bit BMP", ico(1, {{32, 32, 1, 8, bmp_image(32, 32, 8)}}), 1, 32, 32, 256, 0},
		{"1-bit BMP", ico(1, {{16, 16, 1, 1, bmp_image(16, 16, 1)}}), 1, 16, 16, 2, 0},
		{"4-bit BMP", ico(1, {{16, 16, 1, 4, bmp_image(16, 16, 4)}}), 1, 16, 16, 16, 0},
		{"24-bit BMP", ico(1, {{48, 48, 1, 24, bmp_image(48, 48, 24)}}), 1, 48, 48, uint64_t{1} << 24, 0},
		{"32-bit BMP: alpha not counted", ico(1, {{48, 48, 1, 32, bmp_image(48, 48, 32)}}), 1, 48, 48,
		 uint64_t{1} << 24, 0},
		{"16-bit BMP", ico(1, {{8, 8, 1, 16, bmp_image(8, 8, 16)}}), 1, 8, 8, uint64_t{1} << 15, 0},
		{"BMP with a core header", ico(1, {{8, 8, 1, 4, bmp_image(8, 8, 4, 12)}}), 1, 8, 8, 16, 0},
		{"entry of 0 is 256", ico(1, {{0, 0, 1, 32, bmp_image(256, 256, 32)}}), 1, 256, 256, uint64_t{1} << 24,
		 0},
		{"width and height are the entry's, not the BMP's doubled height",
		 ico(1, {{24, 24, 1, 8, bmp_image(20, 30, 8)}}), 1, 24, 24, 256, 0},
		{"colours from the image, not the entry's bit count", ico(1, {{16, 16, 1, 32, bmp_image(16, 16, 4)}}),
		 1, 16, 16, 16, 0},
		{"PNG larger than an entry tells", ico(1, {{0, 0, 1, 32, png_image(512, 384, 8, 6)}}), 1, 512, 384,
		 uint64_t{1} << 24, 0},
		{"PNG of a palette", ico(1, {{32, 32, 1, 8, png_image(32, 32, 4, 3)}}), 1, 32, 32, 16, 0},
		{"the first of several entries",
		 ico(1, {{16, 16, 1, 4, bmp_image(16, 16, 4)}, {0, 0, 1, 32, png_image(256, 256, 8, 6)}}), 1, 16, 16,
		 16, 0},
		{"CUR: hot spot where the bit count stands", ico(2, {{32, 32, 5, 31, bmp_image(32, 32, 1)}}), 1, 32,
		 32, 2, 0},
		{"image past the head after a long directory", ico(1, many), 1, 16, 16, 16, 1},
		{"PNG past the head", ico(1, {{0, 0, 1, 32, png_image(1024, 1024, 16, 6)}}, 70000), 1, 1024, 1024,
		 uint64_t{1} << 48, 1},
	};
	for (const ico_case &c : cases)
		check(c);
}

TEST(decode_ico, refuses_what_is_no_whole_icon_header)
{
	std::string good = ico(1, {{32, 32, 1, 8, bmp_image(32, 32, 8)}});
	std::string offset_past = good;
	// Bytes 18 to 21 hold the first entry's image offset. The file has 22 + 104 = 126 bytes, so
	// 127 is the smallest offset that lies past its end.
	offset_past.replace(18, 4, le32(static_cast<uint32_t>(good.size() + 1)));
	std::string directory_past = good;
	// The count now calls for 4806 bytes of directory in a file of 126. The first entry and its
	// image are still intact, so only the check of the whole directory can refuse it.
	directory_past.replace(4, 2, le16(300));
	// The cuts fall one byte short of a limit: 22 + 39 leaves 39 bytes of a 40-byte info header,
	// and 21 is one less than the directory with its first entry. A bare PNG fails at once, since
	// its first two bytes are not the reserved 0.
	const ico_case cases[] = {
		{"reserved not 0", "\x01" + good.substr(1), -1, 0, 0, 0, 0},
		{"type 0", good.substr(0, 2) + le16(0) + good.substr(4), -1, 0, 0, 0, 0},
		{"type 3", good.substr(0, 2) + le16(3) + good.substr(4), -1, 0, 0, 0, 0},
		{"no entries", good.substr(0, 4) + le16(0) + good.substr(6), -1, 0, 0, 0, 0},
		{"directory past the file", directory_past, -1, 0, 0, 0, 0},
		{"image offset past the file", offset_past, -1, 0, 0, 0, 0},
		{"image header cut", good.substr(0, 22 + 39), -1, 0, 0, 0, 0},
		{"image neither PNG nor BMP", ico(1, {{16, 16, 1, 8, std::string(64, 'z')}}), -1, 0, 0, 0, 0},
		{"BMP of 0 bits", ico(1, {{16, 16, 1, 8, bmp_image(16, 16, 0)}}), -1, 0, 0, 0, 0},
		{"BMP of 2 bits", ico(1, {{16, 16, 1, 8, bmp_image(16, 16, 2)}}), -1, 0, 0, 0, 0},
		{"PNG of an unknown colour type", ico(1, {{16, 16, 1, 32, png_image(16, 16, 8, 5)}}), -1, 0, 0, 0, 0},
		{"PNG cut in its IHDR", ico(1, {{16, 16, 1, 32, png_image(16, 16, 8, 6).substr(0, 30)}}), -1, 0, 0, 0,
		 0},
		{"entry cut", good.substr(0, 21), -1, 0, 0, 0, 0},
		{"empty", "", -1, 0, 0, 0, 0},
		{"a PNG named .ico", png_image(16, 16, 8, 6), -1, 0, 0, 0, 0},
	};
	for (const ico_case &c : cases)
		check(c);
}
