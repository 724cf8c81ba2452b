// The HEIF and AVIF decoders: one reader of their boxes, which finds the
// primary item's size and pixel bits in the meta box, and a brand test each.
#include <cstring>

#include "scan/headers.h"

// One box: where it lies in the range it was read from, and its type.
struct heif_box_t {
	uint32_t type;   // its four letters, the first in the high byte
	uint64_t start;  // offset of its header
	uint64_t body;   // offset of its contents, past the header
	uint64_t end;    // offset just past it
};

// What the meta box says of the primary item.
struct heif_item_t {
	uint32_t width;   // of its ispe
	uint32_t height;  // of its ispe
	int bits;         // of its pixi, summed; 24 without one
};

// The meta box is read whole, so its size is bounded: a larger one is not
// taken for a picture.
constexpr uint64_t heif_meta_most = 65536;

// Property indices are 15 bits at most: the primary item's are marked in a
// set of them. Every walk of boxes ends, each box being at least its 8-byte
// header; the walk of the top level is bounded by the jumps besides.
constexpr int heif_index_most = 32768;

static constexpr uint32_t fourcc(const char *s);
static int box_header(const unsigned char *p, uint64_t avail, uint64_t start, uint64_t end, heif_box_t *box);
static int box_in(const unsigned char *bytes, uint64_t start, uint64_t end, heif_box_t *box);
static int has_brand(const picture_bytes_t *pic, const heif_box_t &ftyp, const uint32_t *brands, int count);
static int decode_boxes(picture_bytes_t *pic, picture_values_t *values, const uint32_t *brands, int count);
static int find_meta(picture_bytes_t *pic, uint64_t at, heif_box_t *meta);
static int read_meta(const unsigned char *meta, uint64_t len, heif_item_t *item);
static int primary_properties(const unsigned char *meta, const heif_box_t &ipma, uint32_t primary,
                              unsigned char *wanted);
static int read_property(const unsigned char *meta, const heif_box_t &prop, heif_item_t *item, bool *sized);

static constexpr uint32_t
fourcc(const char *s)
{
	return static_cast<uint32_t>(static_cast<unsigned char>(s[0])) << 24 |
	       static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 16 |
	       static_cast<uint32_t>(static_cast<unsigned char>(s[2])) << 8 | static_cast<unsigned char>(s[3]);
}

// Fills box from the header at p, of which avail bytes are at hand, for a
// box at offset start inside a parent that ends at end. A size of 0 runs to
// the parent's end (the file's, at the top). Returns -1 when the header is
// short or the box runs past its parent.
static int
box_header(const unsigned char *p, uint64_t avail, uint64_t start, uint64_t end, heif_box_t *box)
{
	if (start > end || avail < 8 || end - start < 8)
		return -1;
	uint64_t size = get_u32be(p);
	uint64_t header = 8;
	box->type = get_u32be(p + 4);
	if (size == 1) {
		if (avail < 16 || end - start < 16)
			return -1;
		size = get_u64be(p + 8);
		header = 16;
	} else if (size == 0) {
		size = end - start;
	}
	if (size < header || size > end - start)
		return -1;
	box->start = start;
	box->body = start + header;
	box->end = start + size;
	return 0;
}

// The box at start of bytes, which hold its parent up to end.
static int
box_in(const unsigned char *bytes, uint64_t start, uint64_t end, heif_box_t *box)
{
	if (start > end)
		return -1;
	return box_header(bytes + start, end - start, start, end, box);
}

// 1 when the file type box names one of brands as its major brand or among
// its compatible ones. Only the brands in the head are looked at: a file
// type box longer than that is no file of today.
static int
has_brand(const picture_bytes_t *pic, const heif_box_t &ftyp, const uint32_t *brands, int count)
{
	uint64_t end = ftyp.end < pic->head_len ? ftyp.end : pic->head_len;
	if (end < ftyp.body + 8)
		return -1;
	for (uint64_t at = ftyp.body; at + 4 <= end; at += 4) {
		// The minor version sits between the major brand and the others.
		if (at == ftyp.body + 4)
			continue;
		uint32_t brand = get_u32be(pic->head + at);
		for (int i = 0; i < count; i++)
			if (brand == brands[i])
				return 1;
	}
	return -1;
}

