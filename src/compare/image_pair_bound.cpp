#include "compare/image_pair_bound.h"

#include <memory>

#include "item/bin_file.h"
#include "item/img_file.h"
#include "item/item.h"

void boundImagePair(Item& left, Item& right) {
    auto* leftImage = dynamic_cast<ImgFile*>(left.baseItem());
    auto* rightImage = dynamic_cast<ImgFile*>(right.baseItem());
    if (leftImage == nullptr || rightImage == nullptr)
        return;
    const ImageHeader leftHeader = leftImage->classifiedHeader();
    const ImageHeader rightHeader = rightImage->classifiedHeader();
    if (!isDecodablePair(leftHeader, rightHeader)) {
        left.setBaseItem(std::make_unique<BinFile>(undecodedPairText(leftHeader, rightHeader)));
        right.setBaseItem(std::make_unique<BinFile>(undecodedPairText(rightHeader, leftHeader)));
        return;
    }
    leftImage->setDecodeAllowance(kMaxImageDecodeBytes - rightHeader.decodeBytes());
    rightImage->setDecodeAllowance(kMaxImageDecodeBytes - leftHeader.decodeBytes());
}
