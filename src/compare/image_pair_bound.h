#pragma once
// Two pictures shown side by side are decoded and held together: they share
// kMaxImageDecodeBytes.
class Item;

// When both sides are pictures: a pair past the bound becomes two binary
// sides, compared by their bytes, each saying why in its first row; a pair
// within it lets each side take what the other leaves. Anything else is
// left as it is (a picture beside no picture was bounded alone).
void boundImagePair(Item& left, Item& right);