// Walks the boxes of the top level from at to the meta box: a header in the
// head costs nothing, one further in a jump each, and the boxes between
// (a large mdat, free space) are never read.
static int
find_meta(picture_bytes_t *pic, uint64_t at, heif_box_t *meta)
{
	for (;;) {
		if (at >= pic->size)
			return -1;
		unsigned char header[16];
		uint64_t avail;
		if (box_header_read(pic, at, header, &avail) != 0)
			return -1;
		heif_box_t box;
		if (box_header(header, avail, at, pic->size, &box) != 0)
			return -1;
		if (box.type == fourcc("meta")) {
			*meta = box;
			return 0;
		}
		at = box.end;
	}
}

static int
decode_boxes(picture_bytes_t *pic, picture_values_t *values, const uint32_t *brands, int count)
{
	heif_box_t ftyp;
	if (box_header(pic->head, pic->head_len, 0, pic->size, &ftyp) != 0 || ftyp.type != fourcc("ftyp"))
		return -1;
	if (has_brand(pic, ftyp, brands, count) != 1)
		return -1;
	heif_box_t meta;
	if (find_meta(pic, ftyp.end, &meta) != 0)
		return -1;
	uint64_t len = meta.end - meta.start;
	if (len > heif_meta_most)
		return -1;
	// The meta box is parsed where it lies in the head, else read whole by
	// one jump.
	unsigned char bytes[heif_meta_most];
	const unsigned char *at = pic->head + meta.start;
	if (meta.end > pic->head_len) {
		if (picture_read(pic, meta.start, bytes, len) != 0)
			return -1;
		at = bytes;
	}
	heif_item_t item;
	if (read_meta(at, len, &item) != 0)
		return -1;
	values->width = item.width;
	values->height = item.height;
	values->colours = expo(2, item.bits);
	return 1;
}

// The primary item of the meta box of len bytes at meta (its header
// included): the item pitm names, its properties those of ipco that ipma
// associates with it. Returns -1 when any of these is missing or runs past
// its box, or the item has no ispe.
static int
read_meta(const unsigned char *meta, uint64_t len, heif_item_t *item)
{
	heif_box_t box;
	if (box_in(meta, 0, len, &box) != 0 || box.body + 4 > box.end)
		return -1;
	bool have_primary = false;
	uint32_t primary = 0;
	heif_box_t iprp = {};
	bool have_iprp = false;
	// The meta box is a full box: its version and flags come before the
	// boxes it holds.
	for (uint64_t at = box.body + 4; at < box.end;) {
		heif_box_t child;
		if (box_in(meta, at, box.end, &child) != 0)
			return -1;
		if (child.type == fourcc("pitm") && !have_primary) {
			if (child.end - child.body < 4)
				return -1;
			unsigned version = meta[child.body];
			uint64_t id_len = version == 0 ? 2 : 4;
			if (child.end - child.body < 4 + id_len)
				return -1;
			primary = version == 0 ? get_u16be(meta + child.body + 4) : get_u32be(meta + child.body + 4);
			have_primary = true;
		} else if (child.type == fourcc("iprp") && !have_iprp) {
			iprp = child;
			have_iprp = true;
		}
		at = child.end;
	}
	if (!have_primary || !have_iprp)
		return -1;

	// The properties are found by their 1-based place in ipco; ipma may come
	// before or after it, and there may be more than one ipma.
	unsigned char wanted[heif_index_most / 8] = {};
	heif_box_t ipco = {};
	bool have_ipco = false;
	for (uint64_t at = iprp.body; at < iprp.end;) {
		heif_box_t child;
		if (box_in(meta, at, iprp.end, &child) != 0)
			return -1;
		if (child.type == fourcc("ipco") && !have_ipco) {
			ipco = child;
			have_ipco = true;
		} else if (child.type == fourcc("ipma")) {
			if (primary_properties(meta, child, primary, wanted) != 0)
				return -1;
		}
		at = child.end;
	}
	if (!have_ipco)
		return -1;

	item->bits = 24;
	bool sized = false, have_pixi = false;
	int index = 1;
	for (uint64_t at = ipco.body; at < ipco.end; index++) {
		heif_box_t prop;
		if (box_in(meta, at, ipco.end, &prop) != 0)
			return -1;
		at = prop.end;
		if (index >= heif_index_most || !(wanted[index / 8] & 1 << index % 8))
			continue;
		// The first ispe and the first pixi of the item count; a thumbnail's
		// come before them in ipco, but are not the item's.
		if ((prop.type == fourcc("ispe") && !sized) || (prop.type == fourcc("pixi") && !have_pixi)) {
			if (read_property(meta, prop, item, &sized) != 0)
				return -1;
			have_pixi = have_pixi || prop.type == fourcc("pixi");
		}
	}
	return sized ? 0 : -1;
}

