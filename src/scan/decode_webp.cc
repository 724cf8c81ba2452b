// The WebP decoder: the RIFF header and the first chunk, which holds the
// picture's size whether it is lossy ("VP8 "), lossless ("VP8L") or extended
// ("VP8X", the canvas).
#include "scan/headers.h"

#include <cstring>

// The RIFF header is 12 bytes, the first chunk's header 8 more; its data
// starts at 20. The longest of the three layouts read ends at 30, the size
// of the kind's row.
constexpr size_t webp_chunk_data = 20;

static int decode_vp8(const unsigned char *d, uint32_t chunk_len, picture_values_t *values);
static int decode_vp8l(const unsigned char *d, uint32_t chunk_len, picture_values_t *values);
static int decode_vp8x(const unsigned char *d, uint32_t chunk_len, picture_values_t *values);

int
decode_webp(picture_bytes_t *pic, picture_values_t *values)
{
	unsigned char h[30];
	// The three layouts need 30, 25 and 30 bytes: a lossless picture may be
	// a file shorter than 30 bytes, so the head is taken as far as it goes.
	size_t len = pic->head_len < sizeof h ? pic->head_len : sizeof h;
	if (len < webp_chunk_data)
		return -1;
	memset(h, 0, sizeof h);
	memcpy(h, pic->head, len);
	if (memcmp(h, "RIFF", 4) != 0 || memcmp(h + 8, "WEBP", 4) != 0)
		return -1;
	uint32_t chunk_len = get_u32le(h + 16);
	const unsigned char *d = h + webp_chunk_data;
	size_t have = len - webp_chunk_data;
	int result = -1;
	if (memcmp(h + 12, "VP8 ", 4) == 0 && have >= 10)
		result = decode_vp8(d, chunk_len, values);
	else if (memcmp(h + 12, "VP8L", 4) == 0 && have >= 5)
		result = decode_vp8l(d, chunk_len, values);
	else if (memcmp(h + 12, "VP8X", 4) == 0 && have >= 10)
		result = decode_vp8x(d, chunk_len, values);
	// Every WebP picture is stored as 8-bit red, green and blue; alpha, where
	// it has any, is not counted.
	values->colours = expo(2, 24);
	return result;
}

// A lossy key frame: a 3-byte frame tag whose lowest bit is 0 for a key
// frame, the start code, then width and height of 14 bits each (the top two
// bits of each are a scale, not part of the size).
static int
decode_vp8(const unsigned char *d, uint32_t chunk_len, picture_values_t *values)
{
	if (chunk_len < 10 || (d[0] & 1) != 0 || d[3] != 0x9D || d[4] != 0x01 || d[5] != 0x2A)
		return -1;
	values->width = get_u16le(d + 6) & 0x3FFF;
	values->height = get_u16le(d + 8) & 0x3FFF;
	return 1;
}

// Lossless: the signature byte, then 14 bits of width less one, 14 of height
// less one, an alpha hint and a 3-bit version, which is 0 in every picture
// of the kind.
static int
decode_vp8l(const unsigned char *d, uint32_t chunk_len, picture_values_t *values)
{
	if (chunk_len < 5 || d[0] != 0x2F)
		return -1;
	uint32_t bits = get_u32le(d + 1);
	if ((bits >> 29) != 0)
		return -1;
	values->width = (bits & 0x3FFF) + 1;
	values->height = (bits >> 14 & 0x3FFF) + 1;
	return 1;
}

// Extended: flags and 3 reserved bytes, then the canvas width less one and
// height less one, 24 bits each, little-endian.
static int
decode_vp8x(const unsigned char *d, uint32_t chunk_len, picture_values_t *values)
{
	if (chunk_len < 10)
		return -1;
	values->width = (get_u32le(d + 4) & 0xFFFFFF) + 1;
	values->height = (get_u32le(d + 6) >> 8) + 1;
	return 1;
}
