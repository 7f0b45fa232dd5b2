/* An integrator's first program, built against an installed OmbrixDll with nothing but
 *   cc consumer.c $(pkg-config --cflags --libs ombrix)
 * It lists the adhesion testers, downloads the one whose serial number it is given into the data
 * file it is given, and checks the file's first line. Exit status 0 when all went as expected.
 *   consumer <serial number> <data file> */
#include <OmbrixDll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: consumer <serial number> <data file>\n");
        return 2;
    }
    const int32_t wanted = (int32_t)atol(argv[1]);
    printf("OmbrixDll.h %d.%d.%d\n", OMBRIX_VERSION_MAJOR, OMBRIX_VERSION_MINOR,
           OMBRIX_VERSION_PATCH);

    int32_t count = 0;
    if (fnTarnelEnumerateDevices(&count, NULL) < 0 || count <= 0) {
        fprintf(stderr, "no adhesion tester found\n");
        return 1;
    }
    DeviceEntry* entries = calloc((size_t)count, sizeof *entries);
    if (!entries || fnTarnelEnumerateDevices(&count, entries) < 0) return 1;
    const DeviceEntry* tester = NULL;
    for (int32_t i = 0; i < count; ++i) {
        printf("tester %ld\n", (long)entries[i].SerialNumber);
        if (entries[i].SerialNumber == wanted) tester = &entries[i];
    }
    if (!tester) {
        fprintf(stderr, "tester %ld not listed\n", (long)wanted);
        return 1;
    }

    OmbrixDeviceHandle device = NULL;
    fnTarnelOpenDevice(tester->VendorID, tester->ProductID, tester->SerialNumber, &device);
    if (!device) {
        fprintf(stderr, "tester %ld not opened\n", (long)wanted);
        return 1;
    }
    const int32_t result = fnTarnelPXDownload(device, argv[2], 0, tester->ProductID,
                                              tester->SerialNumber, NULL, NULL, NULL);
    free(entries);
    if (result != 0) {
        fprintf(stderr, "download failed: %ld\n", (long)result);
        return 1;
    }
    char line[32] = "";
    FILE* data = fopen(argv[2], "r");
    if (!data || !fgets(line, sizeof line, data)) return 1;
    fclose(data);
    if (atol(line) != wanted) {
        fprintf(stderr, "data file begins with %s", line);
        return 1;
    }
    printf("downloaded tester %ld into %s\n", (long)wanted, argv[2]);
    return 0;
}
