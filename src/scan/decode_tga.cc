// PENDING: the tga decoder.
#include "headers.h"

int
decode_tga(picture_bytes_t *, picture_values_t *)
{
	return -1;
}

