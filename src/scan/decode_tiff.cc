// PENDING: the tiff decoder.
#include "headers.h"

int
decode_tiff(picture_bytes_t *, picture_values_t *)
{
	return -1;
}

