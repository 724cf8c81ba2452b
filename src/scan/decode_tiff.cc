// The TIFF decoder: the first directory's size, samples and photometric
// interpretation, in either byte order, with 4-byte offsets or BigTIFF's 8.
#include <cstring>

#include "scan/headers.h"

// A directory that lies past the head is read in windows of this size at
// the entry wanted: one window holds the directories of real files whole.
constexpr size_t tiff_window_size = 4096;

// The file being decoded: its byte order and offset width, and the window
// of bytes last read past the head.
struct tiff_file_t {
	picture_bytes_t *pic;
	bool big_endian;                        // "MM"; "II" is little-endian
	bool big;                               // BigTIFF: 8-byte counts and offsets, 20-byte entries
	unsigned char window[tiff_window_size];
	uint64_t window_at;                     // the file offset of window[0]
	size_t window_len;                      // bytes the window holds; 0 before the first read
};

// One directory entry; its value field is copied, since the window it came
// from may be read over.
struct tiff_entry_t {
	uint16_t tag;
	uint16_t type;             // 1 BYTE, 3 SHORT, 4 LONG, 16 LONG8; others are not read
	uint64_t count;            // values it holds
	unsigned char field[8];    // the values when they fit (4 bytes, 8 in BigTIFF), else their offset
};

// The entries of the first directory that the values come from.
struct tiff_fields_t {
	uint64_t width;
	uint64_t height;
	bool have_width, have_height;
	tiff_entry_t bits;          // BitsPerSample, where have_bits
	bool have_bits;
	uint64_t samples;           // SamplesPerPixel, where have_samples
	bool have_samples;
	uint64_t photometric;       // PhotometricInterpretation, where have_photometric; 3 is a palette
	bool have_photometric;
	uint64_t extra;             // the count of ExtraSamples: the last samples, which carry no colour
	bool have_extra;
};

enum {
	tiff_image_width = 256,
	tiff_image_length = 257,
	tiff_bits_per_sample = 258,
	tiff_photometric = 262,
	tiff_samples_per_pixel = 277,
	tiff_extra_samples = 338,
};

static const unsigned char *tiff_bytes(tiff_file_t *f, uint64_t offset, size_t len);
static uint64_t tiff_word(const tiff_file_t *f, const unsigned char *p, size_t len);
static size_t tiff_type_size(const tiff_file_t *f, unsigned type);
static int tiff_single(const tiff_file_t *f, const tiff_entry_t &e, uint64_t *value);
static int read_directory(tiff_file_t *f, uint64_t offset, tiff_fields_t *fields);
static int colour_bits(tiff_file_t *f, const tiff_fields_t &fields, int *bits);

// The len bytes at offset: in the head, in the window, or else in a new
// window read there by one jump. Null when they run past the file or the
// picture has used its jumps.
static const unsigned char *
tiff_bytes(tiff_file_t *f, uint64_t offset, size_t len)
{
	picture_bytes_t *pic = f->pic;
	if (offset <= pic->head_len && len <= pic->head_len - offset)
		return pic->head + offset;
	if (f->window_len > 0 && offset >= f->window_at && offset - f->window_at <= f->window_len &&
	    len <= f->window_len - (offset - f->window_at))
		return f->window + (offset - f->window_at);
	if (offset > pic->size || len > pic->size - offset || len > sizeof f->window)
		return nullptr;
	size_t n = pic->size - offset < sizeof f->window ? static_cast<size_t>(pic->size - offset) : sizeof f->window;
	if (picture_read(pic, offset, f->window, n) != 0)
		return nullptr;
	f->window_at = offset;
	f->window_len = n;
	return f->window;
}

