/* Writes a small Open Doctrines map for the run command to convert: a 48 x 24
 * map with six land provinces of each of two nations on both sides of a sea
 * strait, dated, with relations and one event, which becomes an entry script
 * in the .odmap. The repository holds no map file; this program makes one
 * through the public header alone, as a caller with map data of its own would:
 *
 * 1. The map's model is an interchange document, read by zv_world_from_json.
 *    A World read from a document has the raster's size but no pixels, so
 *    nothing can be derived from the raster: the document gives every
 *    province its centre, neighbours and coast flag itself.
 * 2. zv_save writes that World as a GD5 map directory, whose pictures come
 *    out empty for want of pixels; the program paints the one the GD5 reader
 *    reads, id_map.png, itself: one colour per province, the id low byte
 *    first (red), then the next byte (green), then the next (blue).
 * 3. zv_load reads the directory back into a World that now has its pixels,
 *    the map's own sidecar putting back what GD5 has no place for (population,
 *    the non-aggression pacts), and zv_save writes that World as the .odmap,
 *    with every picture drawn from the raster. The GD5 directory stays beside
 *    it, named after it with ".draft" added. */
#include <stdio.h>
#include <stdlib.h>

#include <zelvarin.h>

#define WIDTH 48
#define HEIGHT 24

static const char *const sample_document =
    "{\"schema\": \"zelvarin/world/1\", \"name\": \"Sample Coast\",\n"
    " \"description\": \"A small map made by the zelvarin example\", \"author\": \"zelvarin\",\n"
    " \"date\": {\"year\": 1936, \"month\": 3, \"day\": 1},\n"
    " \"raster\": {\"width\": 48, \"height\": 24},\n"
    " \"provinces\": [\n"
    "  {\"id\": 1, \"name\": \"Ardel\", \"owner\": \"WES\", \"cores\": [\"WES\"], \"terrain\": \"plains\",\n"
    "   \"population\": 100000, \"center\": [3, 6], \"neighbors\": [2, 4, 12]},\n"
    "  {\"id\": 2, \"name\": \"Brisk\", \"owner\": \"WES\", \"cores\": [\"WES\"], \"terrain\": \"plains\",\n"
    "   \"population\": 200000, \"industry\": 1, \"center\": [9, 6], \"neighbors\": [1, 3, 5]},\n"
    "  {\"id\": 3, \"name\": \"Corwen\", \"owner\": \"WES\", \"cores\": [\"WES\"], \"terrain\": \"plains\",\n"
    "   \"population\": 300000, \"industry\": 2, \"is_coastal\": true, \"center\": [15, 6], \"neighbors\": [2, 6, 20]},\n"
    "  {\"id\": 10, \"name\": \"Dunmar\", \"owner\": \"EAS\", \"cores\": [\"EAS\"], \"terrain\": \"plains\",\n"
    "   \"population\": 400000, \"is_coastal\": true, \"center\": [33, 6], \"neighbors\": [11, 13, 20]},\n"
    "  {\"id\": 11, \"name\": \"Estry\", \"owner\": \"EAS\", \"cores\": [\"EAS\"], \"terrain\": \"plains\",\n"
    "   \"population\": 500000, \"industry\": 1, \"center\": [39, 6], \"neighbors\": [10, 12, 14]},\n"
    "  {\"id\": 12, \"name\": \"Fallow\", \"owner\": \"EAS\", \"cores\": [\"EAS\"], \"terrain\": \"plains\",\n"
    "   \"population\": 600000, \"industry\": 2, \"center\": [45, 6], \"neighbors\": [1, 11, 15]},\n"
    "  {\"id\": 4, \"name\": \"Lowland 4\", \"owner\": \"WES\", \"terrain\": \"forest\",\n"
    "   \"center\": [3, 18], \"neighbors\": [1, 5, 15]},\n"
    "  {\"id\": 5, \"name\": \"Lowland 5\", \"owner\": \"WES\", \"terrain\": \"forest\",\n"
    "   \"center\": [9, 18], \"neighbors\": [2, 4, 6]},\n"
    "  {\"id\": 6, \"name\": \"Lowland 6\", \"owner\": \"WES\", \"terrain\": \"forest\", \"is_coastal\": true,\n"
    "   \"center\": [15, 18], \"neighbors\": [3, 5, 20]},\n"
    "  {\"id\": 13, \"name\": \"Lowland 13\", \"owner\": \"EAS\", \"terrain\": \"forest\", \"is_coastal\": true,\n"
    "   \"center\": [33, 18], \"neighbors\": [10, 14, 20]},\n"
    "  {\"id\": 14, \"name\": \"Lowland 14\", \"owner\": \"EAS\", \"terrain\": \"forest\",\n"
    "   \"center\": [39, 18], \"neighbors\": [11, 13, 15]},\n"
    "  {\"id\": 15, \"name\": \"Lowland 15\", \"owner\": \"EAS\", \"terrain\": \"forest\",\n"
    "   \"center\": [45, 18], \"neighbors\": [4, 12, 14]},\n"
    "  {\"id\": 20, \"name\": \"Quiet Strait\", \"is_sea\": true, \"terrain\": \"ocean\",\n"
    "   \"center\": [24, 12], \"neighbors\": [3, 6, 10, 13]}],\n"
    " \"nations\": [\n"
    "  {\"key\": \"WES\", \"name\": \"Westmark\", \"adjective\": \"Westmarkish\", \"color\": \"#3366cc\",\n"
    "   \"treasury\": 1500, \"relations\": {\"EAS\": {\"non_aggression\": true}}},\n"
    "  {\"key\": \"EAS\", \"name\": \"Eastreach\", \"adjective\": \"Eastreacher\", \"color\": \"#cc6633\",\n"
    "   \"treasury\": 900, \"relations\": {\"WES\": {\"non_aggression\": true}}}],\n"
    " \"events\": [\n"
    "  {\"name\": \"Opening\", \"owner\": \"WES\", \"trigger\": \"both\", \"fire_once\": true,\n"
    "   \"conditions\": [{\"kind\": \"turn\", \"op\": \">=\", \"value\": \"1\"}],\n"
    "   \"actions\": [{\"kind\": \"message\", \"message\": \"The coast is quiet.\"}]}]}\n";

