// The IFF ILBM decoder: the chunks of the FORM walked to BODY, for the
// bitmap header's size and planes and the display mode's HAM flag. A chunky
// "PBM " FORM, whose header is the same, is read alike.
#include "scan/headers.h"

#include <cstring>

// The walk reads the chunks' headers from the head, and past it from a
// window of up to ilbm_window bytes read at the chunk it needs, so that the
// chunks after a long one cost one jump; the chunks' data is skipped by
// offset but for BMHD's and CAMG's.
constexpr size_t ilbm_window = 4096;

struct ilbm_bytes_t {
	picture_bytes_t *pic;
	const unsigned char *bytes;         // the head, then window
	uint64_t base;                      // offset of bytes[0] in the file
	size_t len;                         // bytes held
	unsigned char window[ilbm_window];  // the bytes of the last jump
};

struct ilbm_header_t {
	uint16_t width;         //  0 of BMHD's data
	uint16_t height;        //  2
	                        //  4: x and y position
	uint8_t planes;         //  8: bit planes, the mask plane not among them
};                          //  9: masking, compression, transparent colour, aspect, page size

constexpr uint32_t ilbm_bmhd_size = 20;
constexpr uint32_t ilbm_camg_ham = 0x800;  // CAMG's hold-and-modify mode

static const unsigned char *ilbm_at(ilbm_bytes_t *b, uint64_t offset, size_t len);

int
decode_ilbm(picture_bytes_t *pic, picture_values_t *values)
{
	const unsigned char *h = pic->head;
	if (pic->head_len < 12 || memcmp(h, "FORM", 4) != 0 ||
	    (memcmp(h + 8, "ILBM", 4) != 0 && memcmp(h + 8, "PBM ", 4) != 0))
		return -1;
	uint64_t end = 8 + static_cast<uint64_t>(get_u32be(h + 4));
	if (end > pic->size)
		end = pic->size;
	ilbm_bytes_t b;
	b.pic = pic;
	b.bytes = pic->head;
	b.base = 0;
	b.len = pic->head_len;
	bool have_bmhd = false;
	ilbm_header_t bmhd = {};
	uint32_t camg = 0;
	// Each chunk moves the walk on by 8 bytes at least, and each past the
	// window takes a jump: the walk ends with the FORM or the jumps.
	for (uint64_t at = 12; at < end && end - at >= 8;) {
		const unsigned char *c = ilbm_at(&b, at, 8);
		if (c == nullptr)
			return -1;
		uint32_t len = get_u32be(c + 4);
		if (memcmp(c, "BODY", 4) == 0)
			break;
		// A chunk runs no further than its FORM, nor than the file.
		if (len > end - at - 8)
			return -1;
		if (memcmp(c, "BMHD", 4) == 0) {
			const unsigned char *d = len < ilbm_bmhd_size ? nullptr : ilbm_at(&b, at + 8, ilbm_bmhd_size);
			if (d == nullptr)
				return -1;
			bmhd.width = get_u16be(d);
			bmhd.height = get_u16be(d + 2);
			bmhd.planes = d[8];
			have_bmhd = true;
		} else if (memcmp(c, "CAMG", 4) == 0) {
			const unsigned char *d = len < 4 ? nullptr : ilbm_at(&b, at + 8, 4);
			if (d == nullptr)
				return -1;
			camg = get_u32be(d);
		}
		// Chunks are padded to an even length.
		at += 8 + static_cast<uint64_t>(len) + (len & 1);
	}
	// The picture's header is whole once BMHD is read: a FORM that ends
	// without a BODY is taken as it stands.
	if (!have_bmhd)
		return -1;
	int bits = bmhd.planes;
	// Hold-and-modify: 6 planes give 4 bits of each of red, green and blue,
	// 8 planes 6 bits of each.
	if ((camg & ilbm_camg_ham) != 0 && bmhd.planes == 6)
		bits = 12;
	else if ((camg & ilbm_camg_ham) != 0 && bmhd.planes == 8)
		bits = 18;
	values->width = bmhd.width;
	values->height = bmhd.height;
	values->colours = expo(2, bits);
	return 1;
}

// The len bytes at offset: from the bytes held, else from a new window read
// there, or nullptr when they run past the file or the jumps are used.
static const unsigned char *
ilbm_at(ilbm_bytes_t *b, uint64_t offset, size_t len)
{
	if (offset >= b->base && offset - b->base <= b->len && len <= b->len - (offset - b->base))
		return b->bytes + (offset - b->base);
	uint64_t size = b->pic->size;
	if (offset > size || len > size - offset)
		return nullptr;
	size_t n = size - offset < ilbm_window ? static_cast<size_t>(size - offset) : ilbm_window;
	if (picture_read(b->pic, offset, b->window, n) != 0)
		return nullptr;
	b->bytes = b->window;
	b->base = offset;
	b->len = n;
	return b->window;
}
