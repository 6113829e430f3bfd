// Started by the converter tests to convert from another process at the same
// time as the test itself:
//   conv_driver <cache folder> <source> <command>
// Prints the result's status and output path; the exit code is the status.
#include <cstdio>
#include <filesystem>
#include <string>

#include "conv/converter_engine.h"
#include "util/status_io.h"
#include "util/str.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 4)
        return 9;
    ConverterEngine engine(argv[1], 0);
    const ConverterRule rule{"driven", "*", str::to_utf8(argv[3]), 60, true};
    const ConversionResult result = engine.convert(argv[2], rule, NullStatusIO::instance());
    const auto status = static_cast<int>(result.status);
    std::printf("%d %s\n%s\n", status, str::path_to_utf8(result.output).c_str(), result.errorText.c_str());
    return status;
}
