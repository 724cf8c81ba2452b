// The IFF ILBM decoder on files built here chunk by chunk: BMHD after other
// chunks in the head and past it, CAMG's HAM, the walk's bounds, and the
// FORMs it must refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/decode_cases.h"

namespace {

std::string
be16(unsigned v)
{
	// Each cast keeps the low 8 bits, so 320 becomes 01 40, and a value above 0xFFFF loses its
	// upper bits.
	return {static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string
be32(uint32_t v)
{
	return be16(v >> 16) + be16(v & 0xFFFF);
}

// A chunk: its id, length and data, padded to an even length.
std::string
chunk(const std::string &id, const std::string &data)
{
	// The length counts neither the header nor the pad: 5 bytes of data store a length of 5 but
	// take 8 + 5 + 1 = 14 bytes.
	std::string c = id + be32(static_cast<uint32_t>(data.size())) + data;
	return data.size() % 2 == 0 ? c : c + '\0';
}

std::string
bmhd(unsigned width, unsigned height, unsigned planes)
{
	// Position, then planes, masking, compression, pad, transparent
	// colour, aspect and page size.
	std::string d = be16(width) + be16(height) + be16(0) + be16(0);
	d += static_cast<char>(planes);
	// The explicit count of 3 is needed because the literal starts with a zero byte and would
	// otherwise give an empty string. The data comes to 20 bytes, which the cut and shortened
	// files below rely on.
	d += std::string("\x00\x01\x00", 3) + be16(0) + "\x0a\x0b" + be16(width) + be16(height);
	return chunk("BMHD", d);
}

std::string
camg(uint32_t mode)
{
	return chunk("CAMG", be32(mode));
}

std::string
cmap(unsigned entries)
{
	return chunk("CMAP", std::string(3 * entries, '\x40'));
}

// Filler: len sets how far into the file the next chunk falls.
std::string
anno(size_t len)
{
	return chunk("ANNO", std::string(len, 'a'));
}

std::string
body()
{
	// The same 40 bytes serve for every picture size, even 65535x65535, since the expected values
	// come from the chunks before BODY.
	return chunk("BODY", std::string(40, '\x11'));
}

// A FORM of the chunks given; its size covers them all.
std::string
form(const std::string &type, const std::vector<std::string> &chunks)
{
	std::string inside = type;
	for (const std::string &c : chunks)
		inside += c;
	// The size counts the 4-byte type but not "FORM" or itself, so the file is 8 bytes longer than
	// it says and the first chunk starts at offset 12.
	return "FORM" + be32(static_cast<uint32_t>(inside.size())) + inside;
}

std::string
ilbm(const std::vector<std::string> &chunks)
{
	return form("ILBM", chunks);
}

}  // namespace

TEST(decode_ilbm, chunks_walked_to_body)
{
	std::string plain = ilbm({bmhd(320, 200, 5), cmap(32), camg(0x4000), body()});
	std::string wrong_form = plain;
	wrong_form[3] = 'X';
	std::string short_form = plain;
	// Type, BMHD's header and 10 of its 20 data bytes: the FORM ends inside BMHD though the file
	// goes on.
	short_form.replace(4, 4, be32(4 + 8 + 10));
	// 65 chunks 4100 bytes apart, each past the window the last one read.
	std::vector<std::string> far_apart(65, anno(4100));
	// The first ANNO starts in the head and the other 64 take a jump each, so reaching BMHD would
	// need a 65th.
	far_apart.push_back(bmhd(1, 1, 1));
	far_apart.push_back(body());
	std::string bad_length = ilbm({anno(10), bmhd(1, 1, 1), body()});
	// Offset 16 is the length of the first chunk, whose id stands at 12.
	bad_length.replace(16, 4, be32(1000));
	std::string cut_form = ilbm({bmhd(7, 9, 3), cmap(8), anno(100)});
	// Drops the whole ANNO, 8 + 100 bytes, while the FORM's size still counts it.
	cut_form.resize(cut_form.size() - 108);
	// A BMHD chunk whose header starts 4 bytes before the head's end.
	std::string astride = ilbm({anno(4072), bmhd(5, 6, 2), body()});
	std::string tail = ilbm({bmhd(7, 9, 3), cmap(8)}) + std::string(7, '\x01');
	// The size is rewritten to take in the 7 stray bytes; otherwise they would lie outside the
	// FORM and the walk would have no reason to meet them.
	tail.replace(4, 4, be32(static_cast<uint32_t>(tail.size() - 8)));
	// After the file come the result, width, height, colours and jumps. Colours are 2 to the
	// number of planes, so 5 planes give 32. The 30-byte cut leaves 12 + 8 + 10 bytes, half of
	// BMHD's data.
	const decode_case cases[] = {
		{"BMHD, CMAP, CAMG, BODY", plain, 1, 320, 200, 32, 0},
		{"BMHD after other chunks", ilbm({anno(30), chunk("AUTH", "me"), bmhd(640, 400, 4), cmap(16), body()}), 1,
		 640, 400, 16, 0},
		{"odd chunk padded", ilbm({anno(5), bmhd(2, 3, 1), body()}), 1, 2, 3, 2, 0},
		{"BMHD past the head, one jump", ilbm({anno(10000), bmhd(800, 600, 8), camg(0), cmap(256), body()}), 1,
		 800, 600, 256, 1},
		{"each chunk past the window read, a jump each",
		 ilbm({anno(10000), bmhd(320, 256, 6), anno(10000), camg(0x800), anno(10000), body()}), 1, 320, 256,
		 uint64_t{1} << 12, 3},
		{"more jumps than a picture takes", ilbm(far_apart), -1, 0, 0, 0, 64},
		{"no BMHD before BODY", ilbm({cmap(2), body(), bmhd(1, 1, 1)}), -1, 0, 0, 0, 0},
		{"no BMHD at all", ilbm({anno(4), cmap(2)}), -1, 0, 0, 0, 0},
		{"no BODY after BMHD", ilbm({bmhd(7, 9, 3), cmap(8)}), 1, 7, 9, 8, 0},
		{"FORM cut after a whole chunk", cut_form, 1, 7, 9, 8, 0},
		{"FORM ending in fewer bytes than a chunk header", tail, 1, 7, 9, 8, 0},
		{"chunk header astride the head's end", astride, 1, 5, 6, 4, 1},
		{"BMHD cut short", ilbm({chunk("BMHD", std::string(18, '\x01')), body()}), -1, 0, 0, 0, 0},
		{"file ends inside BMHD", plain.substr(0, 30), -1, 0, 0, 0, 0},
		{"a length past the file", bad_length, -1, 0, 0, 0, 0},
		{"BMHD past the FORM's end", short_form, -1, 0, 0, 0, 0},
		{"chunky PBM", form("PBM ", {bmhd(320, 200, 8), cmap(256), body()}), 1, 320, 200, 256, 0},
		{"24 planes", ilbm({bmhd(1, 1, 24), body()}), 1, 1, 1, uint64_t{1} << 24, 0},
		{"widest and tallest", ilbm({bmhd(65535, 65535, 1), body()}), 1, 65535, 65535, 2, 0},
		{"a FORM of sound", form("8SVX", {bmhd(1, 1, 1), body()}), -1, 0, 0, 0, 0},
		{"not a FORM", wrong_form, -1, 0, 0, 0, 0},
		{"FORM header alone", plain.substr(0, 12), -1, 0, 0, 0, 0},
		{"cut inside the FORM header", plain.substr(0, 11), -1, 0, 0, 0, 0},
		{"empty", "", -1, 0, 0, 0, 0},
	};
	expect_decoded("Ilbm", cases, std::size(cases), false);
}

// HAM spends two planes on control and the rest on one colour component, so 6 planes give 3 * 4 =
// 12 bits and 8 give 3 * 6 = 18. With 5 planes the mode bit changes nothing and the count stays
// 2^5 = 32.
TEST(decode_ilbm, ham_by_its_planes)
{
	const decode_case cases[] = {
		{"HAM of 6 planes", ilbm({bmhd(320, 200, 6), cmap(16), camg(0x800), body()}), 1, 320, 200,
		 uint64_t{1} << 12, 0},
		{"HAM of 8 planes", ilbm({bmhd(640, 512, 8), cmap(64), camg(0x8804), body()}), 1, 640, 512,
		 uint64_t{1} << 18, 0},
		{"CAMG before BMHD", ilbm({camg(0x800), bmhd(320, 200, 6), body()}), 1, 320, 200, uint64_t{1} << 12, 0},
		{"extra half-brite is its planes", ilbm({bmhd(320, 200, 6), camg(0x80), body()}), 1, 320, 200, 64, 0},
		{"HAM of 5 planes is its planes", ilbm({bmhd(320, 200, 5), camg(0x800), body()}), 1, 320, 200, 32, 0},
		{"CAMG after BODY is not read", ilbm({bmhd(320, 200, 6), body(), camg(0x800)}), 1, 320, 200, 64, 0},
		{"CAMG cut short", ilbm({bmhd(320, 200, 6), chunk("CAMG", "\x08"), body()}), -1, 0, 0, 0, 0},
	};
	expect_decoded("Ilbm", cases, std::size(cases), false);
}
