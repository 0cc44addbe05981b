// Pictures that go to the browser: raster images as PNG data URLs (or, for old Internet
// Explorers, as short-lived memfiles), and the colour dialog's picture.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace velt {

class webobject;

// PNG bytes of 0xAARRGGBB pixels (empty when the size is unusable).
std::string encodepicture(std::span<const uint32_t> pixels, int width, int height);

// What the browser is sent for a picture of an object: a "data:image/png;base64," URL, or
// for Internet Explorer below 9 the name of a memfile holding it (raster pictures of version 8
// go as data URLs up to 31999 characters).
std::string pictureurl(const webobject& o, const std::string& png, bool raster);

// The colour dialog's width ("xs"): 100 when unset or not above 0, at most 1000. Its picture is
// xs by xs / 2 pixels, drawn in memory, so a template's width is bounded before it is used.
constexpr int colordialogdefaultwidth = 100, colordialogmaxwidth = 1000;
int colordialogwidth(const webobject& o);

// The colour dialog picture for its colour and value.
std::string colordialogpicture(const webobject& o);
// The colour of the dialog picture at (x, y): false outside the square and the hue bar.
// A click in the hue bar also changes the dialog colour.
bool colordialogclick(webobject& o, int x, int y);

}  // namespace velt
