// PENDING: the heif decoder.
#include "headers.h"

int
decode_heif(picture_bytes_t *, picture_values_t *)
{
	return -1;
}

int
decode_avif(picture_bytes_t *, picture_values_t *)
{
	return -1;
}

