// The TIFF decoder on files made here in both byte orders and both offset
// widths: the first directory's values, wherever it lies, and its traps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/decode_cases.h"

namespace {

// The type codes as stored in an entry. ASCII is here as one the decoder does not accept for a
// number.
enum { BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4, LONG8 = 16 };

// Values are kept at 64 bits and cut to the width of the type when written, so the type decides
// whether they fit in the entry.
struct tiff_tag {
	uint16_t tag;
	uint16_t type;
	std::vector<uint64_t> values;
};

// How a test file is laid out.
struct tiff_layout {
	char order = 'I';              // 'I' little-endian, 'M' big-endian
	bool big = false;              // BigTIFF
	// Enough of it pushes the directory past the head, so that reading it costs a jump.
	size_t data = 0;               // bytes of image data between the header and the directory
	bool values_first = false;     // values that do not fit an entry lie before the directory, not after it
	uint64_t next = 0;             // the offset of the next directory
};

// The low len bytes of v in the file's order, for len up to 8. Byte i counts from the low end and
// goes to place len - 1 - i in a big-endian file: 640 in 2 bytes is 80 02 for 'I' and 02 80 for
// 'M'.
std::string
word(const tiff_layout &l, uint64_t v, size_t len)
{
	std::string s(len, '\0');
	for (size_t i = 0; i < len; i++)
		s[l.order == 'M' ? len - 1 - i : i] = static_cast<char>(v >> 8 * i);
	return s;
}

// BYTE and ASCII both fall to the last arm, 1 byte.
size_t
type_size(uint16_t type)
{
	return type == SHORT ? 2 : type == LONG ? 4 : type == LONG8 ? 8 : 1;
}

// A whole file: header, image data, then the first directory with the values
// that do not fit their entries beside it.
std::string
tiff_file(const tiff_layout &l, const std::vector<tiff_tag> &tags)
{
	size_t header = l.big ? 16 : 8, entry = l.big ? 20 : 12, field = l.big ? 8 : 4;
	// The entry count, the entries and the next directory's offset: the seven tags of rgb take 2 +
	// 7 * 12 + 4 = 90 bytes, or 8 + 7 * 20 + 8 = 156 in BigTIFF.
	size_t dir_len = (l.big ? 8 : 2) + tags.size() * entry + field;
	size_t values_len = 0;
	// The total must be known before anything is written, since it moves the directory when the
	// values come first. Three SHORTs take 6 bytes: outside a 4-byte field, but inside BigTIFF's
	// 8.
	for (const tiff_tag &t : tags)
		if (t.values.size() * type_size(t.type) > field)
			values_len += t.values.size() * type_size(t.type);
	// Both offsets are fixed here and must match the order in which the parts are joined at the
	// end.
	uint64_t dir_at = header + l.data + (l.values_first ? values_len : 0);
	uint64_t values_at = l.values_first ? header + l.data : dir_at + dir_len;

	std::string s = std::string(1, l.order) + l.order;
	if (l.big)
		s += word(l, 43, 2) + word(l, 8, 2) + word(l, 0, 2) + word(l, dir_at, 8);
	else
		s += word(l, 42, 2) + word(l, dir_at, 4);
	s += std::string(l.data, '\x77');
	// The outside values gather in their own string while the entries are written, as each entry
	// needs its values' final offset.
	std::string dir = word(l, tags.size(), l.big ? 8 : 2), values;
	for (const tiff_tag &t : tags) {
		std::string v;
		for (uint64_t x : t.values)
			v += word(l, x, type_size(t.type));
		dir += word(l, t.tag, 2) + word(l, t.type, 2) + word(l, t.values.size(), l.big ? 8 : 4);
		// Short values sit at the start of the field in either byte order, with zeros after them:
		// a big-endian SHORT of 8 is 00 08 00 00.
		if (v.size() <= field) {
			dir += v + std::string(field - v.size(), '\0');
		} else {
			// The offset is taken before the values are added, so it points at their first byte.
			dir += word(l, values_at + values.size(), field);
			values += v;
		}
	}
	dir += word(l, l.next, field);
	return s + (l.values_first ? values + dir : dir + values);
}

tiff_layout
order(char o)
{
	tiff_layout l;
	l.order = o;
	return l;
}

// A layout with image data before the directory; values_first also moves the outside values ahead
// of it, where a window that starts at the directory cannot reach them.
tiff_layout
at_end(char o, size_t data, bool values_first = false)
{
	tiff_layout l = order(o);
	l.data = data;
	l.values_first = values_first;
	return l;
}

tiff_layout
big(char o, size_t data = 0)
{
	tiff_layout l = order(o);
	l.big = true;
	l.data = data;
	return l;
}

tiff_layout
next_at(uint64_t next)
{
	tiff_layout l;
	l.next = next;
	return l;
}

// Samples per pixel is the number of bits values, extra samples included, so extra says how many
// of the last ones carry no colour. The height is written as a SHORT and must stay within 65535.
std::vector<tiff_tag>
picture_tags(uint64_t w, uint64_t h, std::vector<uint64_t> bits, uint64_t photometric, uint64_t extra = 0)
{
	std::vector<tiff_tag> t = {{256, LONG, {w}}, {257, SHORT, {h}}, {258, SHORT, bits},
	                           {259, SHORT, {1}}, {262, SHORT, {photometric}},
	                           {277, SHORT, {bits.size()}}, {278, LONG, {h}}};
	// The decoder uses how many values this entry has, not what they are.
	if (extra > 0)
		t.push_back({338, SHORT, std::vector<uint64_t>(extra, 2)});
	return t;
}

// Width is first, height second and the bits third; the broken files made below rely on these
// places.
const std::vector<tiff_tag> rgb = picture_tags(640, 480, {8, 8, 8}, 2);

}  // namespace

