#pragma once
// An image file: decoded once at load and shown as a block of rows that the
// views cover with the picture. Row 0 carries the summary (date and time,
// size, width x height) and the hash of the file's bytes, so two images that
// differ in any byte differ in that row; the other rows are all alike and
// pair row by row.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "item/diff_file.h"
#include "item/image_data.h"
#include "item/image_decode_cost.h"

class DecodeAllowanceWatch;

// A picture whose decoder asked for more than its header accounts for: it
// was stopped there, and is to be compared by its bytes. what() is the first
// row it then shows (overAllowanceText).
class ImageOverAllowance : public std::runtime_error {
public:
    explicit ImageOverAllowance(const ImageHeader& header);
    const ImageHeader& header() const { return header_; }

private:
    ImageHeader header_;
};

class ImgFile : public DiffFile {
public:
    // Rows of an image side, whatever the picture's size.
    static constexpr int32_t kRowCount = 1000;

    // `classified`: what the header said when the file's kind was decided.
    explicit ImgFile(const ImageHeader& classified = {}) : classified_(classified) {}

    const ImageHeader& classifiedHeader() const { return classified_; }
    // The picture on the other side of a pair, as its header was classified:
    // the two are decoded in turn and held together, within
    // kMaxImageDecodeBytes (pairDecodeBytes).
    void setOtherPicture(const ImageHeader& other) { otherPicture_ = other; }
    // Sees the allowance of each decode (for tests); none by default.
    void setDecodeWatch(DecodeAllowanceWatch* watch) { decodeWatch_ = watch; }

    // False when the path is no file any more. A picture whose decoder asks
    // for more than its header accounts for throws ImageOverAllowance. A
    // file that is not a readable image, or whose picture takes more than
    // the bound alone or beside the other picture (it became so after its
    // kind was decided), throws
    // std::runtime_error "cannot read image '<name>': <reason>" with the
    // decoder's reason; a file that
    // cannot be opened, or is being written by another program, throws
    // WindowsError "cannot read image '<name>': ..." with the system's;
    // one that cannot be read to its end throws naming the file.
    bool load(const std::filesystem::path& path, const CompareSettings& settings, StatusIO* status) override;

    // A changed file becomes the remembered one.
    ChangeCheck checkChanged() override;
    // Row 0 gives the summary; no other row has a text.
    bool rowTextInto(int32_t row, std::string& text) override;
    std::optional<ImageInfo> imageInfo() const override;

    // Null until a load succeeded.
    ImageData* imageData() const { return image_.get(); }

private:
    ImageHeader classified_;
    std::optional<ImageHeader> otherPicture_;
    DecodeAllowanceWatch* decodeWatch_ = nullptr;
    std::unique_ptr<ImageData> image_;
};