/* The province of a pixel, as the document above places them: three columns
 * of land in the west (1 to 3 above, 4 to 6 below), the strait (20), three
 * columns in the east (10 to 12 above, 13 to 15 below). The map wraps east to
 * west, so 1 and 12, and 4 and 15, are neighbours too. */
static unsigned province_at(int x, int y) {
    unsigned row = y < HEIGHT / 2 ? 0 : 1;
    if (x < 18) return 1 + (unsigned)(x / 6) + row * 3;
    if (x >= 30) return 10 + (unsigned)((x - 30) / 6) + row * 3;
    return 20;
}

/* A minimal PNG writer: 8-bit RGB, the image data in stored (uncompressed)
 * deflate blocks, so it needs no compression library. */
static unsigned long crc_table[256];

static void make_crc_table(void) {
    for (unsigned long n = 0; n < 256; ++n) {
        unsigned long c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320UL ^ (c >> 1) : c >> 1;
        crc_table[n] = c;
    }
}

static unsigned long crc_update(unsigned long crc, const unsigned char *bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) crc = crc_table[(crc ^ bytes[i]) & 0xff] ^ (crc >> 8);
    return crc;
}

static void put_u32(unsigned char *out, unsigned long value) {
    out[0] = (unsigned char)(value >> 24);
    out[1] = (unsigned char)(value >> 16);
    out[2] = (unsigned char)(value >> 8);
    out[3] = (unsigned char)value;
}

static int write_chunk(FILE *file, const char *type, const unsigned char *data, size_t length) {
    unsigned char word[4];
    unsigned long crc;
    put_u32(word, (unsigned long)length);
    if (fwrite(word, 1, 4, file) != 4 || fwrite(type, 1, 4, file) != 4) return 0;
    if (length > 0 && fwrite(data, 1, length, file) != length) return 0;
    crc = crc_update(0xffffffffUL, (const unsigned char *)type, 4);
    crc = crc_update(crc, data, length) ^ 0xffffffffUL;
    put_u32(word, crc);
    return fwrite(word, 1, 4, file) == 4;
}

