// The JPEG XL decoder on codestreams written bit by bit here, bare and in
// boxes: sizes in each of their codings, bit depths, colour spaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/decode_cases.h"

namespace {

// Fields go in from the low bit of each byte up.
struct bit_writer {
	std::string bytes;
	unsigned pos = 0;
};

// Writes the low n bits of v, lowest first, without aligning to a byte; n may be 0, which writes
// nothing, and must not pass 64. The signature shows the order: 0x0AFF in 16 bits comes out as the
// bytes FF 0A.
void
put(bit_writer *w, uint64_t v, unsigned n)
{
	for (unsigned i = 0; i < n; i++, w->pos++) {
		if (w->pos % 8 == 0)
			w->bytes += '\0';
		if (v >> i & 1)
			w->bytes.back() = static_cast<char>(w->bytes.back() | 1 << w->pos % 8);
	}
}

// A U32 field by its selector and the raw bits after it.
void
put_u32(bit_writer *w, unsigned selector, uint64_t raw, unsigned n)
{
	put(w, selector, 2);
	put(w, raw, n);
}

// 0 and 1 are the selector itself, 2 to 17 take 4 bits more and 18 to 81 take 6. Colour space 4
// thus becomes selector 2 and raw 2.
void
put_enum(bit_writer *w, unsigned v)
{
	if (v < 2)
		put_u32(w, v, 0, 0);
	else if (v < 18)
		put_u32(w, 2, v - 2, 4);
	else
		put_u32(w, 3, v - 18, 6);
}

// A size: in eights where small, else height (and width where ratio is 0)
// each in the smallest distribution that holds it.
void
put_size(bit_writer *w, bool small, uint32_t width, uint32_t height, unsigned ratio)
{
	// Sizes are stored less one, so v must be at least 1; a small one must be a multiple of 8 up
	// to 256, which becomes 31 in 5 bits. 8193 stores 8192, one too many for 13 bits, and so takes
	// 18.
	auto put_one = [w, small](uint32_t v) {
		if (small)
			put(w, v / 8 - 1, 5);
		else if (v - 1 < 1u << 9)
			put_u32(w, 0, v - 1, 9);
		else if (v - 1 < 1u << 13)
			put_u32(w, 1, v - 1, 13);
		else if (v - 1 < 1u << 18)
			put_u32(w, 2, v - 1, 18);
		else
			put_u32(w, 3, v - 1, 30);
	};
	put(w, small, 1);
	put_one(height);
	put(w, ratio, 3);
	// Callers with another ratio can pass a width of 0, since it is not written.
	if (ratio == 0)
		put_one(width);
}

void
put_bit_depth(bit_writer *w, bool is_float, unsigned bits)
{
	// The place in the array is the selector, so the order matters: a float of 16 bits is selector
	// 1, while an integer of 16 is not listed and goes out as selector 3 and raw 15.
	static const unsigned integer[3] = {8, 10, 12}, floating[3] = {32, 16, 24};
	const unsigned *common = is_float ? floating : integer;
	put(w, is_float, 1);
	unsigned s = 0;
	while (s < 3 && common[s] != bits)
		s++;
	if (s < 3)
		put_u32(w, s, 0, 0);
	else
		put_u32(w, 3, bits - 1, 6);
	if (is_float)
		put(w, 7, 4);
}

// An extra channel: type -1 is the plain alpha channel of one bit.
struct extra_channel {
	int type;
	unsigned name_len;
};

void
put_extra_channel(bit_writer *w, const extra_channel &c)
{
	if (c.type < 0) {
		put(w, 1, 1);
		return;
	}
	put(w, 0, 1);
	put_enum(w, static_cast<unsigned>(c.type));
	put_bit_depth(w, false, 8);
	put_u32(w, 3, 1, 3);  // dim_shift 2
	// The raw bits count from the start of their range: a name of 20 is selector 2 and raw 4, one
	// of 60 selector 3 and raw 12. The longest that fits is 1071.
	if (c.name_len == 0)
		put_u32(w, 0, 0, 0);
	else if (c.name_len < 16)
		put_u32(w, 1, c.name_len, 4);
	else if (c.name_len < 48)
		put_u32(w, 2, c.name_len - 16, 5);
	else
		put_u32(w, 3, c.name_len - 48, 10);
	for (unsigned i = 0; i < c.name_len; i++)
		put(w, 'a' + i % 26, 8);
	if (c.type == 0)
		put(w, 1, 1);
	else if (c.type == 2)
		put(w, 0x3C003C003C003C00, 64);
	else if (c.type == 5)
		put_u32(w, 1, 2, 2);
}

// What codestream writes after the size. With all_default set, that is a single bit and the other
// members are ignored, so a case that sets any of them must clear it first, as meta_of does.
struct jxl_meta {
	bool all_default = true;
	bool is_float = false;
	unsigned bits = 8;
	int space = -1;                // -1 the default colour encoding, else 0 RGB, 1 grey, 2 XYB, 3 unknown
	bool icc = false;
	unsigned orientation = 0;      // with any of the three below, the extra fields are written
	bool intrinsic = false, preview = false, animation = false;
	std::vector<extra_channel> extra;
};

// A bare codestream: signature, size header, image metadata, then bytes of
// the rest, which the headers never reach.
std::string
codestream(bool small, uint32_t width, uint32_t height, unsigned ratio, const jxl_meta &m)
{
	bit_writer w;
	put(&w, 0x0AFF, 16);
	put_size(&w, small, width, height, ratio);
	put(&w, m.all_default, 1);
	if (!m.all_default) {
		bool extra_fields = m.orientation != 0 || m.intrinsic || m.preview || m.animation;
		put(&w, extra_fields, 1);
		if (extra_fields) {
			put(&w, m.orientation, 3);
			put(&w, m.intrinsic, 1);
			if (m.intrinsic)
				put_size(&w, false, 33, 77, 0);
			put(&w, m.preview, 1);
			if (m.preview) {
				put(&w, 1, 1);            // in eights
				put_u32(&w, 3, 100, 9);   // height 133 eights
				put(&w, 0, 3);
				put_u32(&w, 2, 7, 5);     // width 8 eights
			}
			put(&w, m.animation, 1);
			if (m.animation) {
				put_u32(&w, 2, 23, 10);   // ticks: 24 in
				put_u32(&w, 2, 0, 8);     // 1 second
				put_u32(&w, 2, 999, 16);  // loops
				put(&w, 1, 1);
			}
		}
		put_bit_depth(&w, m.is_float, m.bits);
		put(&w, 1, 1);
		// A count of 0 or 1 is the selector itself; 2 to 17 are stored less 2, but from 18 on the
		// count is stored less 1, so twenty channels write 19 and not 2.
		if (m.extra.size() < 2)
			put_u32(&w, static_cast<unsigned>(m.extra.size()), 0, 0);
		else if (m.extra.size() < 18)
			put_u32(&w, 2, m.extra.size() - 2, 4);
		else
			put_u32(&w, 3, m.extra.size() - 1, 12);
		for (const extra_channel &c : m.extra)
			put_extra_channel(&w, c);
		put(&w, 1, 1);  // XYB encoded
		put(&w, m.space < 0, 1);
		if (m.space >= 0) {
			put(&w, m.icc, 1);
			put_enum(&w, static_cast<unsigned>(m.space));
			put(&w, 0x2A5, 12);  // the white point and primaries, which are not read
		}
	}
	return w.bytes + std::string(16, '\x5A');
}

std::string
default_stream(uint32_t width, uint32_t height)
{
	return codestream(false, width, height, 0, jxl_meta{});
}

std::string
be32(uint32_t v)
{
	return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string
box(const char *type, const std::string &body)
{
	return be32(static_cast<uint32_t>(8 + body.size())) + type + body;
}

// The length is given because the literal starts with zero bytes.
const std::string signature_box = std::string("\0\0\0\x0cJXL \x0d\x0a\x87\x0a", 12);
const std::string ftyp_box = box("ftyp", std::string("jxl ") + be32(0) + "jxl ");

std::string
container(const std::string &boxes)
{
	// The two boxes take 12 and 20 bytes, so the first of the boxes given starts at byte 32.
	return signature_box + ftyp_box + boxes;
}

jxl_meta
meta_of(unsigned bits, int space, bool is_float = false)
{
	jxl_meta m;
	m.all_default = false;
	m.bits = bits;
	m.space = space;
	m.is_float = is_float;
	return m;
}

jxl_meta
with_extra_fields(jxl_meta m, bool intrinsic, bool preview, bool animation)
{
	// An orientation other than 0 makes codestream write the extra fields even when the three
	// flags are false. The cases still expect 5 by 6, the size as the header holds it.
	m.orientation = 6;
	m.intrinsic = intrinsic;
	m.preview = preview;
	m.animation = animation;
	return m;
}

// m must have all_default cleared already, or no channel is written.
jxl_meta
with_channels(jxl_meta m, const std::vector<extra_channel> &extra)
{
	m.extra = extra;
	return m;
}

}  // namespace

TEST(decode_jxl, sizes_in_each_coding)
{
	// After the name and file come the expected result, width, height, colours and jumps. A width
	// from a ratio is rounded down: 10 * 4 / 3 is 13. The 2:1 case gives 1 << 31, which fits 32
	// bits only unsigned.
	const decode_case cases[] = {
		{"small, width of its own", codestream(true, 128, 64, 0, jxl_meta{}), 1, 128, 64, uint64_t{1} << 24, 0},
		{"small, square", codestream(true, 256, 256, 1, jxl_meta{}), 1, 256, 256, uint64_t{1} << 24, 0},
		{"9-bit height, 13-bit width", default_stream(1088, 64), 1, 1088, 64, uint64_t{1} << 24, 0},
		{"18-bit sizes", default_stream(200000, 8193), 1, 200000, 8193, uint64_t{1} << 24, 0},
		{"30-bit sizes", default_stream(1u << 30, 300000), 1, 1u << 30, 300000, uint64_t{1} << 24, 0},
		{"ratio 12:10", codestream(false, 0, 100, 2, jxl_meta{}), 1, 120, 100, uint64_t{1} << 24, 0},
		{"ratio 4:3, rounded down", codestream(false, 0, 10, 3, jxl_meta{}), 1, 13, 10, uint64_t{1} << 24, 0},
		{"ratio 3:2", codestream(true, 0, 64, 4, jxl_meta{}), 1, 96, 64, uint64_t{1} << 24, 0},
		{"ratio 16:9", codestream(false, 0, 1080, 5, jxl_meta{}), 1, 1920, 1080, uint64_t{1} << 24, 0},
		{"ratio 5:4", codestream(false, 0, 1024, 6, jxl_meta{}), 1, 1280, 1024, uint64_t{1} << 24, 0},
		{"ratio 2:1", codestream(false, 0, 1u << 30, 7, jxl_meta{}), 1, 1u << 31, 1u << 30, uint64_t{1} << 24, 0},
	};
	expect_decoded("Jxl", cases, std::size(cases), true);
}

TEST(decode_jxl, bit_depth_and_colour_space)
{
	// The colours are 2 to the power of the depth times the colour channels, one for grey and
	// three for the rest, so 14 bits of an unknown space give 1 << 42. 32-bit floats need 96 bits,
	// too many for 64, and give 0. Extra channels add nothing, but they stand before the colour
	// space, so misjudging the length of one would lose the grey. The named channels between them
	// use all four codings of a name's length.
	const decode_case cases[] = {
		{"defaults: 8-bit rgb", default_stream(5, 6), 1, 5, 6, uint64_t{1} << 24, 0},
		{"8-bit grey", codestream(false, 5, 6, 0, meta_of(8, 1)), 1, 5, 6, 256, 0},
		{"16-bit grey", codestream(false, 5, 6, 0, meta_of(16, 1)), 1, 5, 6, 65536, 0},
		{"10-bit rgb", codestream(false, 5, 6, 0, meta_of(10, 0)), 1, 5, 6, uint64_t{1} << 30, 0},
		{"12-bit xyb", codestream(false, 5, 6, 0, meta_of(12, 2)), 1, 5, 6, uint64_t{1} << 36, 0},
		{"14-bit, colour space unknown", codestream(false, 5, 6, 0, meta_of(14, 3)), 1, 5, 6, uint64_t{1} << 42, 0},
		{"the default colour encoding of a 10-bit picture", codestream(false, 5, 6, 0, meta_of(10, -1)), 1, 5, 6,
		 uint64_t{1} << 30, 0},
		{"grey by its icc profile", [] { jxl_meta m = meta_of(8, 1); m.icc = true; return codestream(false, 5, 6, 0, m); }(),
		 1, 5, 6, 256, 0},
		{"16-bit floats", codestream(false, 5, 6, 0, meta_of(16, 0, true)), 1, 5, 6, uint64_t{1} << 48, 0},
		{"32-bit floats wrap to 0", codestream(false, 5, 6, 0, meta_of(32, 0, true)), 1, 5, 6, 0, 0},
		{"orientation only", codestream(false, 5, 6, 0, with_extra_fields(meta_of(8, 1), false, false, false)), 1,
		 5, 6, 256, 0},
		{"intrinsic size, preview and animation before the depth",
		 codestream(false, 5, 6, 0, with_extra_fields(meta_of(10, 1), true, true, true)), 1, 5, 6, 1024, 0},
		{"a plain alpha channel", codestream(false, 5, 6, 0, with_channels(meta_of(8, 0), {{-1, 0}})), 1, 5, 6,
		 uint64_t{1} << 24, 0},
		{"named alpha, spot colour, depth, black and cfa channels",
		 codestream(false, 5, 6, 0,
		            with_channels(meta_of(10, 1), {{0, 20}, {2, 3}, {1, 0}, {4, 60}, {5, 1}, {-1, 0}})),
		 1, 5, 6, 1024, 0},
		{"twenty extra channels", codestream(false, 5, 6, 0, with_channels(meta_of(8, 1), std::vector<extra_channel>(20, {3, 1}))),
		 1, 5, 6, 256, 0},
	};
	expect_decoded("Jxl", cases, std::size(cases), true);
}

TEST(decode_jxl, the_codestream_in_its_boxes)
{
	std::string grey = codestream(false, 300, 200, 0, meta_of(16, 1));
	// grey is 26 bytes, of which the headers take 10, so the first jxlp holds them whole in its
	// 20. A box size of 0 runs to the end of the file, and a size of 1 puts the true size, 16
	// header bytes included, in the 8 bytes after the type. In the last case the codestream starts
	// at 32 + 8 + 4046 + 8 = 4094, so just its 2 signature bytes come before 4096.
	const decode_case cases[] = {
		{"jxlc", container(box("jxlc", grey)), 1, 300, 200, 65536, 0},
		{"first jxlp after other boxes", container(box("jxll", "\x0a") + box("Exif", std::string(100, 'e')) +
		                                           box("jxlp", be32(0) + grey.substr(0, 20)) +
		                                           box("jxlp", be32(0x80000001) + grey.substr(20))),
		 1, 300, 200, 65536, 0},
		{"jxlc to the end of the file", container(be32(0) + "jxlc" + grey), 1, 300, 200, 65536, 0},
		{"jxlc of 64-bit size", container(be32(1) + "jxlc" + be32(0) + be32(static_cast<uint32_t>(16 + grey.size())) + grey),
		 1, 300, 200, 65536, 0},
		{"after 70 KiB of Exif", container(box("Exif", std::string(70000, 'e')) + box("jxlc", grey)), 1, 300, 200,
		 65536, 2},
		{"headers across the head's end", container(box("Exif", std::string(4046, 'e')) + box("jxlc", grey)), 1,
		 300, 200, 65536, 1},
	};
	expect_decoded("Jxl", cases, std::size(cases), true);
}

TEST(decode_jxl, wrong_short_and_broken_files_are_invalid)
{
	std::string grey = codestream(false, 300, 200, 0, meta_of(16, 1));
	// The codestream's bytes up to the colour space's and no further.
	std::string named = codestream(false, 5, 6, 0, with_channels(meta_of(8, 1), {{0, 1000}}));
	// In grey the size header takes bits 16 to 41 and the colour space bits 59 and 60, in the
	// eighth byte. So 3 bytes end within the height, 6 within the depth and 7 just before the
	// colour space. The jxlc of 6 bytes has another box after it: bytes beyond a codestream's own
	// box must not be taken for its rest. The box of 4 bytes is smaller than its own 8-byte
	// header.
	const struct {
		const char *name;
		std::string file;
	} cases[] = {
		{"empty", ""},
		{"half a signature", "\xff"},
		{"wrong signature", "\xff\x0b" + grey.substr(2)},
		{"size header cut short", grey.substr(0, 3)},
		{"metadata cut short", grey.substr(0, 7)},
		{"an extra channel's name past the file", named.substr(0, 200)},
		{"colour space 4", codestream(false, 5, 6, 0, meta_of(8, 4))},
		{"signature box wrong", std::string("\0\0\0\x0cJXL \x0d\x0a\x87\x0b", 12) + ftyp_box + box("jxlc", grey)},
		{"no file type box", signature_box + box("jxlc", grey)},
		{"no codestream box", container(box("Exif", grey))},
		{"jxlc past the file", container(be32(1000) + "jxlc" + grey)},
		{"jxlp without its index", container(box("jxlp", "\0\0\0"))},
		{"jxlc holding no codestream", container(box("jxlc", "\xff\x0b" + grey.substr(2)))},
		{"jxlc holding too little", container(box("jxlc", grey.substr(0, 6)) + box("Exif", std::string(5000, 'e')))},
		{"a box of 4 bytes", container(be32(4) + box("jxlc", grey))},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		picture_values_t v;
		EXPECT_EQ(-1, decode_in_memory(kind_labelled("Jxl"), c.file, &v));
	}
}
