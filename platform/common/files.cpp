// What writing files does alike on every platform, over each backend's own calls.
#include "platform/files.h"

namespace ombrix::platform {

bool replace_file_contents(const std::filesystem::path& target, std::string_view bytes,
                           std::string* error) {
    return replace_file_contents(
        target, [bytes](const ByteSink& sink) { sink(bytes); }, error);
}

OutputFile::~OutputFile() {
    std::error_code ignored;
    close(ignored);
}

}  // namespace ombrix::platform
