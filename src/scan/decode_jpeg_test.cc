// The JPEG decoder on files the tests build segment by segment: the walk to
// the first frame header, its reads, and the files it must refuse.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "scan/decode_in_memory.h"
#include "scan/headers.h"

namespace {

std::string
be16(unsigned v)
{
	return {static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string
marker(unsigned m)
{
	return {'\xFF', static_cast<char>(m)};
}

// A segment: its marker, its length (which counts itself) and its body.
std::string
segment(unsigned m, const std::string &body)
{
	return marker(m) + be16(static_cast<unsigned>(body.size() + 2)) + body;
}

// A segment whose whole size, marker included, is total bytes.
std::string
segment_of_size(unsigned m, size_t total)
{
	return segment(m, std::string(total - 4, 'x'));
}

std::string
frame(unsigned m, unsigned width, unsigned height, unsigned components, unsigned precision)
{
	std::string body(1, static_cast<char>(precision));
	body += be16(height) + be16(width);
	body += static_cast<char>(components);
	for (unsigned i = 0; i < components; i++)
		body += std::string{static_cast<char>(i + 1), '\x11', '\0'};
	return segment(m, body);
}

const std::string soi = marker(0xD8);
const std::string app0 = segment(0xE0, std::string("JFIF\0\x01\x02\0\0\x01\0\x01\0\0", 14));
const std::string dqt = segment(0xDB, std::string(65, '\x01'));
const std::string dht = segment(0xC4, std::string(29, '\0'));
// A scan: its header, entropy-coded data with a stuffed zero and a restart,
// and the end of the image.
const std::string scan_and_end =
	segment(0xDA, std::string("\x03\x01\0\x02\x11\x03\x11\0\x3F\0", 10)) + std::string("\x12\xFF\x00\x34\xFF\xD0\x56", 7) +
	marker(0xD9);

// A whole file of the usual shape around a frame header, with the
// segments before it given.
std::string
jpeg(const std::string &before, const std::string &frame_header)
{
	return soi + before + frame_header + dht + scan_and_end;
}

// An EXIF segment of total bytes whose body holds a thumbnail, a whole
// small JPEG file with its own frame header, of 160x120.
std::string
exif_with_thumbnail(size_t total)
{
	std::string body = std::string("Exif\0\0II*\0\x08\0\0\0", 14);
	body += soi + dqt + frame(0xC0, 160, 120, 3, 8) + dht + scan_and_end;
	body += std::string(total - 4 - body.size(), '\0');
	return segment(0xE1, body);
}

struct jpeg_case {
	const char *name;
	std::string file;
	int result;
	uint32_t width, height;
	uint64_t colours;
	int jumps;
};

void
check(const jpeg_case &c)
{
	SCOPED_TRACE(c.name);
	picture_values_t v;
	int jumps = -1;
	ASSERT_EQ(c.result, decode_in_memory(kind_labelled("Jpeg"), c.file, &v, &jumps));
	if (c.result == 1) {
		EXPECT_EQ(c.width, v.width);
		EXPECT_EQ(c.height, v.height);
		EXPECT_EQ(c.colours, v.colours);
	}
	EXPECT_EQ(c.jumps, jumps);
}

}  // namespace

TEST(decode_jpeg, frame_header_gives_size_and_colours)
{
	const jpeg_case cases[] = {
		{"baseline YCbCr", jpeg(app0 + dqt, frame(0xC0, 640, 480, 3, 8)), 1, 640, 480, uint64_t{1} << 24, 0},
		{"grey", jpeg(app0 + dqt, frame(0xC0, 31, 17, 1, 8)), 1, 31, 17, 256, 0},
		{"CMYK", jpeg(segment(0xEE, std::string("Adobe\0\x64\0\0\0\0\x02", 12)) + dqt, frame(0xC0, 100, 50, 4, 8)), 1, 100,
		 50, uint64_t{1} << 32, 0},
		{"12-bit extended", jpeg(dqt, frame(0xC1, 8, 8, 3, 12)), 1, 8, 8, uint64_t{1} << 36, 0},
		{"progressive", jpeg(app0 + dqt, frame(0xC2, 1920, 1080, 3, 8)), 1, 1920, 1080, uint64_t{1} << 24,
		 0},
		{"lossless 16-bit grey", jpeg("", frame(0xC3, 512, 512, 1, 16)), 1, 512, 512, 65536, 0},
		{"largest sizes", jpeg(app0, frame(0xC0, 65535, 65535, 3, 8)), 1, 65535, 65535, uint64_t{1} << 24, 0},
		{"255 components overflow to 0", jpeg("", frame(0xC0, 2, 2, 255, 8)), 1, 2, 2, 0, 0},
		{"no segment between SOI and the frame", soi + frame(0xC0, 3, 4, 3, 8), 1, 3, 4, uint64_t{1} << 24,
		 0},
	};
	for (const jpeg_case &c : cases)
		check(c);
}

TEST(decode_jpeg, each_frame_marker_and_the_segments_that_share_their_range)
{
	// A segment of C4, C8 or CC shaped like a frame header of 1x1 stands
	// before the real one: it must be stepped over, not taken.
	for (unsigned m = 0xC0; m <= 0xCF; m++) {
		SCOPED_TRACE(m);
		bool is_frame = m != 0xC4 && m != 0xC8 && m != 0xCC;
		std::string file = jpeg(app0 + frame(m, 1, 1, 1, 8), frame(0xC0, 300, 200, 3, 8));
		picture_values_t v;
		ASSERT_EQ(1, decode_in_memory(kind_labelled("Jpeg"), file, &v));
		EXPECT_EQ(is_frame ? 1u : 300u, v.width);
		EXPECT_EQ(is_frame ? 256u : uint64_t{1} << 24, v.colours);
	}
}

TEST(decode_jpeg, walk_takes_fill_bytes_markers_without_length_and_skips_thumbnails)
{
	const jpeg_case cases[] = {
		{"fill bytes before markers",
		 soi + "\xFF\xFF\xFF" + app0 + "\xFF" + dqt + "\xFF\xFF" + frame(0xC0, 64, 32, 3, 8) + scan_and_end, 1,
		 64, 32, uint64_t{1} << 24, 0},
		{"restart, TEM and a second SOI have no length",
		 soi + marker(0xD0) + marker(0xD7) + marker(0x01) + marker(0xD8) + frame(0xC0, 5, 6, 1, 8), 1, 5, 6,
		 256, 0},
		{"an EXIF thumbnail's frame header is inside its segment",
		 jpeg(exif_with_thumbnail(2000) + dqt, frame(0xC0, 4000, 3000, 3, 8)), 1, 4000, 3000,
		 uint64_t{1} << 24, 0},
		{"a comment holding a frame header's bytes",
		 jpeg(segment(0xFE, frame(0xC0, 9, 9, 1, 8)), frame(0xC2, 10, 20, 3, 8)), 1, 10, 20,
		 uint64_t{1} << 24, 0},
		{"the frame header is the last of the file", soi + app0 + frame(0xC0, 7, 8, 3, 8), 1, 7, 8,
		 uint64_t{1} << 24, 0},
	};
	for (const jpeg_case &c : cases)
		check(c);
}

TEST(decode_jpeg, reads_past_the_head_one_window_a_jump)
{
	// The head holds 4096 bytes. A segment starting in it and ending 64 KiB
	// further on is skipped by one jump; that window holds what follows it.
	std::string metadata = app0 + segment_of_size(0xE2, 3900) + exif_with_thumbnail(65537);
	std::string after_70k = jpeg(metadata + segment_of_size(0xED, 2300) + dqt, frame(0xC0, 6000, 4000, 3, 8));
	ASSERT_LE(70u * 1024, soi.size() + metadata.size() + 2300 + dqt.size());
	std::string two_long = jpeg(exif_with_thumbnail(40000) + segment_of_size(0xE2, 40000),
	                            frame(0xC0, 1024, 768, 3, 8));
	// The frame's fields lie across the end of the head.
	std::string across_head = jpeg(segment_of_size(0xE1, 4088), frame(0xC0, 11, 12, 3, 8));
	std::string sixty_four, sixty_five;
	for (int i = 0; i < 64; i++)
		sixty_four += segment_of_size(0xE1, 8194);
	sixty_five = sixty_four + segment_of_size(0xE1, 8194);
	const jpeg_case cases[] = {
		{"a frame header after 70 KiB of metadata", after_70k, 1, 6000, 4000, uint64_t{1} << 24, 1},
		{"two long segments, a jump each", two_long, 1, 1024, 768, uint64_t{1} << 24, 2},
		{"a frame header across the head's end", across_head, 1, 11, 12, uint64_t{1} << 24, 1},
		{"64 jumps are allowed", jpeg(sixty_four, frame(0xC0, 2, 3, 3, 8)), 1, 2, 3, uint64_t{1} << 24, 64},
		{"a 65th jump is not", jpeg(sixty_five, frame(0xC0, 2, 3, 3, 8)), -1, 0, 0, 0, 64},
	};
	for (const jpeg_case &c : cases)
		check(c);
}

TEST(decode_jpeg, refuses_files_without_a_whole_frame_header)
{
	std::string png("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0\0\0\0\0", 33);
	std::string good = jpeg(app0, frame(0xC0, 640, 480, 3, 8));
	std::string cut_frame = soi + app0 + frame(0xC0, 640, 480, 3, 8);
	cut_frame.resize(cut_frame.size() - 1);
	std::string short_frame = soi + segment(0xC0, std::string("\x08\0\x10\0\x10", 5));
	std::string too_few_component_bytes = soi + segment(0xC0, std::string("\x08\0\x10\0\x10\x03\x01\x11\0", 9));
	const jpeg_case cases[] = {
		{"a PNG named .jpg", png, -1, 0, 0, 0, 0},
		{"no start of image", good.substr(2), -1, 0, 0, 0, 0},
		{"start of image alone", soi, -1, 0, 0, 0, 0},
		{"empty", "", -1, 0, 0, 0, 0},
		{"a scan before any frame", soi + app0 + dqt + dht + scan_and_end, -1, 0, 0, 0, 0},
		{"a scan of no data before a frame", soi + app0 + segment(0xDA, std::string(10, '\x01')) + frame(0xC0, 1, 1, 3, 8),
		 -1, 0, 0, 0, 0},
		{"the end of the image before any frame", soi + app0 + marker(0xD9) + frame(0xC0, 1, 1, 3, 8), -1, 0,
		 0, 0, 0},
		{"segments end with the file, no frame", soi + app0 + dqt, -1, 0, 0, 0, 0},
		{"a length running past the file", soi + app0 + marker(0xE1) + be16(0xFFFF) + std::string(100, 'x'),
		 -1, 0, 0, 0, 0},
		{"a length of 0", soi + marker(0xE1) + be16(0) + frame(0xC0, 1, 1, 3, 8), -1, 0, 0, 0, 0},
		{"a length of 1", soi + marker(0xE1) + be16(1) + frame(0xC0, 1, 1, 3, 8), -1, 0, 0, 0, 0},
		{"a byte that is no marker between segments", soi + app0 + std::string(1, '\0') + frame(0xC0, 1, 1, 3, 8), -1, 0, 0,
		 0, 0},
		{"a stuffed zero where a marker stands", soi + marker(0x00) + frame(0xC0, 1, 1, 3, 8), -1, 0, 0, 0,
		 0},
		{"a marker cut after its first byte", soi + app0 + "\xFF", -1, 0, 0, 0, 0},
		{"a length cut in half", soi + app0 + std::string("\xFF\xC0\x00", 3), -1, 0, 0, 0, 0},
		{"a frame header cut by the file's end", cut_frame, -1, 0, 0, 0, 0},
		{"a frame header shorter than its fields", short_frame, -1, 0, 0, 0, 0},
		{"a frame of no components", soi + segment(0xC0, std::string("\x08\0\x10\0\x10\0", 6)), -1, 0, 0, 0,
		 0},
		{"a frame shorter than its components", too_few_component_bytes, -1, 0, 0, 0, 0},
		{"fill bytes to the end", soi + app0 + std::string(10000, '\xFF'), -1, 0, 0, 0, 2},
	};
	for (const jpeg_case &c : cases)
		check(c);
}
