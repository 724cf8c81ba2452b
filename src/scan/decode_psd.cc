// The PSD and PSB decoder: the file header, which is the same 26 bytes in
// both but for the version (1 for PSD, 2 for the large document).
#include "scan/headers.h"

#include <cstring>

struct psd_header_t {
	                        //  0: "8BPS"
	uint16_t version;       //  4: 1 or 2
	                        //  6: six reserved bytes, all zero
	uint16_t channels;      // 12: colour channels and any alpha or spot ones
	uint32_t height;        // 14: rows
	uint32_t width;         // 18: columns
	uint16_t depth;         // 22: bits of each channel
	uint16_t mode;          // 24: colour mode
};

constexpr size_t psd_header_size = 26;

static int psd_colour_bits(const psd_header_t &h, uint64_t *bits);

int
decode_psd(picture_bytes_t *pic, picture_values_t *values)
{
	const unsigned char *b = pic->head;
	if (pic->head_len < psd_header_size || memcmp(b, "8BPS", 4) != 0)
		return -1;
	static const unsigned char reserved[6] = {};
	psd_header_t h;
	h.version = get_u16be(b + 4);
	h.channels = get_u16be(b + 12);
	h.height = get_u32be(b + 14);
	h.width = get_u32be(b + 18);
	h.depth = get_u16be(b + 22);
	h.mode = get_u16be(b + 24);
	uint64_t bits;
	if ((h.version != 1 && h.version != 2) || memcmp(b + 6, reserved, sizeof reserved) != 0 ||
	    psd_colour_bits(h, &bits) != 0)
		return -1;
	values->width = h.width;
	values->height = h.height;
	values->colours = bits >= 64 ? 0 : expo(2, static_cast<int>(bits));
	return 1;
}

// The colour bits of each mode: the depth times the channels that carry
// colour, the alpha and spot channels beyond them not counted, but for
// multichannel, whose channels are all colour. 0, or -1 for a mode the kind
// does not have (5 and 6 are not used).
static int
psd_colour_bits(const psd_header_t &h, uint64_t *bits)
{
	uint64_t depth = h.depth;
	switch (h.mode) {
	case 0:  // bitmap
		*bits = 1;
		return 0;
	case 1:  // grey
	case 8:  // duotone, stored as grey
		*bits = depth;
		return 0;
	case 2:  // indexed: the index is 8 bits at any depth
		*bits = 8;
		return 0;
	case 3:  // RGB
	case 9:  // Lab
		*bits = 3 * depth;
		return 0;
	case 4:  // CMYK
		*bits = 4 * depth;
		return 0;
	case 7:  // multichannel
		*bits = h.channels * depth;
		return 0;
	}
	return -1;
}
