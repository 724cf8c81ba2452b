// The JPEG XL decoder: the codestream's size header and enough of its image
// metadata for the bit depth and the colour space, bare or in its boxes.
#include <cstring>

#include "scan/headers.h"

// The codestream's headers are read from this many of its first bytes at
// most: more than any real file's, and one window past the head.
constexpr size_t jxl_window_size = 4096;

// The codestream's fields are packed from the low bit of each byte up.
struct jxl_bits_t {
	const unsigned char *bytes;
	uint64_t len;   // bytes at hand
	uint64_t pos;   // bits read so far
	bool short_of;  // a read went past len: the fields lie further on, or nowhere
};

// One distribution of a U32 field: value + the next bits bits.
struct jxl_u32_t {
	uint32_t offset;
	unsigned bits;
};

// What the headers say of the picture.
struct jxl_image_t {
	uint32_t width;
	uint32_t height;
	int colour_bits;  // bits per sample times the colour channels (1 grey, else 3)
};

static uint64_t bits_read(jxl_bits_t *b, unsigned n);
static uint32_t u32_read(jxl_bits_t *b, const jxl_u32_t d[4]);
static uint32_t enum_read(jxl_bits_t *b);
static int size_read(jxl_bits_t *b, uint32_t *width, uint32_t *height);
static void preview_skip(jxl_bits_t *b);
static void animation_skip(jxl_bits_t *b);
static uint32_t bit_depth_read(jxl_bits_t *b);
static void extra_channel_skip(jxl_bits_t *b);
static int codestream_read(const unsigned char *bytes, uint64_t len, jxl_image_t *image);
static int codestream_at(picture_bytes_t *pic, uint64_t start, uint64_t end, jxl_image_t *image);
static int container_read(picture_bytes_t *pic, jxl_image_t *image);

static uint64_t
bits_read(jxl_bits_t *b, unsigned n)
{
	if (b->short_of || n > b->len * 8 - b->pos) {
		b->short_of = true;
		return 0;
	}
	uint64_t v = 0;
	for (unsigned i = 0; i < n; i++, b->pos++)
		v |= static_cast<uint64_t>(b->bytes[b->pos / 8] >> (b->pos % 8) & 1) << i;
	return v;
}

// A 2-bit selector picks one of four distributions.
static uint32_t
u32_read(jxl_bits_t *b, const jxl_u32_t d[4])
{
	const jxl_u32_t &pick = d[bits_read(b, 2)];
	return pick.offset + static_cast<uint32_t>(bits_read(b, pick.bits));
}

static uint32_t
enum_read(jxl_bits_t *b)
{
	static constexpr jxl_u32_t d[4] = {{0, 0}, {1, 0}, {2, 4}, {18, 6}};
	return u32_read(b, d);
}

// The size header, and the intrinsic size, which has its layout: small
// sizes in multiples of 8, the width given by a ratio of the height or by
// itself.
static int
size_read(jxl_bits_t *b, uint32_t *width, uint32_t *height)
{
	static constexpr jxl_u32_t d[4] = {{1, 9}, {1, 13}, {1, 18}, {1, 30}};
	static constexpr uint32_t ratios[8][2] = {{0, 0}, {1, 1}, {12, 10}, {4, 3}, {3, 2}, {16, 9}, {5, 4}, {2, 1}};
	bool small = bits_read(b, 1) != 0;
	*height = small ? (static_cast<uint32_t>(bits_read(b, 5)) + 1) * 8 : u32_read(b, d);
	unsigned ratio = static_cast<unsigned>(bits_read(b, 3));
	if (ratio == 0)
		*width = small ? (static_cast<uint32_t>(bits_read(b, 5)) + 1) * 8 : u32_read(b, d);
	else
		*width = static_cast<uint32_t>(static_cast<uint64_t>(*height) * ratios[ratio][0] / ratios[ratio][1]);
	return b->short_of ? -1 : 0;
}

