// The QOI decoder: its 14-byte header, the size big-endian.
#include "scan/headers.h"

#include <cstring>

constexpr size_t qoi_header_size = 14;

int
decode_qoi(picture_bytes_t *pic, picture_values_t *values)
{
	const unsigned char *b = pic->head;
	// 12: channels, 3 or 4; 13: colour space, 0 (sRGB) or 1 (linear).
	if (pic->head_len < qoi_header_size || memcmp(b, "qoif", 4) != 0 || (b[12] != 3 && b[12] != 4) ||
	    b[13] > 1)
		return -1;
	values->width = get_u32be(b + 4);
	values->height = get_u32be(b + 8);
	// Always 8-bit red, green and blue; the fourth channel is alpha.
	values->colours = expo(2, 24);
	return 1;
}
