// The table of picture kinds, which every part of the program reads: the
// scan its patterns, header sizes and decoders; the options, the banner, the
// sections and the summary its names and labels.
#pragma once

#include <cstddef>
#include <vector>

struct picture_bytes_t;
struct picture_values_t;

// A kind's decoder: fills values from the picture and returns 1 when it
// holds a whole header of the kind with its signature, else -1 (values are
// then undefined). What a decoder reads is the scan's (src/scan/headers.h).
typedef int picture_decoder_t(picture_bytes_t *pic, picture_values_t *values);

// How many kinds there are: the rows of picture_kinds.
constexpr int kind_count = 17;

// One kind of picture: everything the scan, the probe, the summary and the
// texts that name the kinds need to tell of it. A new kind is a row of
// picture_kinds (src/common/kinds.cc) and its decoder.
struct picture_kind_t {
	const char *name;           // "GIF": the kind as the banner and the usage name it
	const char *label;          // "Gif": its name in the summary, and in -k
	const char *patterns[6];    // the names of its files, up to the first null
	size_t header_size;         // bytes read from the start of each file for its decoder
	picture_decoder_t *decode;  // its values and signature test
	// Bytes from the start within which its decoder jumps in most files: on
	// a cold disk they are asked for with the header, in one request, not
	// one after another (0: the header alone).
	size_t cold_reach = 0;
};

// The kinds, by code (their row): GIF, PCX, PUZ, then the kinds of today.
// Each report style scans them in this order.
extern const picture_kind_t picture_kinds[kind_count];

// The first kinds, GIF, PCX and PUZ, are named in the summary and given a
// section whenever they are catalogued; every other kind only when it found
// a file.
constexpr int classic_kind_count = 3;

// The headers of the first kinds, in bytes: their rows read this much, and
// the scan's records of them (src/scan/headers.h) are laid out in it.
constexpr size_t gif_header_size = 11;
constexpr size_t pcx_header_size = 128;
constexpr size_t puz_header_size = 128;

// The largest header size of any kind: the probe's buffer. The table is
// checked against it.
constexpr size_t header_size_most = 4096;

// The decoders the rows name, one for each kind; each is the scan's, in
// src/scan/decode_NAME.cc (the first three in src/scan/headers.cc).
picture_decoder_t decode_gif, decode_pcx, decode_puz;
picture_decoder_t decode_png, decode_jpeg, decode_webp, decode_heif, decode_avif, decode_tiff, decode_bmp,
	decode_ico, decode_psd, decode_jxl, decode_qoi, decode_pnm, decode_tga, decode_ilbm;

// The code of the kind whose label is label, in any letter case (len bytes,
// no terminator needed), or -1 for none.
int picture_kind_by_label(const char *label, size_t len);

// The patterns of the catalogued kinds as one list for a directory's read,
// and beside each the code of its kind.
void catalogued_patterns(std::vector<const char *> *patterns, std::vector<int> *kinds);

// The code of the catalogued kind one of whose patterns matches name, or -1.
int picture_kind_of(const char *name);
