// SPDX-License-Identifier: MIT
// scene.cpp -- frame composition: sky dome, fogged terrain, blended water.
#include "render/scene.h"

#include "common/shared.h"
#include "math/vecmath.h"
#include "render/draw_node.h"
#include "render/occlusion.h"
#include "render/refine.h"
#include "render/scene_internal.h"
#include "render/visibility.h"
#include "terrain/lod.h"
#include "terrain/terrain.h"

#include "common/opengl.h"

// Draws a frame in immediate mode from node flags that are settled first: the terrain walk only
// reads them, so the pipeline must run before it. Sky, terrain and water follow in that order, the
// water last because it blends with the colours already in the frame. The passes share GL's
// current colour, texture binding and enable switches, so each sets the colour it needs and turns
// its own fog or blending off again.
constexpr int SKY_BANDS = 90 / SKY_STEP_DEG;
constexpr int SKY_SEGMENTS = 360 / SKY_STEP_DEG;

// pale toward the horizon: 0.5 at the zenith, 0.8 at phi = 90
static float sky_shade(float phi) { return (1.0f - cos_deg(phi)) * 0.3f + 0.5f; }

// coloured dome point at ring height y, ring radius r, azimuth theta
static void sky_vertex(float g, float y, float r, float theta)
{
    glColor3f(g, g, 1.0f);
    // Azimuth 0 points along -z and 90 along +x, relative to the centre draw_sky_dome translates
    // to.
    glVertex3f(r * sin_deg(theta), y, -r * cos_deg(theta));
}

void draw_sky_dome()
{
    glPushMatrix();
    glTranslatef(SKY_CENTER[0], SKY_CENTER[1], SKY_CENTER[2]);
    glDisable(GL_TEXTURE_2D);
    glColor3f(0.5f, 0.5f, 1.0f);
    for (int b = 0; b < SKY_BANDS; b++) {
        // Phi runs down from the zenith: band 1 spans 30 to 60 degrees, so its height falls from
        // about 260 to 150 while its ring radius grows from 150 to about 260.
        float phi0 = (float)(SKY_STEP_DEG * b), phi1 = phi0 + SKY_STEP_DEG;
        float g0 = sky_shade(phi0), g1 = sky_shade(phi1);
        float y0 = SKY_RADIUS * cos_deg(phi0), r0 = SKY_RADIUS * sin_deg(phi0);
        float y1 = SKY_RADIUS * cos_deg(phi1), r1 = SKY_RADIUS * sin_deg(phi1);
        for (int s = 0; s < SKY_SEGMENTS; s++) {
            float theta0 = (float)(SKY_STEP_DEG * s), theta1 = theta0 + SKY_STEP_DEG;
            if (b == 0) {
                // the cap: one triangle per segment from the apex
                glBegin(GL_TRIANGLES);
                glColor3f(g0, g0, 1.0f);
                glVertex3f(0.0f, SKY_RADIUS, 0.0f);
                sky_vertex(g1, y1, r1, theta0);
                sky_vertex(g1, y1, r1, theta1);
                glEnd();
            } else {
                glBegin(GL_QUADS);
                sky_vertex(g0, y0, r0, theta0);
                sky_vertex(g1, y1, r1, theta0);
                sky_vertex(g1, y1, r1, theta1);
                sky_vertex(g0, y0, r0, theta1);
                glEnd();
            }
        }
    }
    // The later passes bind textures but never enable texturing themselves.
    glEnable(GL_TEXTURE_2D);
    glPopMatrix();
}

void draw_water_pass()
{
    if (!water_shown)  // a place without a sea
        return;
    glBindTexture(GL_TEXTURE_2D, textures[TEX_WAVES]);
    glEnable(GL_BLEND);
    // water + (1 - water) * frame: brightens, never darkens
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
    glColor3f(1.0f, 1.0f, 1.0f);
    // one quad over the whole terrain, counter-clockwise from above
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, WATER_TEX_REPEAT);
    glVertex3f(0.0f, water_level, -256.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(0.0f, water_level, 0.0f);
    glTexCoord2f(WATER_TEX_REPEAT, 0.0f);
    glVertex3f(256.0f, water_level, 0.0f);
    glTexCoord2f(WATER_TEX_REPEAT, WATER_TEX_REPEAT);
    glVertex3f(256.0f, water_level, -256.0f);
    glEnd();
    glDisable(GL_BLEND);
}

void update_lod()
{
    update_view_offsets();
    mark_visible_nodes();
    refine_pyramid();
    cull_hidden_nodes();
}

void draw_visible_roots()
{
    // roots column by column: j outer, i inner
    int n = lod_nodes_per_side(LOD_ROOT_LEVEL);
    // draw_node doesn't test its own node's visibility, only that of children, so roots are
    // filtered here.
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++)
            if (lod_node(LOD_ROOT_LEVEL, i, j).flags & NODE_VISIBLE)
                draw_node(lod_node(LOD_ROOT_LEVEL, i, j));
}

void terrain_pass(void (*surface)())
{
    glEnable(GL_FOG);
    // Replaces the dome's last blue tint, since emit_grid_point sets no colour.
    glColor3f(1.0f, 1.0f, 1.0f);
    glBindTexture(GL_TEXTURE_2D, textures[TEX_TERRAIN]);
    surface();
    glDisable(GL_FOG);
}

void draw_terrain() { terrain_pass(draw_visible_roots); }

void render_scene()
{
    update_lod();
    draw_sky_dome();
    draw_terrain();
    draw_water_pass();
}
