// Decoding of the GIF, PCX and PUZ headers and the values derived from
// them, and the reads past the start of a picture that every decoder shares.
#include "scan/headers.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "host/file_read.h"

int
picture_read(picture_bytes_t *pic, uint64_t offset, unsigned char *out, size_t len)
{
	if (offset > pic->size || len > pic->size - offset)
		return -1;
	if (offset + len <= pic->head_len) {
		memcpy(out, pic->head + offset, len);
		return 0;
	}
	if (pic->jumps >= picture_jumps_most)
		return -1;
	pic->jumps++;
	if (pic->fd < 0) {
		memcpy(out, pic->whole + offset, len);
		return 0;
	}
	return file_read_at(pic->fd, offset, out, len) == len ? 0 : -1;
}

gif_header_t
read_gif_header(const unsigned char *bytes)
{
	gif_header_t h;
	h.hres = get_u16le(bytes + 6);
	h.vres = get_u16le(bytes + 8);
	h.pixel = bytes[10];
	return h;
}

pcx_header_t
read_pcx_header(const unsigned char *bytes)
{
	pcx_header_t h;
	h.bpp = static_cast<int8_t>(bytes[3]);
	h.x1 = get_u16le(bytes + 4);
	h.y1 = get_u16le(bytes + 6);
	h.x2 = get_u16le(bytes + 8);
	h.y2 = get_u16le(bytes + 10);
	h.nplanes = static_cast<int8_t>(bytes[65]);
	return h;
}

puz_header_t
read_puz_header(const unsigned char *bytes)
{
	puz_header_t h;
	h.bpp = static_cast<int8_t>(bytes[3]);
	h.hres = get_u16le(bytes + 12);
	h.vres = get_u16le(bytes + 14);
	h.nplanes = static_cast<int8_t>(bytes[65]);
	return h;
}

picture_values_t
gif_values(const gif_header_t &h)
{
	return {h.hres, h.vres, expo(2, (h.pixel & 7) + 1)};
}

picture_values_t
pcx_values(const pcx_header_t &h)
{
	// The corners are inclusive, and an encoder may store a negative origin:
	// the span is taken modulo 65536, so widths run from 1 to 65536.
	uint32_t width = static_cast<uint16_t>(h.x2 - h.x1) + 1u;
	uint32_t height = static_cast<uint16_t>(h.y2 - h.y1) + 1u;
	return {width, height, expo(2, h.bpp * h.nplanes)};
}

picture_values_t
puz_values(const puz_header_t &h)
{
	return {h.hres, h.vres, expo(2, h.bpp * h.nplanes)};
}

int
check_gif(const unsigned char *bytes, size_t len)
{
	if (len < gif_header_size)
		return -1;
	return memcmp(bytes, "GIF", 3) == 0 ? 1 : -1;
}

int
check_pcx(const unsigned char *bytes, size_t len)
{
	if (len < pcx_header_size)
		return -1;
	return bytes[0] == 10 ? 1 : -1;
}

int
check_puz(const unsigned char *bytes, size_t len)
{
	if (len < puz_header_size)
		return -1;
	return memcmp(bytes, "PUZ", 3) == 0 ? 1 : -1;
}

int
box_header_read(picture_bytes_t *pic, uint64_t at, unsigned char *header, uint64_t *avail)
{
	if (at > pic->size || pic->size - at < 8)
		return -1;
	// The 16 bytes are read at once, unless the head's end falls between
	// them: then the 8 of the size and type first, the 64-bit size only
	// where the box has one.
	bool straddles = at < pic->head_len && pic->head_len - at < 16;
	*avail = pic->size - at < 16 || straddles ? 8 : 16;
	if (picture_read(pic, at, header, *avail) != 0)
		return -1;
	if (*avail == 8 && get_u32be(header) == 1 && pic->size - at >= 16) {
		if (picture_read(pic, at + 8, header + 8, 8) != 0)
			return -1;
		*avail = 16;
	}
	return 0;
}

// The classic kinds decode the header the probe read, zero-filled to the
// kind's header size, and test its signature on the bytes the file held.
int
decode_gif(picture_bytes_t *pic, picture_values_t *values)
{
	*values = gif_values(read_gif_header(pic->head));
	return check_gif(pic->head, pic->head_len);
}

int
decode_pcx(picture_bytes_t *pic, picture_values_t *values)
{
	*values = pcx_values(read_pcx_header(pic->head));
	return check_pcx(pic->head, pic->head_len);
}

int
decode_puz(picture_bytes_t *pic, picture_values_t *values)
{
	*values = puz_values(read_puz_header(pic->head));
	return check_puz(pic->head, pic->head_len);
}

uint64_t
expo(uint64_t base, int exponent)
{
	uint64_t result = 1;
	// Once the product wraps to 0 it stays 0, so the loop may stop there.
	for (int i = 0; i < exponent && result != 0; i++)
		result *= base;
	return result;
}
