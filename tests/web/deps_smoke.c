/* Checks the web dependency prefix: text shaped by HarfBuzz, drawn through cairo-ft on an image
 * surface, written as PNG to the in-memory file system and read back; MD5 from libmd; SDL2 linked.
 * Run by `scripts/web-deps --check`. */
#include <cairo-ft.h>
#include <cairo.h>
#include <hb-ft.h>
#include <hb.h>
#include <md5.h>
#include <SDL.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <zlib.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <ft2build.h>
#include FT_FREETYPE_H

/* Runs a series of checks over the linked libraries and turns the result into an exit status.
   Version checks come first, then SDL drawing in memory, MD5 digests and the trip from text to
   PNG; an Emscripten build running in a page adds a WebGL check. Each check reports through CHECK,
   which adds to this shared counter and carries on, so one run can show several failures. main
   reads the counter last, for the page title and the return value. */
static int failures = 0;

/* Evaluates the condition once, and the message arguments just on failure. It does not leave the
   calling function, so a caller that cannot go on must return by itself. The do/while wrapper
   makes it a single statement, usable under an unbraced if or for. */
#define CHECK(cond, ...)                       \
  do {                                         \
    if (!(cond)) {                             \
      fprintf(stderr, "FAIL %s: ", #cond);     \
      fprintf(stderr, __VA_ARGS__);            \
      fprintf(stderr, "\n");                   \
      failures++;                              \
    }                                          \
  } while (0)

/* Keeps the video and renderer entry points in the link so a missing back end shows here. */
void *volatile sdl_entry_points[] = {(void *)SDL_CreateWindow, (void *)SDL_CreateRenderer,
                                     (void *)SDL_PollEvent, (void *)SDL_UpdateTexture};

static void check_text_to_png(void) {
  const int width = 240, height = 64;
  FT_Library ft;
  FT_Face face;
  CHECK(FT_Init_FreeType(&ft) == 0, "FreeType init");
  if (FT_New_Face(ft, "/font.ttf", 0, &face) != 0) {
    CHECK(0, "cannot open /font.ttf");
    return;
  }
  /* Sizes are in 26.6 fixed point, so 32 * 64 is 32 points, and at 72 dpi a point is one pixel.
     This has to match the cairo font size set below, or the glyph advances would not fit the drawn
     glyphs. */
  FT_Set_Char_Size(face, 0, 32 * 64, 72, 72);

  hb_font_t *font = hb_ft_font_create_referenced(face);
  hb_buffer_t *buf = hb_buffer_create();
  const char *text = "Office 1/2";
  hb_buffer_add_utf8(buf, text, -1, 0, -1);
  /* Shaping needs a script, direction and language; they are derived here from the text just
     added. */
  hb_buffer_guess_segment_properties(buf);
  hb_shape(font, buf, NULL, 0);
  unsigned count = 0;
  hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buf, &count);
  hb_glyph_position_t *pos = hb_buffer_get_glyph_positions(buf, &count);
  /* Lato ligates "ffi": fewer glyphs than characters proves OpenType shaping ran. */
  CHECK(count > 0 && count < strlen(text), "shaped %u glyphs from %zu characters", count,
        strlen(text));

  cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t *cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_font_face_t *cface = cairo_ft_font_face_create_for_ft_face(face, 0);
  cairo_set_font_face(cr, cface);
  cairo_set_font_size(cr, 32);
  /* A failed glyph count check does not stop the function, so the loop and the draw call both cap
     the count at this array's size. */
  cairo_glyph_t glyphs[64];
  double x = 8, y = 44;
  for (unsigned i = 0; i < count && i < 64; i++) {
    /* After shaping, codepoint holds a glyph index in the font, no longer a Unicode value, which
       is what cairo expects here. */
    glyphs[i].index = info[i].codepoint;
    glyphs[i].x = x + pos[i].x_offset / 64.0;
    /* HarfBuzz offsets grow upwards and cairo's y grows downwards, hence the minus. Dividing by 64
       turns 26.6 units into pixels: an advance of 1280 moves the pen 20 pixels. */
    glyphs[i].y = y - pos[i].y_offset / 64.0;
    x += pos[i].x_advance / 64.0;
  }
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_show_glyphs(cr, glyphs, count < 64 ? (int)count : 64);
  CHECK(cairo_status(cr) == CAIRO_STATUS_SUCCESS, "drawing: %s",
        cairo_status_to_string(cairo_status(cr)));
  /* Pending drawing must reach the pixel buffer before it is read directly. */
  cairo_surface_flush(surface);

  int dark = 0;
  unsigned char *data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  /* Text is black on white, so the colour channels of a pixel are equal and testing one byte is
     enough. Rows are stride bytes apart and pixels 4 bytes: with a stride of 960, row 1, column 2
     starts at byte 968. */
  for (int row = 0; row < height; row++)
    for (int col = 0; col < width; col++)
      if (data[row * stride + col * 4] < 128) dark++;
  CHECK(dark > 200, "only %d dark pixels after drawing text", dark);

  cairo_status_t written = cairo_surface_write_to_png(surface, "/out.png");
  CHECK(written == CAIRO_STATUS_SUCCESS, "write png: %s", cairo_status_to_string(written));
  struct stat st;
  CHECK(stat("/out.png", &st) == 0 && st.st_size > 100, "png file missing or tiny");
  cairo_surface_t *back = cairo_image_surface_create_from_png("/out.png");
  CHECK(cairo_surface_status(back) == CAIRO_STATUS_SUCCESS, "read png back");
  CHECK(cairo_image_surface_get_width(back) == width &&
            cairo_image_surface_get_height(back) == height,
        "png read back as %dx%d", cairo_image_surface_get_width(back),
        cairo_image_surface_get_height(back));
  printf("text: %u glyphs, %d dark pixels, png %ld bytes\n", count, dark, (long)st.st_size);

  cairo_surface_destroy(back);
  cairo_destroy(cr);
  cairo_font_face_destroy(cface);
  cairo_surface_destroy(surface);
  hb_buffer_destroy(buf);
  hb_font_destroy(font);
  FT_Done_Face(face);
  FT_Done_FreeType(ft);
}

