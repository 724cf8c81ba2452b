// PENDING: the ilbm decoder.
#include "headers.h"

int
decode_ilbm(picture_bytes_t *, picture_values_t *)
{
	return -1;
}

