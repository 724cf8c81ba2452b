// The TGA decoder: the 18-byte header. The kind has no signature, so the
// header's own fields must hold values the kind allows.
#include "scan/headers.h"

struct tga_header_t {
	                        //  0: length of the image id
	uint8_t map_type;       //  1: 1 when a colour map follows, else 0
	uint8_t image_type;     //  2: 1/9 colour-mapped, 2/10 true colour, 3/11 grey (9-11 run-length)
	                        //  3: colour map's first index, length and entry size
	                        //  8: x and y origin
	uint16_t width;         // 12
	uint16_t height;        // 14
	uint8_t depth;          // 16: bits of each pixel
	uint8_t descriptor;     // 17: bits 0-3 the attribute (alpha) bits; 4-5 the origin corner
};

constexpr size_t tga_header_size = 18;

static int tga_colour_bits(const tga_header_t &h);

int
decode_tga(picture_bytes_t *pic, picture_values_t *values)
{
	if (pic->head_len < tga_header_size)
		return -1;
	const unsigned char *b = pic->head;
	tga_header_t h;
	h.map_type = b[1];
	h.image_type = b[2];
	h.width = get_u16le(b + 12);
	h.height = get_u16le(b + 14);
	h.depth = b[16];
	h.descriptor = b[17];
	int bits = tga_colour_bits(h);
	if (bits < 0)
		return -1;
	values->width = h.width;
	values->height = h.height;
	values->colours = expo(2, bits);
	return 1;
}

// The colour bits of a header the kind allows, else -1. A colour-mapped
// picture needs its map; a true-colour or grey one may carry an unused map.
// True colour at 8 bits has no rule of its own and counts its 8 bits. Grey
// counts what the attribute bits leave, and none when they take it all.
static int
tga_colour_bits(const tga_header_t &h)
{
	bool mapped = h.image_type == 1 || h.image_type == 9;
	bool grey = h.image_type == 3 || h.image_type == 11;
	bool true_colour = h.image_type == 2 || h.image_type == 10;
	if (!mapped && !grey && !true_colour)
		return -1;
	if (h.map_type > 1 || (mapped && h.map_type != 1))
		return -1;
	int depth = h.depth;
	bool usual = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
	if (!usual && !((mapped || grey) && depth >= 1 && depth <= 16))
		return -1;
	if (mapped)
		return depth;
	if (grey) {
		int bits = depth - (h.descriptor & 0x0F);
		return bits > 0 ? bits : 0;
	}
	if (depth == 15 || depth == 16)
		return 15;
	if (depth == 24 || depth == 32)
		return 24;
	return depth;
}