// An unsigned field of len bytes (1, 2, 4 or 8) in the file's byte order.
static uint64_t
tiff_word(const tiff_file_t *f, const unsigned char *p, size_t len)
{
	switch (len) {
	case 1:
		return p[0];
	case 2:
		return f->big_endian ? get_u16be(p) : get_u16le(p);
	case 4:
		return f->big_endian ? get_u32be(p) : get_u32le(p);
	default:
		return f->big_endian ? get_u64be(p)
		                     : static_cast<uint64_t>(get_u32le(p + 4)) << 32 | get_u32le(p);
	}
}

// The bytes of one value of an unsigned integer type, or 0 for a type that
// none of the tags read may have.
static size_t
tiff_type_size(const tiff_file_t *f, unsigned type)
{
	switch (type) {
	case 1:
		return 1;
	case 3:
		return 2;
	case 4:
		return 4;
	case 16:
		return f->big ? 8 : 0;
	default:
		return 0;
	}
}

// The first value of an entry that holds one number in its value field.
static int
tiff_single(const tiff_file_t *f, const tiff_entry_t &e, uint64_t *value)
{
	size_t size = tiff_type_size(f, e.type);
	size_t inline_len = f->big ? 8 : 4;
	if (size == 0 || e.count < 1 || e.count > inline_len / size)
		return -1;
	*value = tiff_word(f, e.field, size);
	return 0;
}

// Walks the directory at offset for the fields the values come from.
// Returns -1 when it points into the header or past the file, or its
// entries run past the file.
static int
read_directory(tiff_file_t *f, uint64_t offset, tiff_fields_t *fields)
{
	const picture_bytes_t *pic = f->pic;
	uint64_t header_len = f->big ? 16 : 8, count_len = f->big ? 8 : 2, entry_len = f->big ? 20 : 12;
	if (offset < header_len || offset > pic->size || pic->size - offset < count_len)
		return -1;
	const unsigned char *p = tiff_bytes(f, offset, count_len);
	if (p == nullptr)
		return -1;
	// The first entry past the file ends the walk, whatever count says.
	uint64_t count = tiff_word(f, p, count_len);
	*fields = tiff_fields_t{};
	for (uint64_t i = 0; i < count; i++) {
		p = tiff_bytes(f, offset + count_len + i * entry_len, entry_len);
		if (p == nullptr)
			return -1;
		tiff_entry_t e;
		e.tag = static_cast<uint16_t>(tiff_word(f, p, 2));
		e.type = static_cast<uint16_t>(tiff_word(f, p + 2, 2));
		e.count = f->big ? tiff_word(f, p + 4, 8) : tiff_word(f, p + 4, 4);
		memset(e.field, 0, sizeof e.field);
		memcpy(e.field, p + (f->big ? 12 : 8), f->big ? 8 : 4);
		// A tag met again is ignored: the first of each counts.
		int ok = 0;
		switch (e.tag) {
		case tiff_image_width:
			if (!fields->have_width)
				ok = tiff_single(f, e, &fields->width);
			fields->have_width = true;
			break;
		case tiff_image_length:
			if (!fields->have_height)
				ok = tiff_single(f, e, &fields->height);
			fields->have_height = true;
			break;
		case tiff_bits_per_sample:
			// Its values may lie elsewhere: they are read once the walk is done.
			if (!fields->have_bits)
				fields->bits = e;
			fields->have_bits = true;
			break;
		case tiff_photometric:
			if (!fields->have_photometric)
				ok = tiff_single(f, e, &fields->photometric);
			fields->have_photometric = true;
			break;
		case tiff_samples_per_pixel:
			if (!fields->have_samples)
				ok = tiff_single(f, e, &fields->samples);
			fields->have_samples = true;
			break;
		case tiff_extra_samples:
			if (!fields->have_extra)
				fields->extra = e.count;
			fields->have_extra = true;
			break;
		}
		if (ok != 0)
			return -1;
	}
	if (!fields->have_width || !fields->have_height || fields->width > UINT32_MAX || fields->height > UINT32_MAX)
		return -1;
	return 0;
}

