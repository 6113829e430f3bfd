#include "util/args.h"

#include "util/str.h"

namespace args {

bool any_equals(int argc, char** argv, std::initializer_list<std::string_view> names) {
    for (int i = 1; i < argc; ++i)
        for (std::string_view name : names)
            if (argv[i] != nullptr && str::equals_ignoring_ascii_case(argv[i], name))
                return true;
    return false;
}

}  // namespace args