static int write_rgb_png(const char *path, const unsigned char *rgb, int width, int height) {
    static const unsigned char signature[8] = {137, 'P', 'N', 'G', '\r', '\n', 26, '\n'};
    const size_t row = 1 + (size_t)width * 3; /* filter byte 0, then the pixels */
    const size_t raw_size = row * (size_t)height;
    const size_t blocks = raw_size / 65535 + 1;
    unsigned char header[13];
    unsigned char *zlib = malloc(2 + raw_size + blocks * 5 + 4);
    unsigned long a = 1, b = 0;
    size_t at = 0, done = 0;
    FILE *file;
    int ok;

    if (zlib == NULL) return 0;
    zlib[at++] = 0x78; /* deflate, 32 KiB window */
    zlib[at++] = 0x01;
    while (done < raw_size || at == 2) {
        size_t length = raw_size - done < 65535 ? raw_size - done : 65535;
        zlib[at++] = done + length == raw_size ? 1 : 0; /* last block? stored */
        zlib[at++] = (unsigned char)length;
        zlib[at++] = (unsigned char)(length >> 8);
        zlib[at++] = (unsigned char)~length;
        zlib[at++] = (unsigned char)(~length >> 8);
        for (size_t i = 0; i < length; ++i, ++done) {
            size_t y = done / row, x = done % row;
            unsigned char byte = x == 0 ? 0 : rgb[y * (size_t)width * 3 + x - 1];
            zlib[at++] = byte;
            a = (a + byte) % 65521;
            b = (b + a) % 65521;
        }
    }
    put_u32(zlib + at, (b << 16) | a);
    at += 4;

    put_u32(header, (unsigned long)width);
    put_u32(header + 4, (unsigned long)height);
    header[8] = 8;  /* bits per channel */
    header[9] = 2;  /* RGB */
    header[10] = 0; /* deflate */
    header[11] = 0; /* adaptive filtering */
    header[12] = 0; /* not interlaced */

    file = fopen(path, "wb");
    ok = file != NULL && fwrite(signature, 1, 8, file) == 8 && write_chunk(file, "IHDR", header, 13) &&
         write_chunk(file, "IDAT", zlib, at) && write_chunk(file, "IEND", NULL, 0);
    if (file != NULL && fclose(file) != 0) ok = 0;
    free(zlib);
    return ok;
}

static int report_failure(const char *what, zv_report *report) {
    char *json = zv_report_to_json(report);
    fprintf(stderr, "%s failed: %s\n%s\n", what, zv_last_error(), json ? json : "");
    zv_string_free(json);
    zv_report_free(report);
    return 1;
}

int main(int argc, char **argv) {
    static unsigned char rgb[WIDTH * HEIGHT * 3];
    zv_report *report = NULL;
    zv_world *world;
    char draft[4096], id_map[4096], terrain[4096];

    if (argc != 2) {
        fprintf(stderr, "usage: %s OUTPUT.odmap\n", argv[0]);
        return 2;
    }
    if (snprintf(draft, sizeof draft, "%s.draft", argv[1]) >= (int)sizeof draft ||
        snprintf(id_map, sizeof id_map, "%s/id_map.png", draft) >= (int)sizeof id_map ||
        snprintf(terrain, sizeof terrain, "%s/terrain.png", draft) >= (int)sizeof terrain) {
        fprintf(stderr, "%s: path too long\n", argv[1]);
        return 2;
    }

    world = zv_world_from_json(sample_document, &report);
    if (world == NULL) return report_failure("reading the sample's model", report);
    zv_report_free(report);
    if (zv_save(world, draft, ZV_FORMAT_GD5, NULL, &report) != 0) {
        zv_world_free(world);
        return report_failure("writing the draft GD5 map", report);
    }
    zv_report_free(report);
    zv_world_free(world);

    make_crc_table();
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            unsigned id = province_at(x, y);
            unsigned char *pixel = rgb + ((size_t)y * WIDTH + (size_t)x) * 3;
            pixel[0] = (unsigned char)id;
            pixel[1] = (unsigned char)(id >> 8);
            pixel[2] = (unsigned char)(id >> 16);
        }
    }
    if (!write_rgb_png(id_map, rgb, WIDTH, HEIGHT)) {
        fprintf(stderr, "could not write %s\n", id_map);
        return 1;
    }
    /* The GD5 reader keeps terrain.png as it finds it, and this one is empty:
     * without it the next GD5 write draws the picture from the raster. */
    remove(terrain);

    world = zv_load(draft, ZV_FORMAT_GD5, NULL, &report);
    if (world == NULL) return report_failure("reading the draft GD5 map", report);
    zv_report_free(report);
    if (zv_save(world, argv[1], ZV_FORMAT_ODMAP, NULL, &report) != 0) {
        zv_world_free(world);
        return report_failure("writing the sample map", report);
    }
    zv_report_free(report);
    zv_world_free(world);
    printf("wrote %s (by way of the GD5 map %s)\n", argv[1], draft);
    return 0;
}
