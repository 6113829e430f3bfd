#pragma once
// An image file opened once: the format a codec recognises, the pixel size
// its header gives and the decoded picture all come through that one handle,
// so that what is decoded is what was checked, whatever the path names
// meanwhile.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "item/free_image_bitmap.h"
#include "item/image_decode_cost.h"
#include "item/image_dimensions.h"
#include "item/unreadable_image.h"
#include "util/kernel_handle.h"

class ImageReader;
class MemoryAllowance;

// What a test sees of a decode's allowance: it may set it to refuse a given
// allocation before the decoder runs, and read it once the decoder's result
// is kept or dropped.
class DecodeAllowanceWatch {
public:
    virtual ~DecodeAllowanceWatch() = default;
    virtual void starting(MemoryAllowance& allowance) = 0;
    virtual void ended(const MemoryAllowance& allowance) = 0;
};

class ImageSource {
public:
    enum class Sharing {
        // Others may go on writing: enough to tell what the file is.
        OthersMayWrite,
        // No one may write while it is open, so that the decoder reads the
        // header that was checked; a file another program is writing cannot
        // be opened this way.
        NoOtherWriter,
    };

    // Throws WindowsError "cannot read image '<name>': ..." with the
    // system's code when the file cannot be opened.
    ImageSource(const std::filesystem::path& path, Sharing sharing);
    ~ImageSource();
    ImageSource(const ImageSource&) = delete;
    ImageSource& operator=(const ImageSource&) = delete;

    // A codec recognises the content.
    bool recognised() const;
    // FreeImage's name of the format ("PNG", "GIF"); empty when none.
    std::string formatName() const;
    // The size the header gives and what decoding it takes, read before any
    // pixel: by the codec where it can load a header alone, else as the
    // decoder reads its header (see image_header_reader.h). None when the
    // file is no image or its header does not load. What the codec
    // allocates meanwhile stays within kMaxImageHeaderBytes, whatever the
    // file holds beside its header, as does telling the format.
    std::optional<ImageHeader> header();
    std::optional<ImageDimensions> dimensions();
    // A picture of a kind the codec recognises but has no reading for (see
    // unreadable_image.h); none for any other file.
    std::optional<UnreadablePicture> unreadable();
    struct Decoded {
        // The whole picture; null when the header() is none or takes more
        // than kMaxImageDecodeBytes to decode and draw, or when the decoder
        // fails (lastImageMessage() then says why) or met its allowance.
        FreeImageBitmap bitmap;
        // The decoder asked for more than the header's decoderBytes, every
        // allocation on the way counted: it was stopped there.
        bool metAllowance = false;
    };
    // Decodes the picture when its header() takes no more than
    // kMaxImageDecodeBytes to decode and draw, alone or beside the `other`
    // picture of its pair (pairDecodeBytes). Everything the decoder and its
    // libraries allocate meanwhile is taken from an allowance of the
    // header's decoderBytes, which `watch` (when given) sees.
    Decoded decode(const std::optional<ImageHeader>& other = std::nullopt, DecodeAllowanceWatch* watch = nullptr);

private:
    // Moves the reader to the file's start, where every codec begins.
    bool rewind();

    FileHandle file_;
    // Every read of the file, the codecs' and the header reader's.
    std::unique_ptr<ImageReader> reader_;
    // A FREE_IMAGE_FORMAT.
    int format_ = -1;
    // Read once; the inner one is none for a header that does not load.
    std::optional<std::optional<ImageHeader>> header_;
};
