// PENDING: the png decoder.
#include "headers.h"

int
decode_png(picture_bytes_t *, picture_values_t *)
{
	return -1;
}

int
png_colour_bits(unsigned, unsigned)
{
	return -1;
}
