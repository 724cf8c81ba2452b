// PENDING: the bmp decoder.
#include "headers.h"

int
decode_bmp(picture_bytes_t *, picture_values_t *)
{
	return -1;
}

