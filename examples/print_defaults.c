/* Prints the library's version and the default conversion switches. */
#include <stdio.h>

#include <zelvarin.h>

int main(void) {
    ConvertOptions options;
    /* Must run before the printf below reads the switches, since the struct is declared without an
       initialiser. */
    zv_options_defaults(&options);
    printf("zelvarin %s (interface %d)\n", zv_version_string(), zv_abi_version());
    /* The six switches in the same order as the bits that switchesFromByte in the fuzz support
       flips. */
    printf("sidecar=%d derive_geometry=%d translate_scripts=%d strict=%d redraw_terrain=%d synthesize_ocean=%d\n",
           options.sidecar, options.derive_geometry, options.translate_scripts, options.strict,
           options.redraw_terrain, options.synthesize_ocean);
    return 0;
}