TEST(decode_tiff, the_first_directorys_values_in_each_byte_order)
{
	// The last number is the jumps expected. Behind 100000 bytes of data the directory starts at
	// 100008 and its bits at 100098, so one 4096-byte window holds both. With the bits first they
	// lie at 100008 and the directory at 100014, so a second window is needed. With 4080 bytes the
	// bits are at 4088, still in the head, and one jump is enough. The repeated width is ASCII
	// with five values, which would be refused if it were read. Three samples of 32 bits are
	// capped at 64 bits and give 0 colours.
	const decode_case cases[] = {
		{"little-endian rgb", tiff_file(order('I'), rgb), 1, 640, 480, uint64_t{1} << 24, 0},
		{"big-endian rgb", tiff_file(order('M'), rgb), 1, 640, 480, uint64_t{1} << 24, 0},
		{"little-endian, directory at the end", tiff_file(at_end('I', 100000), rgb), 1, 640, 480,
		 uint64_t{1} << 24, 1},
		{"big-endian, directory at the end", tiff_file(at_end('M', 100000), rgb), 1, 640, 480,
		 uint64_t{1} << 24, 1},
		{"directory at the end, bits before it", tiff_file(at_end('M', 100000, true), rgb), 1, 640, 480,
		 uint64_t{1} << 24, 2},
		{"directory at the end, bits in the head", tiff_file(at_end('I', 4080, true), rgb), 1, 640, 480,
		 uint64_t{1} << 24, 1},
		{"rgba, alpha an extra sample", tiff_file(order('I'), picture_tags(9, 7, {8, 8, 8, 8}, 2, 1)), 1, 9, 7,
		 uint64_t{1} << 24, 0},
		{"grey and alpha", tiff_file(order('M'), picture_tags(9, 7, {8, 8}, 1, 1)), 1, 9, 7, 256, 0},
		{"rgb and two extra samples", tiff_file(order('M'), picture_tags(9, 7, {16, 16, 16, 8, 8}, 2, 2)), 1,
		 9, 7, uint64_t{1} << 48, 0},
		{"the extra samples' own bits are taken off", tiff_file(order('I'), picture_tags(9, 7, {5, 6, 5, 16}, 2, 1)),
		 1, 9, 7, uint64_t{1} << 16, 0},
		{"rgb with a fourth sample not named extra", tiff_file(order('I'), picture_tags(9, 7, {16, 16, 16, 16}, 2)),
		 1, 9, 7, uint64_t{1} << 48, 0},
		{"grey with a second sample not named extra", tiff_file(order('M'), picture_tags(9, 7, {8, 8}, 1)), 1, 9,
		 7, 256, 0},
		{"ycbcr", tiff_file(order('I'), picture_tags(9, 7, {8, 8, 8}, 6)), 1, 9, 7, uint64_t{1} << 24, 0},
		{"16-bit grey, bits inline", tiff_file(order('M'), picture_tags(9, 7, {16}, 1)), 1, 9, 7, 65536, 0},
		{"grey and alpha, bits inline", tiff_file(order('I'), picture_tags(9, 7, {16, 16}, 1, 1)), 1, 9, 7,
		 65536, 0},
		{"cmyk and alpha", tiff_file(order('M'), picture_tags(9, 7, {8, 8, 8, 8, 8}, 5, 1)), 1, 9, 7,
		 uint64_t{1} << 32, 0},
		{"cmyk", tiff_file(order('I'), picture_tags(9, 7, {8, 8, 8, 8}, 5)), 1, 9, 7, uint64_t{1} << 32, 0},
		{"palette of 4 bits", tiff_file(order('M'), picture_tags(9, 7, {4}, 3)), 1, 9, 7, 16, 0},
		{"palette of 8 bits", tiff_file(order('I'), picture_tags(9, 7, {8}, 3)), 1, 9, 7, 256, 0},
		{"float rgb wraps to 0", tiff_file(order('I'), picture_tags(9, 7, {32, 32, 32}, 2)), 1, 9, 7, 0, 0},
		{"bilevel, no bits or samples", tiff_file(order('M'), {{256, SHORT, {1728}}, {257, SHORT, {2200}}}), 1,
		 1728, 2200, 2, 0},
		{"one bits value for three samples", tiff_file(order('I'), {{256, SHORT, {5}}, {257, SHORT, {6}},
		                                                            {258, SHORT, {8}}, {277, SHORT, {3}}}),
		 1, 5, 6, uint64_t{1} << 24, 0},
		{"no samples per pixel: one per bits value",
		 tiff_file(order('M'), {{256, SHORT, {5}}, {257, SHORT, {6}}, {258, SHORT, {8, 8, 8}}}), 1, 5, 6,
		 uint64_t{1} << 24, 0},
		{"width and height of the other type",
		 tiff_file(order('M'), {{256, SHORT, {65535}}, {257, LONG, {100000}}, {258, BYTE, {8}}}), 1, 65535,
		 100000, 256, 0},
		{"a tag met again: the first counts",
		 tiff_file(order('I'), {{256, SHORT, {5}}, {257, SHORT, {6}}, {256, ASCII, {1, 2, 3, 4, 5}},
		                        {257, SHORT, {9}}, {258, SHORT, {8}}, {258, SHORT, {1}}}),
		 1, 5, 6, 256, 0},
		{"the next directory points back: never read", tiff_file(next_at(8), rgb), 1, 640, 480,
		 uint64_t{1} << 24, 0},
		{"bigtiff little-endian", tiff_file(big('I'), rgb), 1, 640, 480, uint64_t{1} << 24, 0},
		{"bigtiff big-endian, at the end", tiff_file(big('M', 50000), rgb), 1, 640, 480, uint64_t{1} << 24, 1},
		{"bigtiff, four bits values inline", tiff_file(big('M'), picture_tags(3, 2, {8, 8, 8, 8}, 2, 1)), 1, 3,
		 2, uint64_t{1} << 24, 0},
		{"bigtiff, 8-byte width", tiff_file(big('I'), {{256, LONG8, {70000}}, {257, LONG8, {3}}}), 1, 70000, 3,
		 2, 0},
	};
	expect_decoded("Tiff", cases, std::size(cases), true);
}

