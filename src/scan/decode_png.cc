// The PNG decoder: the signature and the IHDR chunk, which every PNG file
// holds first, and which the PNG images of ICO files hold too.
#include <cstring>

#include "scan/headers.h"

// The signature, then IHDR as the first chunk, whole with its CRC (which
// nothing checks):
//    8: chunk length, always 13; 12: "IHDR"
//   16: width; 20: height (32-bit, big-endian)
//   24: bit depth; 25: colour type; 26: compression, filter, interlace
//   29: CRC
static const unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t png_ihdr_end = 33;

static int png_colour_bits(unsigned bit_depth, unsigned colour_type);

// The colour bits of an IHDR's depth and colour type: an index's bits, else
// the colour channels' bits; -1 for a type or depth that does not exist.
static int
png_colour_bits(unsigned bit_depth, unsigned colour_type)
{
	// The depths each colour type allows: grey any power of two to 16,
	// an index up to 8, and the others 8 or 16 per channel.
	bool small = bit_depth == 1 || bit_depth == 2 || bit_depth == 4;
	bool wide = bit_depth == 8 || bit_depth == 16;
	switch (colour_type) {
	case 0:  // grey
		return small || wide ? static_cast<int>(bit_depth) : -1;
	case 3:  // an index into a palette
		return small || bit_depth == 8 ? static_cast<int>(bit_depth) : -1;
	case 4:  // grey and alpha; alpha carries no colour
		return wide ? static_cast<int>(bit_depth) : -1;
	case 2:  // red, green and blue
	case 6:  // the same and alpha
		return wide ? 3 * static_cast<int>(bit_depth) : -1;
	default:
		return -1;
	}
}

int
decode_png(picture_bytes_t *pic, picture_values_t *values)
{
	return png_values(pic->head, pic->head_len, values);
}

int
png_values(const unsigned char *p, size_t len, picture_values_t *values)
{
	if (len < png_ihdr_end || memcmp(p, png_signature, sizeof png_signature) != 0 ||
	    get_u32be(p + 8) != 13 || memcmp(p + 12, "IHDR", 4) != 0)
		return -1;
	int bits = png_colour_bits(p[24], p[25]);
	if (bits < 0)
		return -1;
	values->width = get_u32be(p + 16);
	values->height = get_u32be(p + 20);
	values->colours = expo(2, bits);
	return 1;
}
