// PENDING: the psd decoder.
#include "headers.h"

int
decode_psd(picture_bytes_t *, picture_values_t *)
{
	return -1;
}

