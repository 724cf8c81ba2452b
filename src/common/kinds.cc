// The table of picture kinds, and the lookups of a kind by label and by name.
#include <cstring>

#include "host/dir_read.h"
#include "kinds.h"
#include "run_state.h"

// A kind whose fields lie further into its files than its header size reads
// them by jumps (picture_read); the others are whole in that first read.
// A camera's JPEG has its frame header behind an EXIF segment, and maybe an
// XMP one, of at most 64 KiB each: the first 128 KiB (the kernel's own
// read-ahead window) hold it in nearly all.
constexpr size_t jpeg_cold_reach = 128 * 1024;

constexpr picture_kind_t picture_kinds[kind_count] = {
	{"GIF", "Gif", {"*.gif"}, gif_header_size, decode_gif},
	{"PCX", "Pcx", {"*.pcx"}, pcx_header_size, decode_pcx},
	{"PUZ", "Puz", {"*.puz"}, puz_header_size, decode_puz},
	{"PNG", "Png", {"*.png"}, 33, decode_png},
	{"JPEG", "Jpeg", {"*.jpg", "*.jpeg", "*.jpe", "*.jfif"}, 4096, decode_jpeg, jpeg_cold_reach},
	{"WebP", "Webp", {"*.webp"}, 30, decode_webp},
	{"HEIF", "Heif", {"*.heic", "*.heif", "*.hif"}, 4096, decode_heif},
	{"AVIF", "Avif", {"*.avif"}, 4096, decode_avif},
	{"TIFF", "Tiff", {"*.tif", "*.tiff"}, 4096, decode_tiff},
	{"BMP", "Bmp", {"*.bmp", "*.dib"}, 70, decode_bmp},
	{"ICO", "Ico", {"*.ico", "*.cur"}, 4096, decode_ico},
	{"PSD", "Psd", {"*.psd", "*.psb"}, 26, decode_psd},
	{"JPEG XL", "Jxl", {"*.jxl"}, 4096, decode_jxl},
	{"QOI", "Qoi", {"*.qoi"}, 14, decode_qoi},
	{"PNM", "Pnm", {"*.pbm", "*.pgm", "*.ppm", "*.pnm", "*.pam"}, 4096, decode_pnm},
	{"TGA", "Tga", {"*.tga"}, 18, decode_tga},
	{"ILBM", "Ilbm", {"*.lbm", "*.iff", "*.ilbm"}, 4096, decode_ilbm},
};

int
picture_kind_by_label(const char *label, size_t len)
{
	for (int k = 0; k < kind_count; k++)
		if (strlen(picture_kinds[k].label) == len && strncasecmp(picture_kinds[k].label, label, len) == 0)
			return k;
	return -1;
}

void
catalogued_patterns(std::vector<const char *> *patterns, std::vector<int> *kinds)
{
	patterns->clear();
	kinds->clear();
	for (int k = 0; k < kind_count; k++) {
		if (kind_left_out[k])
			continue;
		for (const char *p : picture_kinds[k].patterns) {
			if (p == nullptr)
				break;
			patterns->push_back(p);
			kinds->push_back(k);
		}
	}
}

int
picture_kind_of(const char *name)
{
	std::vector<const char *> patterns;
	std::vector<int> kinds;
	catalogued_patterns(&patterns, &kinds);
	int pattern = dir_pattern_of(name, patterns.data(), patterns.size());
	return pattern < 0 ? -1 : kinds[static_cast<size_t>(pattern)];
}

static constexpr bool
table_fits()
{
	for (const picture_kind_t &kind : picture_kinds)
		if (kind.name == nullptr || kind.patterns[0] == nullptr || kind.header_size > header_size_most)
			return false;
	return true;
}
// A row left out leaves a row of nulls at the end; a decoder named in a row
// is there, in the scan, or the program does not link.
static_assert(table_fits(), "every kind has a row and a pattern, and its header fits the probe's buffer");