// Marks in wanted the property indices that the ipma box associates with
// the item primary. The version gives the width of the item ids, bit 0 of
// the flags that of the indices.
static int
primary_properties(const unsigned char *meta, const heif_box_t &ipma, uint32_t primary, unsigned char *wanted)
{
	uint64_t at = ipma.body, end = ipma.end;
	if (end - at < 8)
		return -1;
	unsigned version = meta[at];
	bool wide = (meta[at + 3] & 1) != 0;
	uint32_t entries = get_u32be(meta + at + 4);
	at += 8;
	uint64_t id_len = version < 1 ? 2 : 4, index_len = wide ? 2 : 1;
	for (uint32_t e = 0; e < entries; e++) {
		if (end - at < id_len + 1)
			return -1;
		uint32_t id = id_len == 2 ? get_u16be(meta + at) : get_u32be(meta + at);
		unsigned count = meta[at + id_len];
		at += id_len + 1;
		if (end - at < count * index_len)
			return -1;
		for (unsigned a = 0; a < count; a++, at += index_len) {
			if (id != primary)
				continue;
			// The high bit says whether the property is essential.
			unsigned index = wide ? get_u16be(meta + at) & 0x7FFF : meta[at] & 0x7F;
			wanted[index / 8] = static_cast<unsigned char>(wanted[index / 8] | 1 << index % 8);
		}
	}
	return 0;
}

// Takes the size from an ispe, setting sized, or the bits from a pixi.
static int
read_property(const unsigned char *meta, const heif_box_t &prop, heif_item_t *item, bool *sized)
{
	uint64_t len = prop.end - prop.body;
	const unsigned char *p = meta + prop.body;
	// Both are full boxes: 4 bytes of version and flags first.
	if (prop.type == fourcc("ispe")) {
		if (len < 12)
			return -1;
		item->width = get_u32be(p + 4);
		item->height = get_u32be(p + 8);
		*sized = true;
		return 0;
	}
	if (len < 5 || len - 5 < p[4])
		return -1;
	int bits = 0;
	for (unsigned c = 0; c < p[4]; c++)
		bits += p[5 + c];
	item->bits = bits;
	return 0;
}

int
decode_heif(picture_bytes_t *pic, picture_values_t *values)
{
	static constexpr uint32_t brands[] = {fourcc("heic"), fourcc("heix"), fourcc("heim"), fourcc("heis"),
	                                      fourcc("hevc"), fourcc("hevx"), fourcc("mif1"), fourcc("msf1")};
	return decode_boxes(pic, values, brands, sizeof brands / sizeof brands[0]);
}

int
decode_avif(picture_bytes_t *pic, picture_values_t *values)
{
	static constexpr uint32_t brands[] = {fourcc("avif"), fourcc("avis")};
	return decode_boxes(pic, values, brands, sizeof brands / sizeof brands[0]);
}
