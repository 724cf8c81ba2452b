// PENDING: the pnm decoder.
#include "headers.h"

int
decode_pnm(picture_bytes_t *, picture_values_t *)
{
	return -1;
}

