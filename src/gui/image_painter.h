#pragma once
// The picture of an image side, fitted into its pane and centred on the
// scheme's normal background.
#include <windows.h>

struct PaintContext;
class ImageData;

// Small pictures are enlarged as well; the aspect ratio is kept. Drawn off
// screen first, so the pane never shows the background alone.
void paint_image(PaintContext& context, ImageData& image, const RECT& rect);
