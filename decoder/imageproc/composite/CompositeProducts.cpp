/*
 * Pairs each composite product with its source images, file suffix and a maker for its per-image
 * processing, and filters that list by the switches. Choosing products reads no colour table; a
 * table is read only when a product's makeProcessing is called, and the function it returns then
 * keeps it for every image.
 */
#include "imageproc/composite/CompositeProducts.h"

#include "imageproc/ImageOps.h"

namespace imaging {

namespace {

using Processing = CompositeProcessing;

Processing unchanged(const ColourTables&) {
    // Cloned because returning s itself would share its pixels with the caller's image.
    return [](const cv::Mat& s) { return s.clone(); };
}
Processing sharpened(const ColourTables&) { return sharpen; }
Processing enhanced68(const ColourTables&) { return enhance68; }
Processing enhanced67(const ColourTables&) { return enhance67; }

Processing thermal68(const ColourTables& tables) {
    return [table = tables.thermal()](const cv::Mat& s) { return colourise(s, table); };
}
Processing thermal67(const ColourTables& tables) {
    return [table = tables.thermal()](const cv::Mat& s) { return colourise(equalizeLuma(s), table); };
}
Processing rain68(const ColourTables& tables) {
    // The rain colours are worked out from the image as read, not from its enhanced form, which
    // serves only as the background.
    return [table = tables.rain()](const cv::Mat& s) { return overlay(enhance68(s), colouriseMasked(s, table)); };
}
Processing rain67(const ColourTables& tables) {
    return [table = tables.rain()](const cv::Mat& s) { return overlay(enhance67(s), colouriseMasked(s, table)); };
}

}  // namespace

std::vector<CompositeProduct> enabledCompositeProducts(const CompositeSwitches& on) {
    // The last three switches each govern a pair: with only rain68 on, the result is the 68 rain
    // product followed by the 67 one.
    const std::vector<std::pair<bool, CompositeProduct>> table = {
        {on.composite221, {"_221_composite.", Source221, sharpened}},
        {on.composite321, {"_321_composite.", Source321, sharpened}},
        {on.composite125, {"_125_composite.", Source125, unchanged}},
        {on.composite224, {"_224_composite.", Source224, sharpened}},
        {on.composite68, {"_68_composite.", Source68, enhanced68}},
        {on.composite68, {"_67_composite.", Source67, enhanced67}},
        {on.thermal, {"_68_thermal_composite.", Source68, thermal68}},
        {on.thermal, {"_67_thermal_composite.", Source67, thermal67}},
        {on.rain68, {"_68_rain_composite.", Source68, rain68}},
        {on.rain68, {"_67_rain_composite.", Source67, rain67}},
    };
    std::vector<CompositeProduct> enabled;
    for (const auto& [isOn, product] : table) {
        if (isOn) enabled.push_back(product);
    }
    return enabled;
}

}  // namespace imaging
