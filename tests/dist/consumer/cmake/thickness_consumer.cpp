// An integrator's C++ host, built with find_package(Ombrix CONFIG): opens a thickness gauge by its
// identity, downloads it in microns into the document it is given, and checks the result.
//   thickness_consumer <vendor ID> <serial number> <document.xml>
#include <OmbrixDll.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: thickness_consumer <vendor ID> <serial number> <document.xml>\n";
        return 2;
    }
    const auto vendor = static_cast<int32_t>(std::strtol(argv[1], nullptr, 0));
    const auto serial = static_cast<int32_t>(std::strtol(argv[2], nullptr, 10));
    constexpr int32_t kThicknessGauge = 17;
    constexpr int32_t kMicrons = 1;

    COmbrixDll kept;  // the class hosts have always been able to link
    kept = COmbrixDll();

    OmbrixDeviceHandle device = nullptr;
    fnTarnelOpenDevice(vendor, kThicknessGauge, serial, &device);
    if (!device) {
        std::cerr << "thickness gauge " << serial << " not opened\n";
        return 1;
    }
    const int32_t length = fnTarnelM40Download(device, argv[3], kMicrons, kThicknessGauge, nullptr,
                                               nullptr, nullptr);
    if (length <= 0) {
        std::cerr << "download failed: " << length << "\n";
        return 1;
    }
    std::ifstream saved(argv[3]);
    std::stringstream text;
    text << saved.rdbuf();
    if (text.str().find("<download") == std::string::npos) {
        std::cerr << "no download document in " << argv[3] << "\n";
        return 1;
    }
    std::cout << "downloaded " << length << " characters from gauge " << serial << " into "
              << argv[3] << " (library " << OMBRIX_VERSION_MAJOR << "." << OMBRIX_VERSION_MINOR
              << ")\n";
    return 0;
}
