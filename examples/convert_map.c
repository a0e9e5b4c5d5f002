/* Converts a map into the other game's format and prints the Report, then
 * runs the round-trip check: the library's main job, through the public
 * header. The input's format is detected: an Open Doctrines .odmap becomes a
 * GD5 map directory, a GD5 map directory becomes an .odmap. Given a third
 * path, it also converts the written map back into the input's format there. */
#include <stdio.h>

#include <zelvarin.h>

static void print_report(const char *title, zv_report *report) {
    char *json = zv_report_to_json(report);
    printf("%s (worst severity %d):\n%s\n", title, zv_report_worst(report), json ? json : "(none)");
    fflush(stdout); /* before any failure on stderr, so that the two stay in order */
    zv_string_free(json);
    zv_report_free(report);
}

static int convert(const char *title, const char *input, const char *output, int format) {
    zv_report *report = NULL;
    int failed = zv_convert(input, output, format, NULL, &report);
    print_report(title, report);
    if (failed) fprintf(stderr, "%s: %s\n", title, zv_last_error());
    return failed;
}

int main(int argc, char **argv) {
    zv_report *report = NULL;
    char title[256];
    int source, target, preserved;

    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: %s MAP OUTPUT [BACK]\n"
                        "  MAP is an Open Doctrines .odmap or a GD5 map directory; OUTPUT receives it in the\n"
                        "  other format, and BACK (if given) receives OUTPUT converted back.\n", argv[0]);
        return 2;
    }
    source = zv_detect(argv[1]);
    printf("zelvarin %s; %s is %s\n", zv_version_string(), argv[1], zv_format_name(source));
    if (source == ZV_FORMAT_UNKNOWN) {
        fprintf(stderr, "%s is neither an Open Doctrines .odmap nor a GD5 map directory\n", argv[1]);
        return 1;
    }
    target = source == ZV_FORMAT_ODMAP ? ZV_FORMAT_GD5 : ZV_FORMAT_ODMAP;

    snprintf(title, sizeof title, "%s to %s", zv_format_name(source), zv_format_name(target));
    if (convert(title, argv[1], argv[2], target) != 0) return 1;
    if (argc == 4) {
        snprintf(title, sizeof title, "back to %s", zv_format_name(source));
        if (convert(title, argv[2], argv[3], source) != 0) return 1;
    }

    preserved = zv_roundtrip_check(argv[1], target, NULL, &report);
    snprintf(title, sizeof title, "round trip through %s", zv_format_name(target));
    print_report(title, report);
    if (preserved < 0) fprintf(stderr, "%s: %s\n", title, zv_last_error());
    printf("round trip: %s\n", preserved == 1 ? "preserved" : preserved == 0 ? "differs" : "could not run");
    return preserved == 1 ? 0 : 1;
}