static void check_md5(void) {
  static const struct {
    const char *input, *digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    /* Room for 32 hex digits and the terminating NUL that strcmp relies on. */
    char hex[MD5_DIGEST_STRING_LENGTH];
    MD5Data((const unsigned char *)cases[i].input, strlen(cases[i].input), hex);
    CHECK(strcmp(hex, cases[i].digest) == 0, "md5(\"%s\") = %s", cases[i].input, hex);
  }
}

static void check_versions(void) {
  for (size_t i = 0; i < sizeof sdl_entry_points / sizeof sdl_entry_points[0]; i++)
    CHECK(sdl_entry_points[i] != NULL, "SDL entry point %zu missing", i);
  SDL_version v;
  SDL_GetVersion(&v);
  CHECK(v.major == 2, "SDL %d.%d.%d", v.major, v.minor, v.patch);
  /* Compares the zlib linked at run time with the header compiled against, which catches a mixed
     prefix. */
  CHECK(strcmp(zlibVersion(), ZLIB_VERSION) == 0, "zlib %s vs header %s", zlibVersion(),
        ZLIB_VERSION);
  printf("cairo %s, harfbuzz %s, SDL %d.%d.%d, zlib %s\n", cairo_version_string(),
         hb_version_string(), v.major, v.minor, v.patch, zlibVersion());
}

/* The dummy video driver runs without a page, so SDL's event and software renderer paths run
 * here; the canvas back end is exercised by the browser tests. */
static void check_sdl_runtime(void) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    CHECK(0, "SDL_Init: %s", SDL_GetError());
    return;
  }
  /* The software renderer draws straight into this surface, so its pixels can be inspected without
     a window. The surface must outlive the renderer and is freed after it. */
  SDL_Surface *target = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer *renderer = target ? SDL_CreateSoftwareRenderer(target) : NULL;
  CHECK(renderer != NULL, "software renderer: %s", SDL_GetError());
  if (renderer) {
    SDL_SetRenderDrawColor(renderer, 0x20, 0x40, 0x80, 0xff);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    /* Pitch is in bytes and the index in 32-bit pixels: with a pitch of 64, 5 * 64 / 4 + 5 is 85,
       which is row 5, column 5. An opaque 0x20, 0x40, 0x80 reads as 0xff204080 in ARGB8888. */
    Uint32 pixel = ((Uint32 *)target->pixels)[5 * target->pitch / 4 + 5];
    CHECK(pixel == 0xff204080u, "rendered pixel 0x%08x", (unsigned)pixel);
    SDL_DestroyRenderer(renderer);
  }
  SDL_FreeSurface(target);
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
  }
  SDL_Quit();
}

#ifdef __EMSCRIPTEN__
/* In a page: SDL's canvas back end with the GLES2 renderer on WebGL. */
static void check_webgl(void) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    CHECK(0, "SDL_Init: %s", SDL_GetError());
    return;
  }
  SDL_Window *window = SDL_CreateWindow("smoke", 0, 0, 32, 32, 0);
  SDL_Renderer *renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : NULL;
  CHECK(renderer != NULL, "window and renderer: %s", SDL_GetError());
  if (renderer) {
    SDL_RendererInfo info;
    SDL_GetRendererInfo(renderer, &info);
    /* An accelerated renderer could come from another back end, so the name is checked too. */
    CHECK(strcmp(info.name, "opengles2") == 0, "renderer %s", info.name);
    SDL_SetRenderDrawColor(renderer, 0x20, 0x40, 0x80, 0xff);
    SDL_RenderClear(renderer);
    /* Starts at zero so that a read that writes nothing fails the comparison below. */
    Uint32 pixel = 0;
    SDL_Rect one = {4, 4, 1, 1};
    /* Reads before any present, since the back buffer's contents cannot be relied on afterwards.
       The last argument is the pitch: one pixel of 4 bytes. */
    SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
    CHECK(pixel == 0xff204080u, "WebGL pixel 0x%08x", (unsigned)pixel);
    printf("webgl: renderer %s\n", info.name);
    SDL_DestroyRenderer(renderer);
  }
  if (window) SDL_DestroyWindow(window);
  SDL_Quit();
}
#endif

int main(void) {
  check_versions();
  check_sdl_runtime();
  check_md5();
  check_text_to_png();
#ifdef __EMSCRIPTEN__
  /* typeof gives 'undefined' for a missing name instead of throwing, so this also works under a
     shell such as Node, where the WebGL check is skipped. */
  int in_page = EM_ASM_INT({ return typeof document != 'undefined'; });
  if (in_page) check_webgl();
  /* The page's title carries the verdict to a headless browser. */
  if (in_page) {
    char title[64];
    /* With no failures the chosen format has no %d and the extra argument is ignored; with 2 the
       title is "deps smoke: 2 failed". */
    snprintf(title, sizeof title, failures ? "deps smoke: %d failed" : "deps smoke: ok", failures);
    EM_ASM({ document.title = UTF8ToString($0); }, title);
  }
#endif
  if (failures) {
    fprintf(stderr, "%d check(s) failed\n", failures);
    return 1;
  }
  printf("deps smoke: ok\n");
  return 0;
}
