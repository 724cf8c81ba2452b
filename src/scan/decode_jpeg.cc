// The JPEG decoder: a walk of the segments from the start of image to the
// first frame header, which gives width, height, components and precision.
#include <algorithm>

#include "scan/headers.h"

// The walk sees the file through a window: first the head the probe read,
// then, whenever the next marker lies past the window, one read of up to
// window_most bytes at that marker. The bytes a segment spans are never
// read unless the window already holds them, so a long EXIF segment costs
// one jump, not its length.
constexpr size_t window_most = 4096;

struct jpeg_window_t {
	const unsigned char *bytes;  // the window's first byte
	uint64_t offset;             // its offset in the file
	size_t len;                  // how many it holds
	unsigned char buffer[window_most];  // the window once it has moved off the head
};

// A frame header, after its marker and length:
//   0: sample precision in bits; 1: height; 3: width (16-bit, big-endian)
//   5: number of components, then 3 bytes for each
constexpr size_t frame_fields = 6;

static const unsigned char *window_at(picture_bytes_t *pic, jpeg_window_t *w, uint64_t offset, size_t len);
static bool is_frame_marker(unsigned marker);

// The len bytes at offset, from the window where it holds them all, else
// from a window moved to offset; nullptr when the file ends first or the
// picture has used its jumps.
static const unsigned char *
window_at(picture_bytes_t *pic, jpeg_window_t *w, uint64_t offset, size_t len)
{
	if (offset >= w->offset && offset - w->offset <= w->len && len <= w->len - (offset - w->offset))
		return w->bytes + (offset - w->offset);
	if (offset > pic->size)
		return nullptr;
	size_t take = static_cast<size_t>(std::min<uint64_t>(window_most, pic->size - offset));
	if (take < len || picture_read(pic, offset, w->buffer, take) != 0)
		return nullptr;
	w->bytes = w->buffer;
	w->offset = offset;
	w->len = take;
	return w->bytes;
}

// The start-of-frame markers of every coding process: C0-C3, C5-C7, C9-CB
// and CD-CF. C4 (Huffman tables), C8 (reserved) and CC (arithmetic coding
// conditioning) share the range but are other segments.
static bool
is_frame_marker(unsigned marker)
{
	return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

int
decode_jpeg(picture_bytes_t *pic, picture_values_t *values)
{
	if (pic->head_len < 2 || pic->head[0] != 0xFF || pic->head[1] != 0xD8)
		return -1;
	jpeg_window_t w;
	w.bytes = pic->head;
	w.offset = 0;
	w.len = pic->head_len;
	uint64_t at = 2;
	// Every turn moves at forward by at least one byte, and the window moves
	// only by jumps, which picture_read bounds: the walk ends on any file.
	for (;;) {
		const unsigned char *p = window_at(pic, &w, at, 2);
		if (p == nullptr || p[0] != 0xFF)
			return -1;
		unsigned marker = p[1];
		if (marker == 0xFF) {
			// A fill byte: the marker is the next byte that is not one.
			at++;
			continue;
		}
		// A marker without a length: a restart, a start of image, or TEM.
		if ((marker >= 0xD0 && marker <= 0xD8) || marker == 0x01) {
			at += 2;
			continue;
		}
		// A scan or the end of the image before any frame, or a stuffed zero
		// where a marker must stand: no frame header to be found.
		if (marker == 0xDA || marker == 0xD9 || marker == 0x00)
			return -1;
		p = window_at(pic, &w, at + 2, 2);
		if (p == nullptr)
			return -1;
		uint64_t length = get_u16be(p);
		if (length < 2 || length > pic->size - (at + 2))
			return -1;
		if (is_frame_marker(marker)) {
			if (length < 2 + frame_fields)
				return -1;
			p = window_at(pic, &w, at + 4, frame_fields);
			if (p == nullptr)
				return -1;
			unsigned components = p[5];
			if (components == 0 || length < 2 + frame_fields + 3 * components)
				return -1;
			values->height = get_u16be(p + 1);
			values->width = get_u16be(p + 3);
			values->colours = expo(2, static_cast<int>(components * p[0]));
			return 1;
		}
		at += 2 + length;
	}
}
