#include "item/img_file.h"

#include <fmt/format.h>

#include <stdexcept>

#include "file/base_file.h"
#include "item/image_library.h"
#include "item/image_source.h"
#include "util/logging.h"
#include "util/str.h"

namespace {

std::runtime_error unreadableImage(const std::filesystem::path& path, const std::string& reason) {
    return std::runtime_error(fmt::format("cannot read image '{}': {}", str::path_to_utf8(path.filename()), reason));
}

// The picture, read through one handle that no one may write meanwhile: what
// is decoded is what was measured, within what it may take alone or beside
// the other picture of its pair.
std::unique_ptr<ImageData> decodeImage(const std::filesystem::path& path, const std::optional<ImageHeader>& other,
                                       DecodeAllowanceWatch* watch) {
    ImageSource source(path, ImageSource::Sharing::NoOtherWriter);
    const std::optional<ImageHeader> header = source.header();
    if (!header)
        throw unreadableImage(path, "the file is not an image any more");
    const uint64_t bytes = other ? pairDecodeBytes(*header, *other) : header->decodeBytes();
    if (bytes > kMaxImageDecodeBytes)
        throw unreadableImage(path, fmt::format("{} x {} pixels, decoding it {}takes {} MB, more than the {} MB allowed",
                                                header->dimensions.width, header->dimensions.height,
                                                other ? "and the other picture " : "", megabytesOf(bytes),
                                                megabytesOf(kMaxImageDecodeBytes)));
    clearImageMessage();
    ImageSource::Decoded decoded = source.decode(other, watch);
    if (decoded.metAllowance) {
        logging::warn("image '{}' not decoded: its decoder asked for more than the {} bytes its header accounts for",
                      str::path_to_utf8(path.filename()), header->decoderBytes);
        throw ImageOverAllowance(*header);
    }
    if (!decoded.bitmap) {
        // A kind the codec has no reading for, which the file became after
        // its kind was told, is named; the codec says nothing of it.
        std::string message = lastImageMessage();
        if (message.empty())
            if (const std::optional<UnreadablePicture> unreadable = source.unreadable())
                message = unreadable->reason;
        throw unreadableImage(path, message.empty() ? "the decoder gave no reason" : message);
    }
    // A truncated JPEG decodes with grey in place of what is missing.
    if (const std::string warning = lastImageMessage(); !warning.empty())
        logging::warn("image '{}' decoded with a warning: {}", str::path_to_utf8(path.filename()), warning);
    return std::make_unique<ImageData>(std::move(decoded.bitmap), source.formatName());
}

}  // namespace

ImageOverAllowance::ImageOverAllowance(const ImageHeader& header)
    : std::runtime_error(overAllowanceText(header)), header_(header) {}

bool ImgFile::load(const std::filesystem::path& path, const CompareSettings&, StatusIO*) {
    clearLines();
    image_.reset();
    description_.clear();
    endOffset_ = 0;
    info_ = FileInfoRecord{};
    loadPath_ = path;

    std::unique_ptr<ImageData> image = decodeImage(path, otherPicture_, decodeWatch_);

    replaceSnapshot(path);
    const FFPtr& entry = snapshot_->remembered();
    if (!entry || entry->isFolder())
        return false;
    // Byte identity, as for binary files: the same pixels saved again show
    // as different, and the pictures tell why.
    BaseFile content;
    if (!content.computeContentHash(path) || !content.contentHashValid())
        throw std::runtime_error(
            fmt::format("cannot read '{}': {}", str::path_to_utf8(path), std::string(content.errorText())));

    endOffset_ = entry->size32;
    const std::string dateTime = entry->dateTimeText();
    description_ = fmt::format("{}  -  {} bytes  -  {} x {}", dateTime, entry->size, image->width(), image->height());
    info_.fileSize = entry->size;
    info_.dateText = dateTime;
    image_ = std::move(image);
    for (int32_t row = 0; row < kRowCount; ++row)
        appendLine(row, 0, row == 0 ? content.contentHash() : 0);
    return true;
}

ChangeCheck ImgFile::checkChanged() {
    if (!snapshot_)
        return ChangeCheck::NotPossible;
    return snapshot_->checkAndRemember();
}

bool ImgFile::rowTextInto(int32_t row, std::string& text) {
    if (!image_ || row != 0)
        return false;
    text.assign(description_.empty() ? std::string_view("image") : std::string_view(description_));
    return true;
}

std::optional<ImageInfo> ImgFile::imageInfo() const {
    if (!image_)
        return std::nullopt;
    return ImageInfo{image_->width(), image_->height(), image_->bitsPerPixel(), image_->format()};
}
