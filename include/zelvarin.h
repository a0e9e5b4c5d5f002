/*
 * zelvarin: translates Open Doctrines .odmap archives and GD5 map directories
 * into each other through one in-memory World.
 *
 * Conventions shared by every function below:
 * - Handles (zv_world, zv_report) are opaque. A handle handed to the caller
 *   belongs to the caller until it is released with its free function.
 * - Every function accepts NULL handles: accessors then answer 0, -1 or "",
 *   free functions do nothing.
 * - The reporting calls (zv_convert, zv_load, zv_save, zv_world_from_json,
 *   zv_roundtrip_check) create a fresh Report. When their last argument is not
 *   NULL it receives that Report at once, before any other argument is looked
 *   at, even when the call then fails; the caller frees it with
 *   zv_report_free. When the last argument is NULL the Report is released
 *   before the call returns.
 * - A failed call leaves the reason in the calling thread's last-error text
 *   (zv_last_error); a successful call leaves that text as it was.
 * - No C++ exception ever leaves a function of this header.
 * - Texts returned as `char *` are allocated with malloc and are released
 *   with zv_string_free; texts returned as `const char *` belong to their
 *   object (or are static) and must not be freed.
 */
#ifndef ZELVARIN_H
#define ZELVARIN_H

#if defined(ZELVARIN_BUILDING)
#define ZV_API __attribute__((visibility("default")))
#else
#define ZV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One map in memory. */
typedef struct zv_world zv_world;
/* The diagnostics of one call, in the order they were added. */
typedef struct zv_report zv_report;

/* Map formats, as the `format` arguments and zv_world_origin use them. */
enum MapFormat {
    ZV_FORMAT_UNKNOWN = 0, /* "unknown"; as an input format: detect */
    ZV_FORMAT_ODMAP = 1,   /* "odmap": the Open Doctrines .odmap archive */
    ZV_FORMAT_GD5 = 2      /* "gd5": the GD5 map directory */
};

/* Diagnostic severities. */
enum {
    ZV_SEVERITY_INFO = 0,
    ZV_SEVERITY_WARNING = 1,
    ZV_SEVERITY_ERROR = 2
};

/* Per-call switches; any non-zero value means on. A NULL pointer where a
 * call takes options means the defaults (zv_options_defaults). */
typedef struct ConvertOptions {
    int sidecar;           /* default 1: read, keep and write the sidecar */
    int derive_geometry;   /* default 1: GD5 writer derives neighbours and centres */
    int translate_scripts; /* default 1: bridge entry scripts and events */
    int strict;            /* default 0: a write with warnings fails */
    int redraw_terrain;    /* default 0: GD5 writer redraws terrain.png */
    int synthesize_ocean;  /* default 1: GD5 writer divides water into seas */
} ConvertOptions;

/* ---- Version and names (static texts, never fail) ---- */

/* "0.4.1" */
ZV_API const char *zv_version_string(void);
ZV_API int zv_version_major(void);
ZV_API int zv_version_minor(void);
ZV_API int zv_version_patch(void);
/* The interface version (2); it is the number in libzelvarin.so.2. */
ZV_API int zv_abi_version(void);
/* "odmap" for 1, "gd5" for 2, "unknown" for anything else. Static text. */
ZV_API const char *zv_format_name(int format);
/* Fills the six switches with 1, 1, 1, 0, 0, 1. NULL is ignored. */
ZV_API void zv_options_defaults(ConvertOptions *options);

/* ---- Reports ---- */

/* Number of diagnostics; 0 for NULL. */
ZV_API int zv_report_count(const zv_report *report);
/* Severity of diagnostic `index` (0-based); -1 for NULL or a bad index. */
ZV_API int zv_report_severity(const zv_report *report, int index);
/* Code of diagnostic `index`, owned by the Report; "" for NULL or a bad index. */
ZV_API const char *zv_report_code(const zv_report *report, int index);
/* Message of diagnostic `index`, owned by the Report; "" for NULL or a bad index. */
ZV_API const char *zv_report_message(const zv_report *report, int index);
/* The highest severity added (0 when none or only infos); 0 for NULL. */
ZV_API int zv_report_worst(const zv_report *report);
/* Releases the Report and its texts. NULL is ignored. */
ZV_API void zv_report_free(zv_report *report);
/* The Report as a JSON array of {"severity","code","message"} objects, to be
 * released with zv_string_free; "[]" for NULL; NULL when it cannot be built. */
ZV_API char *zv_report_to_json(const zv_report *report);
/* Releases a text returned by zv_report_to_json or zv_world_to_json. NULL is ignored. */
ZV_API void zv_string_free(char *text);
/* The calling thread's last-error text ("" before its first failure); valid
 * until the next failure on that thread. */
ZV_API const char *zv_last_error(void);

/* ---- Worlds ---- */

/* Number of provinces; 0 for NULL. */
ZV_API int zv_world_province_count(const zv_world *world);
/* Number of nations; 0 for NULL. */
ZV_API int zv_world_nation_count(const zv_world *world);
/* Number of scripted events plus number of entry scripts; 0 for NULL. */
ZV_API int zv_world_script_count(const zv_world *world);
/* The World's name, owned by the World; "" for NULL. */
ZV_API const char *zv_world_name(const zv_world *world);
/* The format the World was read from (enum MapFormat); 0 for NULL. */
ZV_API int zv_world_origin(const zv_world *world);
/* Releases a World from zv_load or zv_world_from_json. NULL is ignored. */
ZV_API void zv_world_free(zv_world *world);

/* The World's interchange document ("zelvarin/world/1") as JSON text, to be
 * released with zv_string_free; "{}" for NULL; NULL on failure. */
ZV_API char *zv_world_to_json(const zv_world *world);
/* A new World read from an interchange document, to be released with
 * zv_world_free; NULL on failure. `report` may be NULL (see above). */
ZV_API zv_world *zv_world_from_json(const char *text, zv_report **report);

/* ---- Maps ---- */

/* The format found at `path` (enum MapFormat); 0 for NULL or an unknown
 * path. Sets no last error. */
ZV_API int zv_detect(const char *path);
/* Reads the map at `input` (format detected) and writes it to `output` in
 * `format`. `options` may be NULL. Returns 0 on success, 1 on failure. */
ZV_API int zv_convert(const char *input, const char *output, int format,
                      const ConvertOptions *options, zv_report **report);
/* Reads the map at `path` into a new World (format 0: detect), to be
 * released with zv_world_free; NULL on failure. */
ZV_API zv_world *zv_load(const char *path, int format, const ConvertOptions *options,
                         zv_report **report);
/* Writes `world` to `path` in `format`; the World is not changed. Returns 0
 * on success, 1 on failure. */
ZV_API int zv_save(const zv_world *world, const char *path, int format,
                   const ConvertOptions *options, zv_report **report);
/* Converts the map at `path` to `via_format` and back through temporary
 * paths and compares. Returns 1 when it survives, 0 when it differs, -1 when
 * the check could not run. */
ZV_API int zv_roundtrip_check(const char *path, int via_format, const ConvertOptions *options,
                              zv_report **report);

#ifdef __cplusplus
}
#endif

#endif /* ZELVARIN_H */