static void
preview_skip(jxl_bits_t *b)
{
	static constexpr jxl_u32_t div8[4] = {{16, 0}, {32, 0}, {1, 5}, {33, 9}};
	static constexpr jxl_u32_t plain[4] = {{1, 6}, {65, 8}, {321, 10}, {1345, 12}};
	bool in_eights = bits_read(b, 1) != 0;
	u32_read(b, in_eights ? div8 : plain);
	if (bits_read(b, 3) == 0)
		u32_read(b, in_eights ? div8 : plain);
}

static void
animation_skip(jxl_bits_t *b)
{
	static constexpr jxl_u32_t numerator[4] = {{100, 0}, {1000, 0}, {1, 10}, {1, 30}};
	static constexpr jxl_u32_t denominator[4] = {{1, 0}, {1001, 0}, {1, 8}, {1, 10}};
	static constexpr jxl_u32_t loops[4] = {{0, 0}, {0, 3}, {0, 16}, {0, 32}};
	u32_read(b, numerator);
	u32_read(b, denominator);
	u32_read(b, loops);
	bits_read(b, 1);  // timecodes
}

// The bits of one sample, integer or floating point.
static uint32_t
bit_depth_read(jxl_bits_t *b)
{
	static constexpr jxl_u32_t integer[4] = {{8, 0}, {10, 0}, {12, 0}, {1, 6}};
	static constexpr jxl_u32_t floating[4] = {{32, 0}, {16, 0}, {24, 0}, {1, 6}};
	bool is_float = bits_read(b, 1) != 0;
	uint32_t bits = u32_read(b, is_float ? floating : integer);
	if (is_float)
		bits_read(b, 4);  // exponent bits
	return bits;
}

// An extra channel's description (alpha, depth, spot colour, black, ...):
// none of it counts, but it lies before the colour space.
static void
extra_channel_skip(jxl_bits_t *b)
{
	static constexpr jxl_u32_t shift[4] = {{0, 0}, {3, 0}, {4, 0}, {1, 3}};
	static constexpr jxl_u32_t name[4] = {{0, 0}, {0, 4}, {16, 5}, {48, 10}};
	static constexpr jxl_u32_t cfa[4] = {{1, 0}, {0, 2}, {3, 4}, {19, 8}};
	if (bits_read(b, 1) != 0)
		return;  // a plain alpha channel
	uint32_t type = enum_read(b);
	bit_depth_read(b);
	u32_read(b, shift);
	uint32_t name_len = u32_read(b, name);
	for (uint32_t i = 0; i < name_len && !b->short_of; i++)
		bits_read(b, 8);
	if (type == 0)
		bits_read(b, 1);  // alpha associated
	else if (type == 2)
		bits_read(b, 64);  // the spot colour, four 16-bit floats
	else if (type == 5)
		u32_read(b, cfa);
}

// Reads the codestream's headers from len bytes at bytes, its signature
// first. Returns 1, 0 when they run past len, -1 when they are no
// codestream's.
static int
codestream_read(const unsigned char *bytes, uint64_t len, jxl_image_t *image)
{
	static constexpr jxl_u32_t extra[4] = {{0, 0}, {1, 0}, {2, 4}, {1, 12}};
	if (len < 2)
		return 0;
	if (bytes[0] != 0xFF || bytes[1] != 0x0A)
		return -1;
	jxl_bits_t b = {bytes + 2, len - 2, 0, false};
	if (size_read(&b, &image->width, &image->height) != 0)
		return 0;
	// A picture of default metadata has 8-bit RGB samples.
	uint32_t bits = 8, channels = 3;
	if (bits_read(&b, 1) == 0) {
		bool extra_fields = bits_read(&b, 1) != 0;
		if (extra_fields) {
			bits_read(&b, 3);  // orientation
			uint32_t w, h;
			if (bits_read(&b, 1) != 0)
				size_read(&b, &w, &h);
			if (bits_read(&b, 1) != 0)
				preview_skip(&b);
			if (bits_read(&b, 1) != 0)
				animation_skip(&b);
		}
		bits = bit_depth_read(&b);
		bits_read(&b, 1);  // 16-bit buffers suffice
		uint32_t extra_channels = u32_read(&b, extra);
		for (uint32_t i = 0; i < extra_channels && !b.short_of; i++)
			extra_channel_skip(&b);
		bits_read(&b, 1);  // XYB encoded
		// The colour encoding: sRGB by default, else RGB, grey, XYB or
		// unknown, whether an ICC profile follows or not.
		if (bits_read(&b, 1) == 0) {
			bits_read(&b, 1);  // an ICC profile
			uint32_t space = enum_read(&b);
			if (b.short_of)
				return 0;
			if (space > 3)
				return -1;
			channels = space == 1 ? 1 : 3;
		}
	}
	if (b.short_of)
		return 0;
	image->colour_bits = static_cast<int>(bits * channels);
	return 1;
}

