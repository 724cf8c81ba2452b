// Any bytes of any length as a file of every kind: decoding reads only what
// the file holds, within its jumps, the classic kinds' signature tests only
// their header, and the derived values stay within what the formats allow.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "file_node.h"
#include "fuzz_check.h"
#include "record_text.h"
#include "scan.h"
#include "scan/decode_in_memory.h"
#include "scan/headers.h"

static bool is_colour_count(uint64_t c);
static void check_resolution_fits(const picture_values_t &v);
static std::vector<unsigned char> header_of(const uint8_t *data, size_t size, size_t header_size);

// 2 to some exponent from 0 to 63, or 0 once that overflows.
static bool
is_colour_count(uint64_t c)
{
	return (c & (c - 1)) == 0;
}

// The resolution text of any header fits the record's field whole.
static void
check_resolution_fits(const picture_values_t &v)
{
	probe_result_t r;
	r.Hres = v.width;
	r.Vres = v.height;
	r.Clrs = v.colours;
	char text[record_text_size];
	record_resolution(r, text);
	int n = snprintf(nullptr, 0, "%" PRIu32 "x%" PRIu32 "x%" PRIu64, v.width, v.height, v.colours);
	fuzz_check(n > 0 && static_cast<size_t>(n) < sizeof text && strlen(text) == static_cast<size_t>(n));
}

// The header as the probe hands it over: exactly header_size bytes, in a
// buffer of just that size, zero past what the file held.
static std::vector<unsigned char>
header_of(const uint8_t *data, size_t size, size_t header_size)
{
	std::vector<unsigned char> bytes(header_size, 0);
	memcpy(bytes.data(), data, size < header_size ? size : header_size);
	return bytes;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::vector<unsigned char> gif = header_of(data, size, gif_header_size);
	picture_values_t g = gif_values(read_gif_header(gif.data()));
	fuzz_check(g.width <= 65535 && g.height <= 65535);
	fuzz_check(g.colours >= 2 && g.colours <= 256 && is_colour_count(g.colours));
	check_resolution_fits(g);
	bool gif_sig = size >= gif_header_size && memcmp(data, "GIF", 3) == 0;
	fuzz_check(check_gif(data, size) == (gif_sig ? 1 : -1));

	std::vector<unsigned char> pcx = header_of(data, size, pcx_header_size);
	pcx_header_t ph = read_pcx_header(pcx.data());
	picture_values_t p = pcx_values(ph);
	fuzz_check(p.width >= 1 && p.width <= 65536 && p.height >= 1 && p.height <= 65536);
	fuzz_check(is_colour_count(p.colours));
	fuzz_check(p.colours == expo(2, ph.bpp * ph.nplanes));
	check_resolution_fits(p);
	bool pcx_sig = size >= pcx_header_size && data[0] == 10;
	fuzz_check(check_pcx(data, size) == (pcx_sig ? 1 : -1));

	std::vector<unsigned char> puz = header_of(data, size, puz_header_size);
	puz_header_t zh = read_puz_header(puz.data());
	picture_values_t z = puz_values(zh);
	fuzz_check(z.width <= 65535 && z.height <= 65535);
	fuzz_check(is_colour_count(z.colours));
	fuzz_check(z.colours == expo(2, zh.bpp * zh.nplanes));
	check_resolution_fits(z);
	bool puz_sig = size >= puz_header_size && memcmp(data, "PUZ", 3) == 0;
	fuzz_check(check_puz(data, size) == (puz_sig ? 1 : -1));

	// Every kind's decoder, on the file as the probe hands it over: a valid
	// picture has a colour count of a power of two (or 0, past 64 bits), and
	// no decoder goes past its jumps. The memory decoder reads whole only
	// what the file holds; the sanitizer sees any read beyond.
	for (int k = 0; k < kind_count; k++) {
		picture_values_t v;
		int jumps = 0;
		int result = decode_in_memory(k, data, size, &v, &jumps);
		fuzz_check(result == 1 || result == -1);
		fuzz_check(jumps <= picture_jumps_most);
		if (result == 1) {
			fuzz_check(is_colour_count(v.colours));
			check_resolution_fits(v);
		}
	}

	// The colour exponent of any header, and far beyond: 1 up to 0, the
	// exact power up to 63, and 0 from 64 on.
	if (size >= 4) {
		int32_t e;
		memcpy(&e, data, sizeof e);
		uint64_t want = e <= 0 ? 1 : e < 64 ? uint64_t{1} << e : 0;
		fuzz_check(expo(2, e) == want);
	}
	return 0;
}
