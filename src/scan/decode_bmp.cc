// The BMP decoder: the file header, the info header by its size (the
// 12-byte core header or a Windows header of 40 bytes and more), and the
// colour masks where the pixels are bit fields.
#include "scan/headers.h"

// The file header, then the info header at 14, whose first field is its size:
//    0: "BM"; 2: file size; 6: reserved; 10: offset of the pixels
//   14: info header size
// A core header of 12 bytes:
//   18: width; 20: height (16-bit, unsigned); 22: planes; 24: bits per pixel
// A header of 40 bytes and more:
//   18: width; 22: height (32-bit, signed; a negative height is stored top
//       down); 26: planes; 28: bits per pixel; 30: compression
//   54: red, green and blue masks, 32 bits each, and an alpha mask at 66:
//       inside the header from 52 bytes on, after a 40-byte one
constexpr uint64_t file_header_size = 14;
constexpr uint64_t core_header_size = 12;
constexpr uint64_t info_header_size = 40;
constexpr size_t masks_at = 54;
constexpr uint64_t rgb_masks_end = 66;
constexpr uint64_t alpha_mask_end = 70;

// Compressions whose pixels are bit fields that the masks pick out.
constexpr uint32_t bi_bitfields = 3;
constexpr uint32_t bi_alphabitfields = 6;

static int decode_core(const unsigned char *p, picture_values_t *values);
static int count_bits(uint32_t v);

static int
count_bits(uint32_t v)
{
	int n = 0;
	for (; v != 0; v &= v - 1)
		n++;
	return n;
}

// A core header: sizes as 16-bit fields, and no masks.
static int
decode_core(const unsigned char *p, picture_values_t *values)
{
	unsigned bits = get_u16le(p + 24);
	if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
		return -1;
	values->width = get_u16le(p + 18);
	values->height = get_u16le(p + 20);
	values->colours = expo(2, static_cast<int>(bits));
	return 1;
}

int
decode_bmp(picture_bytes_t *pic, picture_values_t *values)
{
	const unsigned char *p = pic->head;
	if (pic->head_len < file_header_size + 4 || p[0] != 'B' || p[1] != 'M')
		return -1;
	// The size of the info header tells its kind. The OS/2 header of 64
	// bytes begins as the Windows one of 40 and holds no masks.
	uint32_t header_size = get_u32le(p + 14);
	if (header_size != core_header_size && header_size != 40 && header_size != 52 && header_size != 56 &&
	    header_size != 64 && header_size != 108 && header_size != 124)
		return -1;
	// The whole info header must be in the file; its fields read here lie
	// in the head, which holds the first 70 bytes.
	if (pic->size < file_header_size + header_size)
		return -1;
	if (header_size == core_header_size)
		return decode_core(p, values);
	int32_t width = static_cast<int32_t>(get_u32le(p + 18));
	int32_t height = static_cast<int32_t>(get_u32le(p + 22));
	unsigned bits = get_u16le(p + 28);
	uint32_t compression = get_u32le(p + 30);
	if (width < 0)
		return -1;
	int colour_bits;
	if (bits == 1 || bits == 4 || bits == 8 || bits == 24) {
		colour_bits = static_cast<int>(bits);
	} else if (bits == 16 || bits == 32) {
		colour_bits = bits == 16 ? 15 : 24;
		bool fields = (compression == bi_bitfields || compression == bi_alphabitfields) && header_size != 64;
		if (fields) {
			// After a 40-byte header the masks follow it: three, and the
			// alpha mask where the compression names one.
			uint64_t masks_end = compression == bi_alphabitfields ? alpha_mask_end : rgb_masks_end;
			if (header_size == info_header_size && pic->size < masks_end)
				return -1;
			// Mask bits past the pixel's own bits pick nothing out.
			uint32_t pixel = bits == 16 ? 0xFFFFu : 0xFFFFFFFFu;
			colour_bits = count_bits(get_u32le(p + masks_at) & pixel) +
			              count_bits(get_u32le(p + masks_at + 4) & pixel) +
			              count_bits(get_u32le(p + masks_at + 8) & pixel);
		}
	} else {
		return -1;
	}
	values->width = static_cast<uint32_t>(width);
	values->height = height < 0 ? 0u - static_cast<uint32_t>(height) : static_cast<uint32_t>(height);
	values->colours = expo(2, colour_bits);
	return 1;
}
