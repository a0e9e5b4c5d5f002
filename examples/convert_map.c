/* Converts an Open Doctrines map to GD5 and back, prints each Report and runs
 * the round-trip check: the library's main job, through the public header. */
#include <stdio.h>
#include <string.h>

#include <zelvarin.h>

static void print_report(const char *title, zv_report *report) {
    char *json = zv_report_to_json(report);
    printf("%s (worst severity %d):\n%s\n", title, zv_report_worst(report), json ? json : "(none)");
    zv_string_free(json);
    zv_report_free(report);
}

int main(int argc, char **argv) {
    zv_report *report = NULL;
    char back[4096];
    int failed, preserved;

    if (argc != 3) {
        fprintf(stderr, "usage: %s MAP.odmap GD5_DIRECTORY\n", argv[0]);
        return 2;
    }
    printf("zelvarin %s; %s is %s\n", zv_version_string(), argv[1], zv_format_name(zv_detect(argv[1])));

    failed = zv_convert(argv[1], argv[2], ZV_FORMAT_GD5, NULL, &report);
    print_report("to GD5", report);
    if (failed) {
        fprintf(stderr, "conversion failed: %s\n", zv_last_error());
        return 1;
    }

    snprintf(back, sizeof back, "%s.back.odmap", argv[2]);
    failed = zv_convert(argv[2], back, ZV_FORMAT_ODMAP, NULL, &report);
    print_report("back to Open Doctrines", report);
    if (failed) {
        fprintf(stderr, "conversion failed: %s\n", zv_last_error());
        return 1;
    }

    preserved = zv_roundtrip_check(argv[1], ZV_FORMAT_GD5, NULL, &report);
    print_report("round trip through GD5", report);
    if (preserved < 0) fprintf(stderr, "round trip failed: %s\n", zv_last_error());
    printf("round trip: %s\n", preserved == 1 ? "preserved" : preserved == 0 ? "differs" : "could not run");
    return preserved == 1 ? 0 : 1;
}
