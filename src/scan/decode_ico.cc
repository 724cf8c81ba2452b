// The ICO and CUR decoder: the directory, its first entry, and the header
// of the image that entry holds, a BMP info header or a whole PNG.
#include <algorithm>
#include <cstring>

#include "scan/headers.h"

// The directory, then one entry of 16 bytes for each image:
//    0: reserved, 0; 2: type, 1 for ICO and 2 for CUR; 4: count of images
//    6: the first entry: width and height in a byte each (0 stands for 256),
//       colour count, reserved, then two 16-bit fields (planes and bit count
//       in an ICO, the hot spot in a CUR); 14: bytes of the image;
//       18: offset of the image in the file
constexpr uint64_t directory_size = 6;
constexpr uint64_t entry_size = 16;

// The image is a PNG file whole, or a BMP info header without the file
// header, whose height counts the rows of the AND mask too:
//    0: info header size; 4: width; 8: height
//   14: bits per pixel (10 in a core header of 12 bytes)
// Its first 40 bytes are read, or what the file holds of them.
constexpr size_t image_head_most = 40;
static const unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

static int bmp_image(const unsigned char *p, size_t len, uint64_t left, picture_values_t *values);

// An embedded BMP: its bit count gives the colours; the AND mask carries
// none, and pixels of 32 bits hold an alpha byte beside 24 bits of colour.
// Width and height stay the entry's. left is what the file holds from the
// image's start.
static int
bmp_image(const unsigned char *p, size_t len, uint64_t left, picture_values_t *values)
{
	if (len < 4)
		return -1;
	uint32_t header_size = get_u32le(p);
	if (header_size != 12 && header_size != 40 && header_size != 52 && header_size != 56 &&
	    header_size != 108 && header_size != 124)
		return -1;
	if (left < header_size)
		return -1;
	unsigned bits = get_u16le(header_size == 12 ? p + 10 : p + 14);
	int colour_bits;
	switch (bits) {
	case 1:
	case 4:
	case 8:
	case 24:
		colour_bits = static_cast<int>(bits);
		break;
	case 16:  // five bits for each of red, green and blue
		colour_bits = 15;
		break;
	case 32:
		colour_bits = 24;
		break;
	default:
		return -1;
	}
	values->colours = expo(2, colour_bits);
	return 1;
}

int
decode_ico(picture_bytes_t *pic, picture_values_t *values)
{
	const unsigned char *p = pic->head;
	if (pic->head_len < directory_size + entry_size)
		return -1;
	unsigned type = get_u16le(p + 2);
	unsigned count = get_u16le(p + 4);
	if (get_u16le(p) != 0 || (type != 1 && type != 2) || count == 0)
		return -1;
	// The whole directory must be in the file, though only its first
	// entry is read.
	if (pic->size < directory_size + entry_size * count)
		return -1;
	uint64_t offset = get_u32le(p + 18);
	if (offset > pic->size)
		return -1;
	// The image may lie past the head: one jump reads its start.
	unsigned char image[image_head_most];
	size_t len = static_cast<size_t>(std::min<uint64_t>(image_head_most, pic->size - offset));
	if (len < sizeof png_signature || picture_read(pic, offset, image, len) != 0)
		return -1;
	// An embedded PNG goes by the rule of PNG files: its IHDR gives width,
	// height and colours, since the entry's size bytes cannot tell sizes
	// above 256.
	if (memcmp(image, png_signature, sizeof png_signature) == 0)
		return png_values(image, len, values);
	values->width = p[6] == 0 ? 256 : p[6];
	values->height = p[7] == 0 ? 256 : p[7];
	return bmp_image(image, len, pic->size - offset, values);
}
