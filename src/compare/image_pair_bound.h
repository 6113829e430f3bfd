#pragma once
// Two pictures shown side by side are decoded in turn and held together:
// they share kMaxImageDecodeBytes, each keeping its bitmap while the other
// is decoded, and drawn in turn.
class Item;
class ImageOverAllowance;

// When both sides are pictures: a pair past the bound becomes two binary
// sides, compared by their bytes, each saying why in its first row; a pair
// within it has each side decoded beside the other's bitmap. Anything else is
// left as it is (a picture beside no picture was bounded alone).
void boundImagePair(Item& left, Item& right);

// A picture whose decoder asked for more than its header accounts for
// (`refused`, thrown by its load) becomes a binary side saying so in its
// first row, and so does the other side when it is a picture too, as for a
// pair past the bound: the pair is compared by its bytes, both sides naming
// the refused picture. True when the other side was changed.
bool compareOverAllowancePairByBytes(Item& left, Item& right, bool refusedOnTheLeft, const ImageOverAllowance& refused);
