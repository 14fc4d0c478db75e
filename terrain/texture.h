// SPDX-License-Identifier: MIT
// texture.h -- an RGB image into a GL texture, the one way terrain/ uploads.
#pragma once

// a size x size RGB image (rows of size * 3 bytes) as the only level of
// texture `name`: bound, `wrap` both ways, linear filters, no mipmaps
void upload_texture(unsigned name, int wrap, int size, const unsigned char* texels);
