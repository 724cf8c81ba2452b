// The HEIF and AVIF decoders on files of boxes made here: the primary
// item's size and bits, the walk to a meta box far in, and broken boxes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "scan/decode_in_memory.h"

namespace {

// The high byte goes first, as box fields are big-endian. Bits above the low 16 are dropped, so
// the caller must pass a value that fits.
std::string
be16(uint32_t v)
{
	return {static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string
be32(uint32_t v)
{
	return be16(v >> 16) + be16(v & 0xFFFF);
}

// The size field counts its own 8 header bytes, so an empty body gives a size of 8. The type must
// be four characters long: it is appended as it stands and the size relies on that length.
std::string
box(const char *type, const std::string &body)
{
	return be32(static_cast<uint32_t>(8 + body.size())) + type + body;
}

// A box whose size is in the 64-bit field after its type.
std::string
large_box(const char *type, const std::string &body)
{
	// The header is 16 bytes here: a 32-bit size of 1 that marks the long form, the type, then the
	// real size, which counts all 16.
	uint64_t size = 16 + body.size();
	return be32(1) + type + be32(static_cast<uint32_t>(size >> 32)) + be32(static_cast<uint32_t>(size)) + body;
}

std::string
full_box(const char *type, unsigned version, uint32_t flags, const std::string &body)
{
	// Version and flags share four bytes, so substr(1) drops the top byte of the flags to make
	// room for the version. box counts these four bytes as part of the body.
	return box(type, std::string(1, static_cast<char>(version)) + be32(flags).substr(1) + body);
}

// The zero word after the major brand is the minor version, which is not a brand. With two
// compatible brands the box takes 8 + 4 + 4 + 8 = 24 bytes, and the cases at the edge of the head
// depend on that length.
std::string
ftyp(const char *major, const std::vector<const char *> &compatible)
{
	std::string body = std::string(major) + be32(0);
	for (const char *b : compatible)
		body += b;
	return box("ftyp", body);
}

std::string
ispe(uint32_t w, uint32_t h)
{
	return full_box("ispe", 0, 0, be32(w) + be32(h));
}

// One byte counts the channels, then each has a byte for its depth. The tests expect 2 to the
// power of the sum of the depths as colours: {10, 10, 10} gives 1 << 30, and {8} gives 256.
std::string
pixi(const std::vector<int> &bits)
{
	std::string body(1, static_cast<char>(bits.size()));
	for (int b : bits)
		body += static_cast<char>(b);
	return full_box("pixi", 0, 0, body);
}

// The version alone sets the width of the id, so a small id can be written in 32 bits, as pitm(5,
// 1) does, while ipma keeps 16-bit ids.
std::string
pitm(uint32_t id, unsigned version = 0)
{
	return full_box("pitm", version, 0, version == 0 ? be16(id) : be32(id));
}

// Item ids (16 bits in version 0, else 32) with their property indices
// (7 bits, or 15 with flag 1; the high bit marks an essential one).
std::string
ipma(unsigned version, uint32_t flags, const std::vector<std::pair<uint32_t, std::vector<unsigned>>> &items)
{
	std::string body = be32(static_cast<uint32_t>(items.size()));
	for (const auto &item : items) {
		// An id above 65535 needs a version other than 0, or be16 would cut it: 70000 would turn
		// into 4464.
		body += version == 0 ? be16(item.first) : be32(item.first);
		body += static_cast<char>(item.second.size());
		for (unsigned index : item.second)
			body += flags & 1 ? be16(index) : std::string(1, static_cast<char>(index));
	}
	return full_box("ipma", version, flags, body);
}

std::string
meta(const std::string &children)
{
	// The hdlr holds a zero word, the handler type, 12 zero bytes and an empty name's terminator.
	// It precedes the children, so a decoder must step over it to reach pitm and iprp.
	std::string hdlr = full_box("hdlr", 0, 0, be32(0) + "pict" + std::string(12, '\0') + std::string(1, '\0'));
	return full_box("meta", 0, 0, hdlr + children);
}

// The indices in ipma count from 1 through the properties in the order given here, so adding a
// property in front shifts the meaning of each index after it.
std::string
iprp(const std::string &properties, const std::string &associations)
{
	return box("iprp", box("ipco", properties) + associations);
}

// The meta box of a camera's picture: item 1 primary, with its size and
// 8-bit channels, beside item 2, its thumbnail, whose properties come first.
std::string
camera_meta(uint32_t w, uint32_t h)
{
	// 0x83 is index 3 with the essential bit set, so item 1 owns the third and fourth properties:
	// ispe(w, h) and the pixi after it. Item 2 owns the first two and is also listed first. Taking
	// the first ispe, or the first entry of ipma, would give 320 by 240 instead of w by h.
	return meta(pitm(1) + iprp(ispe(320, 240) + pixi({8, 8, 8}) + ispe(w, h) + pixi({8, 8, 8}),
	                           ipma(0, 0, {{2, {1, 2}}, {1, {0x83, 4}}})));
}

// The filler is not zero, so a walk that strayed into the data would read a box size of
// 0x55555555, far more than these files hold.
std::string
mdat(size_t len)
{
	return box("mdat", std::string(len, '\x55'));
}

// One row for the first two tests. A result of 1 means the header was read; rows expecting -1
// leave size and colours at 0, and those are not compared.
struct heif_case {
	const char *name;
	const char *label;  // "Heif" or "Avif"
	std::string file;
	int result;
	uint32_t width, height;
	uint64_t colours;
	// Reads past the head that the decoder should need. This pins down the cost of the walk as
	// well as its answer.
	int jumps;
};

// A file whose meta box lies past the first boxes of the top level.
std::string
meta_after(const std::string &boxes)
{
	return ftyp("heic", {"mif1", "heic"}) + boxes + camera_meta(4032, 3024);
}

// Each box spans 5008 bytes, more than the head, so every header in the run has to be reached by
// its own jump.
std::string
many_free_boxes(int count)
{
	std::string s;
	for (int i = 0; i < count; i++)
		s += box("free", std::string(5000, '\0'));
	return s;
}

}  // namespace

// These files are small enough to lie in the head, so each row expects 0 jumps. They vary which
// item owns which property, the widths of ids and indices, the order of the boxes, and the brands.
TEST(decode_heif, the_primary_items_size_and_bits)
{
	const std::string heic = ftyp("heic", {"mif1", "heic"});
	const std::string avif = ftyp("avif", {"mif1", "miaf"});
	const heif_case cases[] = {
		{"camera picture, thumbnail's ispe first", "Heif", heic + camera_meta(4032, 3024) + mdat(100), 1, 4032,
		 3024, uint64_t{1} << 24, 0},
		{"avif, thumbnail's ispe first", "Avif", avif + camera_meta(1920, 1080) + mdat(100), 1, 1920, 1080,
		 uint64_t{1} << 24, 0},
		{"no pixi gives 24 bits", "Heif",
		 heic + meta(pitm(1) + iprp(ispe(64, 48), ipma(0, 0, {{1, {1}}}))), 1, 64, 48, uint64_t{1} << 24, 0},
		{"the primary's pixi, not the thumbnail's", "Avif",
		 avif + meta(pitm(1) + iprp(pixi({8}) + ispe(16, 16) + ispe(4000, 3000) + pixi({10, 10, 10}),
		                            ipma(0, 0, {{2, {1, 2}}, {1, {3, 4}}}))),
		 1, 4000, 3000, uint64_t{1} << 30, 0},
		{"grey pixi", "Avif", avif + meta(pitm(1) + iprp(ispe(10, 20) + pixi({8}), ipma(0, 0, {{1, {1, 2}}}))), 1,
		 10, 20, 256, 0},
		{"12-bit channels", "Avif",
		 avif + meta(pitm(1) + iprp(ispe(10, 20) + pixi({12, 12, 12}), ipma(0, 0, {{1, {1, 2}}}))), 1, 10, 20,
		 uint64_t{1} << 36, 0},
		{"32-bit ids, 15-bit essential indices", "Heif",
		 heic + meta(pitm(70000, 1) +
		             iprp(ispe(1, 1) + ispe(300, 200), ipma(1, 1, {{70001, {0x8001}}, {70000, {0x8002}}}))),
		 1, 300, 200, uint64_t{1} << 24, 0},
		{"a pitm of version 1 with a 16-bit ipma", "Heif",
		 heic + meta(pitm(5, 1) + iprp(ispe(1, 1) + ispe(30, 20), ipma(0, 0, {{4, {1}}, {5, {2}}}))), 1, 30,
		 20, uint64_t{1} << 24, 0},
		{"ipma before ipco, pitm after iprp", "Heif",
		 heic + meta(box("iprp", ipma(0, 0, {{1, {2}}}) + box("ipco", ispe(1, 1) + ispe(7, 9))) + pitm(1)), 1, 7,
		 9, uint64_t{1} << 24, 0},
		{"the primary's properties in a second ipma", "Heif",
		 heic + meta(pitm(1) + box("iprp", box("ipco", ispe(1, 1) + ispe(7, 9)) + ipma(0, 0, {{2, {1}}}) +
		                                       ipma(0, 0, {{1, {2}}}))),
		 1, 7, 9, uint64_t{1} << 24, 0},
		{"brand among the compatible ones only", "Heif", ftyp("isom", {"mp41", "heix"}) + camera_meta(8, 6), 1,
		 8, 6, uint64_t{1} << 24, 0},
		{"msf1 sequence", "Heif", ftyp("msf1", {}) + camera_meta(8, 6), 1, 8, 6, uint64_t{1} << 24, 0},
		{"avis sequence", "Avif", ftyp("avis", {"msf1"}) + camera_meta(8, 6), 1, 8, 6, uint64_t{1} << 24, 0},
		{"heif that is also avif", "Heif", avif + camera_meta(8, 6), 1, 8, 6, uint64_t{1} << 24, 0},
		{"meta box with a 64-bit size", "Heif",
		 heic + large_box("meta", std::string(4, '\0') + pitm(1) + iprp(ispe(5, 6), ipma(0, 0, {{1, {1}}}))),
		 1, 5, 6, uint64_t{1} << 24, 0},
		{"meta box to the end of the file", "Heif",
		 heic + be32(0) + camera_meta(4032, 3024).substr(4), 1, 4032, 3024, uint64_t{1} << 24, 0},
	};
	for (const heif_case &c : cases) {
		SCOPED_TRACE(c.name);
		picture_values_t v;
		// A count is never negative, so -1 shows up a call that leaves jumps unset.
		int jumps = -1;
		// A wrong result ends the whole test here, before the fields of v are compared; the trace
		// names the row.
		ASSERT_EQ(c.result, decode_in_memory(kind_labelled(c.label), c.file, &v, &jumps));
		EXPECT_EQ(c.width, v.width);
		EXPECT_EQ(c.height, v.height);
		EXPECT_EQ(c.colours, v.colours);
		EXPECT_EQ(c.jumps, jumps);
	}
}

// Past the head, each box header on the way is one jump and the meta box
// one more; the boxes jumped over are never read.
TEST(decode_heif, meta_far_in_is_reached_by_jumps)
{
	// The 6000 bytes of free space push iprp beyond the head while the meta header stays inside
	// it, so the box has to be read again whole, at the cost of one jump.
	std::string meta_big = meta(pitm(1) + box("free", std::string(6000, '\0')) +
	                            iprp(ispe(1, 1) + ispe(50, 40), ipma(0, 0, {{1, {2}}})));
	// The 70000 bytes of filler take the box over 65536 bytes. Its contents are otherwise valid,
	// so its size is the only reason to refuse it.
	std::string huge_meta = meta(pitm(1) + box("free", std::string(70000, '\0')) +
	                             iprp(ispe(50, 40), ipma(0, 0, {{1, {1}}})));
	// The head is 4096 bytes. After a 24-byte ftyp, a free box of 8 + 4056 bytes ends at 4088,
	// which leaves room for just the 8 bytes of the next header. If that is meta, one jump reads
	// the box; if it is a box of 64-bit size, its 16-byte header crosses the edge and costs a
	// jump, then meta's header and meta itself make 3. In the long runs, 61 free headers and 2 for
	// meta make 63, while 64 free headers use up the limit before meta's header is reached.
	const heif_case cases[] = {
		{"after a large mdat", "Heif", meta_after(mdat(200000)), 1, 4032, 3024, uint64_t{1} << 24, 2},
		{"after free space and an mdat of 64-bit size", "Heif",
		 meta_after(box("free", std::string(5000, '\0')) + large_box("mdat", std::string(100000, '\x55'))), 1,
		 4032, 3024, uint64_t{1} << 24, 3},
		{"after boxes inside the head", "Heif", meta_after(box("free", "") + mdat(3000)), 1, 4032, 3024,
		 uint64_t{1} << 24, 0},
		{"meta's header the last 8 bytes of the head", "Heif", meta_after(box("free", std::string(4056, '\0'))), 1,
		 4032, 3024, uint64_t{1} << 24, 1},
		{"a 64-bit size across the head's end", "Heif",
		 meta_after(box("free", std::string(4056, '\0')) + large_box("mdat", std::string(10000, '\x55'))), 1, 4032,
		 3024, uint64_t{1} << 24, 3},
		{"avif after a large mdat", "Avif", ftyp("avif", {"mif1"}) + mdat(10000) + camera_meta(640, 480), 1,
		 640, 480, uint64_t{1} << 24, 2},
		{"starting in the head, ending past it", "Heif", ftyp("heic", {}) + meta_big, 1, 50, 40,
		 uint64_t{1} << 24, 1},
		{"61 boxes jumped to before meta", "Heif", meta_after(mdat(5000) + many_free_boxes(61)), 1, 4032, 3024,
		 uint64_t{1} << 24, 63},
		{"more than 64 jumps", "Heif", meta_after(mdat(5000) + many_free_boxes(64)), -1, 0, 0, 0, 64},
		{"meta box over 64 KiB", "Heif", ftyp("heic", {}) + huge_meta, -1, 0, 0, 0, 0},
		{"no meta box after the mdat", "Heif", ftyp("heic", {}) + mdat(10000), -1, 0, 0, 0, 0},
		{"an mdat to the end of the file", "Heif", meta_after(be32(0) + "mdat" + std::string(10000, '\0')), -1,
		 0, 0, 0, 0},
	};
	for (const heif_case &c : cases) {
		SCOPED_TRACE(c.name);
		picture_values_t v;
		int jumps = -1;
		ASSERT_EQ(c.result, decode_in_memory(kind_labelled(c.label), c.file, &v, &jumps));
		if (c.result == 1) {
			EXPECT_EQ(c.width, v.width);
			EXPECT_EQ(c.height, v.height);
			EXPECT_EQ(c.colours, v.colours);
		}
		// Refused files are counted too: an oversized meta, or a walk that ends at the end of the
		// file, must be turned down without any jump.
		EXPECT_EQ(c.jumps, jumps);
	}
}

// Each file differs from a readable one in a single respect where possible, so that a row fails
// for the reason in its name.
TEST(decode_heif, wrong_short_and_broken_files_are_invalid)
{
	const std::string heic = ftyp("heic", {"mif1"});
	const std::string good = camera_meta(8, 6);
	std::string past_parent = heic + good;
	// The primary's ispe claims more bytes than ipco holds (but fewer than
	// the file does).
	size_t ispe_at = past_parent.find("ispe", past_parent.find("ispe") + 4) - 4;
	// This is the low byte of the size field, which precedes the type. It goes from 20 to 100,
	// while only 36 bytes of ipco remain from there: this ispe and the last pixi.
	past_parent[ispe_at + 3] = 100;
	std::string short_box = heic + good;
	// The byte just before the type is the low byte of the size. 7 is less than the 8 bytes of the
	// header itself, so a walk that accepted it would step into the same header again.
	short_box[short_box.find("ipma") - 1] = 7;
	// The entry count follows the type, version and flags, so its low byte lies 4 + 4 + 3 = 11
	// bytes after the start of the type.
	std::string entries_past_ipma = heic + meta(pitm(1) + iprp(ispe(8, 6), ipma(0, 0, {{1, {1}}})));
	// Two entries said, one given.
	entries_past_ipma[entries_past_ipma.find("ipma") + 11] = 2;
	const struct {
		const char *name;
		const char *label;
		std::string file;
	} cases[] = {
		{"empty file", "Heif", ""},
		{"only a box header", "Heif", ftyp("heic", {}).substr(0, 8)},
		{"ftyp cut short", "Heif", heic.substr(0, 12)},
		{"first box not ftyp", "Heif", box("free", "") + heic + good},
		{"no brand of the kind", "Heif", ftyp("isom", {"mp41", "avif"}) + good},
		{"avif brand only, as heif", "Heif", ftyp("avif", {}) + good},
		{"heic brand, as avif", "Avif", heic + good},
		{"brand as the minor version", "Heif", box("ftyp", std::string("isom") + "heic" + "mp41") + good},
		{"no meta", "Heif", heic + mdat(100)},
		{"meta cut short", "Heif", heic + good.substr(0, good.size() - 3)},
		{"no pitm", "Heif", heic + meta(iprp(ispe(8, 6), ipma(0, 0, {{1, {1}}})))},
		{"no iprp", "Heif", heic + meta(pitm(1))},
		{"no ipco", "Heif", heic + meta(pitm(1) + box("iprp", ipma(0, 0, {{1, {1}}})))},
		{"only the thumbnail has an ispe", "Heif",
		 heic + meta(pitm(1) + iprp(ispe(8, 6) + pixi({8}), ipma(0, 0, {{2, {1}}, {1, {2}}})))},
		{"an index past ipco", "Heif", heic + meta(pitm(1) + iprp(ispe(8, 6), ipma(0, 0, {{1, {2}}})))},
		{"ispe cut short", "Heif",
		 heic + meta(pitm(1) + iprp(full_box("ispe", 0, 0, be32(8)), ipma(0, 0, {{1, {1}}})))},
		{"pixi with more channels than bytes", "Heif",
		 heic + meta(pitm(1) + iprp(ispe(8, 6) + full_box("pixi", 0, 0, std::string(1, '\3') + "\10\10"),
		                            ipma(0, 0, {{1, {1, 2}}})))},
		{"a box past its parent", "Heif", past_parent},
		{"a box smaller than its header", "Heif", short_box},
		{"a box of 4 bytes before meta", "Heif", heic + be32(4) + good},
		{"ipma entries past the box", "Heif", entries_past_ipma},
		{"mdat past the end of the file", "Heif", heic + be32(100000) + "mdat" + good},
		{"64-bit size past the end of the file", "Heif",
		 heic + be32(1) + "mdat" + be32(1) + be32(0) + good},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		picture_values_t v;
		// EXPECT lets the remaining rows run after a failure, and the count of jumps is left out
		// because only the refusal matters here.
		EXPECT_EQ(-1, decode_in_memory(kind_labelled(c.label), c.file, &v));
	}
}
