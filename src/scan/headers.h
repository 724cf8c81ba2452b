// The headers of every kind of picture, the values a listing shows from
// them, and the signature tests. Decoding is pure: bytes in, values out,
// so that tests and fuzzers reach it without any file; a decoder that needs
// bytes past the start of the file asks picture_read for them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kinds.h"

// Each header record holds the fields the listing derives its values from;
// the comments give the offsets of the rest, which nothing reads. The
// signature tests look at the bytes themselves.

struct gif_header_t {
	                        //  0: "GIF" and a version; only the letters are tested
	uint16_t hres;          //  6: width
	uint16_t vres;          //  8: height
	uint8_t pixel;          // 10: packed flags; bits 0-2 are the colour exponent less one
};

struct pcx_header_t {
	                        //  0: manufacturer, 10 in every PCX file; 1: version; 2: encoding
	int8_t bpp;             //  3: bits per pixel in one plane
	uint16_t x1;            //  4: first column
	uint16_t y1;            //  6: first row
	uint16_t x2;            //  8: last column; width is x2 - x1 + 1, modulo 65536
	uint16_t y2;            // 10: last row; height is y2 - y1 + 1, modulo 65536
	                        // 12: resolution; 16: 16-colour palette; 64: video mode
	int8_t nplanes;         // 65: number of colour planes
};                          // 66: bytes per line; 68: 60 bytes of filler

struct puz_header_t {
	                        //  0: the letters PUZ
	int8_t bpp;             //  3: bits per pixel in one plane
	                        //  4: the corners
	uint16_t hres;          // 12: width
	uint16_t vres;          // 14: height
	                        // 16: palette; 32: data offset; 36: maker, version, encoding,
	                        // format; 40: name; 64: video mode
	int8_t nplanes;         // 65: number of colour planes
};                          // 66: bytes per line; 68: copyright

// What a listing shows of a picture.
struct picture_values_t {
	uint32_t width;         // pixels, as the file stores them
	uint32_t height;        // pixels, as the file stores them
	uint64_t colours;       // 2 to the colour exponent; 0 when that overflows 64 bits
};

// Fields of any width and byte order, read from bytes.
inline uint16_t get_u16le(const unsigned char *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint16_t get_u16be(const unsigned char *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t
get_u32le(const unsigned char *p)
{
	return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
	       static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint32_t
get_u32be(const unsigned char *p)
{
	return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
	       static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}
inline uint64_t
get_u64be(const unsigned char *p)
{
	return static_cast<uint64_t>(get_u32be(p)) << 32 | get_u32be(p + 4);
}

// One picture as its decoder sees it: the start of the file, which the
// probe has read, and the rest, which picture_read fetches on demand. A
// decoder is bounded by the file's size and by picture_jumps_most, whatever
// the file says.
struct picture_bytes_t {
	const unsigned char *head = nullptr;   // the file's first bytes
	size_t head_len = 0;                   // how many the file held, up to the kind's header size
	uint64_t size = 0;                     // the file's size in bytes; never less than head_len
	int fd = -1;                           // the open file, for reads past head; -1 where whole holds it
	const unsigned char *whole = nullptr;  // the whole file of size bytes, where fd is -1 (tests, fuzzers)
	int jumps = 0;                         // reads past head so far
};

// Reads past head that one picture may take, at most.
constexpr int picture_jumps_most = 64;

// Copies the len bytes at offset of the picture into out: from head where
// it holds them all, else by one read of the file, which counts as a jump.
// Returns 0, or -1 when they run past the file's end, the picture has used
// its jumps, or the read fails; out is then undefined.
int picture_read(picture_bytes_t *pic, uint64_t offset, unsigned char *out, size_t len);

// Reads the header of the box at offset at of a picture of boxes (HEIF,
// AVIF, the JPEG XL container) into header, room for 16: its 32-bit size
// and type, and a 64-bit size where the 32-bit one is 1; *avail says how
// many of the 16 were read, 8 or 16. A header in the head costs nothing,
// one past it a jump. Returns 0, or -1 past the file's end or its jumps.
int box_header_read(picture_bytes_t *pic, uint64_t at, unsigned char *header, uint64_t *avail);

// The start of a PNG file, a PNG picture or the PNG image an ICO file holds:
// 1 with values from its IHDR when the len bytes at p hold the signature
// and a whole IHDR as the first chunk, with a colour type and depth that go
// together; -1 otherwise.
int png_values(const unsigned char *p, size_t len, picture_values_t *values);

// Fill a header record from the first bytes of a file; the caller supplies
// the whole header size, zero-filled past what the file held.
gif_header_t read_gif_header(const unsigned char *bytes);
pcx_header_t read_pcx_header(const unsigned char *bytes);
puz_header_t read_puz_header(const unsigned char *bytes);

// The width, height and colour count a header describes.
picture_values_t gif_values(const gif_header_t &h);
picture_values_t pcx_values(const pcx_header_t &h);
picture_values_t puz_values(const puz_header_t &h);

// Signature tests on the first len bytes of a file: 1 when they hold a whole
// header of the kind with its signature, -1 otherwise (a short file fails).
int check_gif(const unsigned char *bytes, size_t len);
int check_pcx(const unsigned char *bytes, size_t len);
int check_puz(const unsigned char *bytes, size_t len);

// base to the power exponent in unsigned 64-bit arithmetic: 1 for an
// exponent of 0 or less; wraps modulo 2 to the 64 (so 2 to 64 or more is 0).
uint64_t expo(uint64_t base, int exponent);
