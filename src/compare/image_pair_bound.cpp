/*
 * Replaces pictures that cannot be decoded side by side with binary sides that carry an
 * explanation, or tells each picture about the other. boundImagePair works from the headers before
 * loading; compareOverAllowancePairByBytes handles a refusal during loading.
 */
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
        // Each side's text is given its own header first. The headers are copies, so they outlast
        // the picture items replaced here.
        left.setBaseItem(std::make_unique<BinFile>(undecodedPairText(leftHeader, rightHeader)));
        right.setBaseItem(std::make_unique<BinFile>(undecodedPairText(rightHeader, leftHeader)));
        return;
    }
    leftImage->setOtherPicture(rightHeader);
    rightImage->setOtherPicture(leftHeader);
}

bool compareOverAllowancePairByBytes(Item& left, Item& right, bool refusedOnTheLeft,
                                     const ImageOverAllowance& refused) {
    Item& refusedSide = refusedOnTheLeft ? left : right;
    Item& otherSide = refusedOnTheLeft ? right : left;
    auto* otherImage = dynamic_cast<ImgFile*>(otherSide.baseItem());
    if (otherImage == nullptr) {
        refusedSide.setBaseItem(std::make_unique<BinFile>(refused.what()));
        return false;
    }
    const ImageHeader& refusedHeader = refused.header();
    refusedSide.setBaseItem(
        std::make_unique<BinFile>(overAllowancePairText(refusedHeader, refusedHeader, refusedOnTheLeft)));
    // The text is built from otherImage before setBaseItem replaces that item, so otherImage must
    // not be used after this statement.
    otherSide.setBaseItem(std::make_unique<BinFile>(
        overAllowancePairText(otherImage->classifiedHeader(), refusedHeader, refusedOnTheLeft)));
    return true;
}
