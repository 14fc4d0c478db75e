// SPDX-License-Identifier: MIT
// texture.cpp -- the texture upload shared by the file textures and the baked terrain.
#include "terrain/texture.h"

#include "common/opengl.h"

void upload_texture(unsigned name, int wrap, int size, const unsigned char* texels)
{
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // the default unpack alignment of 4 fits both our row lengths (384, 768)
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
}