TEST(decode_tiff, wrong_short_and_broken_files_are_invalid)
{
	// The first file is 104 bytes: directory at 8, bits values at 98. The second has its directory
	// at 10008 and ends at 10104; less 20 bytes, it stops inside the seventh entry, which runs
	// from 10082 to 10094.
	std::string good = tiff_file(order('I'), rgb), good_at_end = tiff_file(at_end('M', 10000), rgb);
	// Overwrites bytes in a copy without changing its length, so the other offsets stay true and
	// only the patched field is wrong.
	auto with = [](std::string s, size_t at, const std::string &bytes) { return s.replace(at, bytes.size(), bytes); };
	std::vector<tiff_tag> no_width = rgb, no_height = rgb, ascii_width = rgb;
	no_width.erase(no_width.begin());
	no_height.erase(no_height.begin() + 1);
	// ASCII has no size as a number in the decoder, so the width is refused even though its tag is
	// present.
	ascii_width[0].type = ASCII;
	// Tag 65000 means nothing to the decoder, but each entry must still be walked. A window holds
	// about 341 entries of 12 bytes, so 30007 need some 88 windows, more than the picture's jumps
	// allow. The good tags come first to show that having found the size is not enough.
	std::vector<tiff_tag> many(30000, tiff_tag{65000, SHORT, {1}});
	many.insert(many.begin(), rgb.begin(), rgb.end());
	// The bits values' offset, in the third entry, past the file.
	std::string bits_past = with(good, 8 + 2 + 2 * 12 + 8, std::string("\xff\xff\0\0", 4));
	// A directory at 4 whose entries would hold a picture: its count is the
	// offset's own low bytes, its first entry runs through the header's end.
	std::string into_header = std::string("II*\0\4\0\0\0", 8) + std::string(10, '\0');
	// Read from offset 4, the count is 4 and the entries start at 6: the first ends at 18 and has
	// tag 0, and these three follow as width, height and bits, each 8. The directory would decode,
	// so only the check against the header's length refuses it.
	for (uint16_t tag : {256, 257, 258})
		into_header += word(order('I'), tag, 2) + word(order('I'), SHORT, 2) + word(order('I'), 1, 4) +
		               word(order('I'), 8, 4);
	into_header += std::string(4, '\0');
	// Each file breaks one rule. Magic 0x2B is 43, BigTIFF's: the old offset 8 then passes as the
	// offset width, but the next 8 bytes make an offset far past the file. A directory on the last
	// byte has no room for its 2-byte count, and a count of 0x40 needs 768 bytes of entries in a
	// file of 104.
	const struct {
		const char *name;
		std::string file;
	} cases[] = {
		{"empty", ""},
		{"header cut short", good.substr(0, 7)},
		{"byte orders mixed", with(good, 0, "IM")},
		{"wrong magic number", with(good, 2, std::string("\x2b\0", 2))},
		{"big-endian magic in a little-endian file", with(good, 2, std::string("\0\x2a", 2))},
		{"bigtiff with 4-byte offsets", with(tiff_file(big('I'), rgb), 4, std::string("\4\0", 2))},
		{"bigtiff header cut short", tiff_file(big('I'), rgb).substr(0, 12)},
		{"directory at 0", with(good, 4, std::string(4, '\0'))},
		{"directory pointing back into the header", with(good, 4, std::string("\4\0\0\0", 4))},
		{"directory inside the header, entries after it", into_header},
		{"directory past the file", with(good, 4, std::string("\0\0\1\0", 4))},
		{"directory on the last byte", with(good, 4, word(order('I'), good.size() - 1, 4))},
		{"entries past the file", with(good, 8, std::string("\x40\0", 2))},
		{"directory at the end, cut short", good_at_end.substr(0, good_at_end.size() - 20)},
		{"no width", tiff_file(order('M'), no_width)},
		{"no height", tiff_file(order('I'), no_height)},
		{"width as text", tiff_file(order('I'), ascii_width)},
		{"bigtiff width past 32 bits", tiff_file(big('I'), {{256, LONG8, {uint64_t{1} << 32}}, {257, SHORT, {3}}})},
		{"bits values past the file", bits_past},
		{"directory of 30000 entries past the head", tiff_file(at_end('I', 5000), many)},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		picture_values_t v;
		// The jumps are not asked for, as only the refusal matters. A failed check does not stop
		// the loop, so each case is tried.
		EXPECT_EQ(-1, decode_in_memory(kind_labelled("Tiff"), c.file, &v));
	}
}
