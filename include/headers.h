// The fixed headers at the start of GIF, PCX and PUZ files, the values a
// listing shows from them, and the signature tests. Decoding is pure: bytes
// in, values out, so that tests and fuzzers reach it without any file.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t gif_header_size = 11;
constexpr size_t pcx_header_size = 128;
constexpr size_t puz_header_size = 128;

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
	int32_t width;          // pixels, 0 to 65536
	int32_t height;         // pixels, 0 to 65536
	uint64_t colours;       // 2 to the colour exponent; 0 when that overflows 64 bits
};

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