// The colour bits: a palette's index bits, else the bits of the samples
// that are neither extra ones nor past the colour channels. Without
// SamplesPerPixel there are as many samples as BitsPerSample has values;
// without BitsPerSample each has 1 bit. A BitsPerSample shorter than the
// samples gives its last value to the rest.
static int
colour_bits(tiff_file_t *f, const tiff_fields_t &fields, int *bits)
{
	uint64_t samples = fields.have_samples ? fields.samples : fields.have_bits ? fields.bits.count : 1;
	// SamplesPerPixel is a 16-bit field.
	if (samples > 0xFFFF)
		return -1;
	uint64_t colour = samples > fields.extra ? samples - fields.extra : 0;
	// Samples past those the photometric interpretation has carry no colour
	// either, ExtraSamples or not: a palette's index, grey's one, RGB's,
	// YCbCr's and Lab's three. Separated (CMYK) pictures may have any inks.
	uint64_t channels = colour;
	if (fields.have_photometric) {
		switch (fields.photometric) {
		case 0:
		case 1:
		case 3:
			channels = 1;
			break;
		case 2:
		case 6:
		case 8:
		case 9:
		case 10:
			channels = 3;
			break;
		}
	}
	if (colour > channels)
		colour = channels;
	if (!fields.have_bits) {
		*bits = static_cast<int>(colour < 64 ? colour : 64);
		return 0;
	}
	const tiff_entry_t &e = fields.bits;
	size_t size = tiff_type_size(f, e.type);
	if (size == 0 || size == 8 || e.count < 1)
		return -1;
	uint64_t wanted = colour < e.count ? colour : e.count;
	const unsigned char *p = e.field;
	if (e.count > (f->big ? 8 : 4) / size) {
		// The values lie at an offset, and must lie in the file; only those
		// of the colour samples are read.
		uint64_t offset = tiff_word(f, e.field, f->big ? 8 : 4);
		if (offset > f->pic->size || e.count > (f->pic->size - offset) / size || wanted > tiff_window_size / size)
			return -1;
		if (wanted > 0 && (p = tiff_bytes(f, offset, static_cast<size_t>(wanted * size))) == nullptr)
			return -1;
	}
	// At most 65535 values of 32 bits: the sum fits 64 bits.
	uint64_t sum = 0;
	for (uint64_t i = 0; i < colour; i++)
		sum += tiff_word(f, p + (i < e.count ? i : e.count - 1) * size, size);
	*bits = static_cast<int>(sum < 64 ? sum : 64);
	return 0;
}

int
decode_tiff(picture_bytes_t *pic, picture_values_t *values)
{
	const unsigned char *h = pic->head;
	if (pic->head_len < 8)
		return -1;
	tiff_file_t f;
	f.pic = pic;
	f.window_at = 0;
	f.window_len = 0;
	if (h[0] == 'I' && h[1] == 'I')
		f.big_endian = false;
	else if (h[0] == 'M' && h[1] == 'M')
		f.big_endian = true;
	else
		return -1;
	uint64_t magic = tiff_word(&f, h + 2, 2);
	uint64_t offset;
	if (magic == 42) {
		f.big = false;
		offset = tiff_word(&f, h + 4, 4);
	} else if (magic == 43) {
		// BigTIFF: the offsets' width, always 8, and a 0, before the offset.
		if (pic->head_len < 16 || tiff_word(&f, h + 4, 2) != 8 || tiff_word(&f, h + 6, 2) != 0)
			return -1;
		f.big = true;
		offset = tiff_word(&f, h + 8, 8);
	} else {
		return -1;
	}
	tiff_fields_t fields;
	int bits;
	if (read_directory(&f, offset, &fields) != 0 || colour_bits(&f, fields, &bits) != 0)
		return -1;
	values->width = static_cast<uint32_t>(fields.width);
	values->height = static_cast<uint32_t>(fields.height);
	values->colours = expo(2, bits);
	return 1;
}