// The codestream that starts at start and runs to end: read from the head
// where it holds the headers, else from one window read past it.
static int
codestream_at(picture_bytes_t *pic, uint64_t start, uint64_t end, jxl_image_t *image)
{
	if (start > end || end > pic->size)
		return -1;
	unsigned char window[jxl_window_size];
	size_t len = end - start < sizeof window ? static_cast<size_t>(end - start) : sizeof window;
	uint64_t in_head = 0;
	if (start < pic->head_len) {
		in_head = (end < pic->head_len ? end : pic->head_len) - start;
		int result = codestream_read(pic->head + start, in_head, image);
		if (result != 0)
			return result;
	}
	// Headers that ran past what the head holds are read again from a
	// window, where it holds more.
	if (len <= in_head || picture_read(pic, start, window, len) != 0)
		return -1;
	return codestream_read(window, len, image) == 1 ? 1 : -1;
}

// The boxes after the signature box and the file type: the codestream is in
// a jxlc box, or begins in the first jxlp, after that box's 4-byte index.
// Headers past the head are read by a jump each, the boxes between never.
static int
container_read(picture_bytes_t *pic, jxl_image_t *image)
{
	static const unsigned char signature[12] = {0, 0, 0, 12, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
	if (pic->head_len < sizeof signature || memcmp(pic->head, signature, sizeof signature) != 0)
		return -1;
	bool first = true;
	for (uint64_t at = 12; at < pic->size;) {
		unsigned char header[16];
		uint64_t avail;
		if (box_header_read(pic, at, header, &avail) != 0)
			return -1;
		uint64_t size = get_u32be(header), header_len = 8;
		if (size == 1) {
			if (avail < 16)
				return -1;
			size = get_u64be(header + 8);
			header_len = 16;
		} else if (size == 0) {
			size = pic->size - at;
		}
		if (size < header_len || size > pic->size - at)
			return -1;
		if (first && memcmp(header + 4, "ftyp", 4) != 0)
			return -1;
		first = false;
		if (memcmp(header + 4, "jxlc", 4) == 0)
			return codestream_at(pic, at + header_len, at + size, image);
		if (memcmp(header + 4, "jxlp", 4) == 0) {
			if (size - header_len < 4)
				return -1;
			return codestream_at(pic, at + header_len + 4, at + size, image);
		}
		at += size;
	}
	return -1;
}

int
decode_jxl(picture_bytes_t *pic, picture_values_t *values)
{
	jxl_image_t image;
	int result;
	if (pic->head_len >= 2 && pic->head[0] == 0xFF && pic->head[1] == 0x0A)
		result = codestream_at(pic, 0, pic->size, &image);
	else
		result = container_read(pic, &image);
	if (result != 1)
		return -1;
	values->width = image.width;
	values->height = image.height;
	values->colours = expo(2, image.colour_bits);
	return 1;
}
