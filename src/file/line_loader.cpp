#include "file/line_loader.h"

#include "item/diff_item.h"

LineLoader::LineLoader(DiffItem& item, IFileSystem& fileSystem, StatusIO* status, int32_t flags, int16_t tabSize)
    : item_(item), fileSystem_(fileSystem), status_(status), flags_(flags), tabSize_(tabSize < 1 ? 1 : tabSize),
      hashState_(Xxh3StateHolder::create()) {}

LineLoader::~LineLoader() = default;

LineLoader::Result LineLoader::run(const std::filesystem::path&, FFPtr) {
    return Complete;
}
