/* A C program built against the public header alone. */
#include <stdio.h>
#include <string.h>

#include <zelvarin.h>

/* Counts failed checks across main. Any failure makes the exit status 1. */
static int failures = 0;

/* Writes the failed condition with its file and line to stderr and keeps going, so one run lists
   every failure. The do/while(0) makes the macro act as a single statement after an if. */
#define CHECK(cond)                                               \
    do {                                                          \
        if (!(cond)) {                                            \
            fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                           \
        }                                                         \
    } while (0)

int main(void) {
    /* All six fields start at 7, so the three fields checked after zv_options_defaults must have
       been written by it. */
    ConvertOptions options = {7, 7, 7, 7, 7, 7};
    zv_report *report = NULL;
    char *json;

    CHECK(strcmp(zv_version_string(), "0.4.1") == 0);
    CHECK(zv_abi_version() == 2);
    CHECK(strcmp(zv_format_name(ZV_FORMAT_GD5), "gd5") == 0);
    zv_options_defaults(&options);
    CHECK(options.sidecar == 1 && options.strict == 0 && options.synthesize_ocean == 1);

    /* A null input makes zv_convert return 1, but an empty report is still handed back and must be
       freed below. */
    CHECK(zv_convert(NULL, "out", ZV_FORMAT_GD5, NULL, &report) == 1);
    CHECK(report != NULL);
    CHECK(zv_report_count(report) == 0);
    CHECK(strcmp(zv_last_error(), "zv_convert needs an input and an output path") == 0);
    json = zv_report_to_json(report);
    CHECK(json != NULL && strcmp(json, "[]") == 0);
    zv_string_free(json);
    zv_report_free(report);

    /* zv_world_name(NULL) gives an empty string rather than NULL, so reading its first character
       is defined. */
    CHECK(zv_world_name(NULL)[0] == '\0');
    zv_world_free(NULL);
    if (failures == 0) printf("c consumer: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
