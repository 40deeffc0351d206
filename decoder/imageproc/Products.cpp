/*
 * Renders a decoded pass into channel and colour images, saves them as BMP files and queues the
 * ones to be projected. chooseProductCase picks one product set from the channels present, and
 * buildProducts runs the ProductBuilder method for it, where a night test can drop the RGB images.
 * Files are written by background tasks that share pixels with the queue, so an image is final
 * once it has been saved or queued. finish comes last: it waits for those tasks and gives the
 * queue away.
 */
#include "imageproc/Products.h"

#include <future>

#include "imageproc/ImageOps.h"

namespace imaging {

namespace {

// Ids given to the decoder: channel n is 63 + n, so kCh5 is 68 and its file ends in "_68.bmp".
constexpr uint16_t kCh1 = 64, kCh2 = 65, kCh3 = 66, kCh4 = 67, kCh5 = 68, kCh6 = 69;
const char* const kRainTable = "rain.bmp";
const char* const kThermalTable = "thermal_ref.bmp";

// One run of the product steps: renders from the pass, saves into the output
// folder and appends to the queue.
class ProductBuilder {
public:
    // Keeps references to the decoder, options and console, so all three must outlive the builder.
    // Folder and base are joined without a separator.
    ProductBuilder(const decoder::protocol::lrpt::Decoder& decoder, const std::string& base,
                   const ProductOptions& options, std::ostream& console)
        : m_decoder(decoder), m_options(options), m_console(console), m_pathPrefix(options.outputFolder + base) {}

    void channels125();
    void channels124();
    void channels123();
    void channels456();
    void channels12();
    void channel5();

    // Waits for the files still being written (the futures of std::async
    // also wait when they are destroyed).
    ProductQueue finish() {
        // get() rethrows what saveImage threw, so a failed write leaves here as an exception and
        // no queue is returned.
        for (std::future<void>& write : m_writes) write.get();
        m_writes.clear();
        return std::move(m_queue);
    }

private:
    cv::Mat channel(uint16_t apid) const { return m_decoder.renderChannel(apid, m_options.fillBlackLines); }
    // The digits of a product name are its channels in this order: "221" is rgb(kCh2, kCh2, kCh1).
    cv::Mat rgb(uint16_t red, uint16_t green, uint16_t blue) const {
        return m_decoder.renderRgb(red, green, blue, m_options.fillBlackLines);
    }
    cv::Mat table(const char* name) const { return loadColourTable(m_options.resourcesFolder + name); }

    // Files are written on a worker thread while the next products are made;
    // no image is modified after it was handed over.
    void save(const std::string& suffix, const cv::Mat& image) {
        // The task gets a cv::Mat header that shares the pixels, not a copy of them. Writer
        // options and console go by reference and must stay alive until finish has waited.
        m_writes.push_back(std::async(std::launch::async, saveImage, m_pathPrefix + suffix, image,
                                      std::cref(m_options.writer), std::ref(m_console)));
    }
    void saveChannel(uint16_t apid, const cv::Mat& image) {
        std::string suffix = "_";
        suffix += std::to_string(apid);
        suffix += ".bmp";
        save(suffix, image);
    }
    void queue(const std::string& prefix, const cv::Mat& image) { m_queue.push_back({prefix, image}); }

    // Products made through a colour table are skipped, with one line, when
    // the table was unusable.
    void queueColoured(const std::string& prefix, const cv::Mat& coloured, const char* tableName) {
        if (coloured.empty()) {
            m_console << "Colour table " << tableName << " is missing or not 256 pixels wide, product " << prefix
                      << " skipped" << std::endl;
            return;
        }
        queue(prefix, coloured);
    }
    void queueThermal(const cv::Mat& source) {
        queueColoured("thermal_", colourise(source, table(kThermalTable)), kThermalTable);
    }
    // An empty rain layer is passed on as an empty image, so overlay is not called and
    // queueColoured prints the skip line for this prefix.
    void queueRain(const std::string& prefix, const cv::Mat& base, const cv::Mat& rain) {
        queueColoured(prefix, rain.empty() ? cv::Mat() : overlay(base, rain), kRainTable);
    }
    cv::Mat rainLayer(const cv::Mat& source) const { return colouriseMasked(source, table(kRainTable)); }

    // Callers test the image before sharpening it, so the means are those of the rendered
    // channels.
    bool night(const cv::Mat& image) const {
        const float threshold = m_options.nightPassThreshold;
        if (!isNightPass(image, threshold, m_console)) return false;
        m_console << "Night pass, RGB image skipped, threshold set to: " << threshold << std::endl;
        return true;
    }

    const decoder::protocol::lrpt::Decoder& m_decoder;
    const ProductOptions& m_options;
    std::ostream& m_console;
    std::string m_pathPrefix;
    ProductQueue m_queue;
    std::vector<std::future<void>> m_writes;
};

// The night test on 221 decides for 125 as well. Everything below that block needs only channel 5
// or the plain channels and is made at night too. Rain is taken from c5 before enhance68 changes
// its levels.
void ProductBuilder::channels125() {
    cv::Mat p221 = rgb(kCh2, kCh2, kCh1);
    cv::Mat p125 = rgb(kCh1, kCh2, kCh5);
    const cv::Mat c5 = channel(kCh5);
    const cv::Mat rain = rainLayer(c5);
    if (!night(p221)) {
        p221 = sharpen(p221);
        p125 = sharpen(p125);
        queue("221_", p221);
        queue("125_", p125);
        if (m_options.addRainOverlay) {
            queueRain("rain_221_", p221, rain);
            queueRain("rain_125_", p125, rain);
        }
        save("_221.bmp", p221);
        save("_125.bmp", p125);
    }
    saveChannel(kCh1, channel(kCh1));
    saveChannel(kCh2, channel(kCh2));
    saveChannel(kCh5, c5);
    queueThermal(c5);
    const cv::Mat enhanced = enhance68(c5);
    queue("68_", enhanced);
    if (m_options.addRainOverlay) queueRain("rain_68_", enhanced, rain);
}

// Rain comes from the untouched c4, while the thermal and 67 products start from the equalized
// copy. These are queued before the RGB images, the reverse of channels125, and the queue order is
// kept for projection.
void ProductBuilder::channels124() {
    const cv::Mat c4 = channel(kCh4);
    const cv::Mat rain = rainLayer(c4);
    saveChannel(kCh1, channel(kCh1));
    saveChannel(kCh2, channel(kCh2));
    saveChannel(kCh4, c4);
    const cv::Mat equalized = equalizeLuma(c4);
    queueThermal(equalized);
    const cv::Mat water = invertMasked(equalized);
    queue("67_", water);
    if (m_options.addRainOverlay) queueRain("rain_67_", water, rain);

    cv::Mat p221 = rgb(kCh2, kCh2, kCh1);
    cv::Mat p224 = rgb(kCh2, kCh2, kCh4);
    if (!night(p221)) {
        p221 = sharpen(p221);
        p224 = sharpen(p224);
        queue("221_", p221);
        queue("224_", p224);
        if (m_options.addRainOverlay) {
            queueRain("rain_221_", p221, rain);
            queueRain("rain_224_", p224, rain);
        }
        save("_221.bmp", p221);
        save("_224.bmp", p224);
    }
}

void ProductBuilder::channels123() {
    cv::Mat p321 = rgb(kCh3, kCh2, kCh1);
    cv::Mat p221 = rgb(kCh2, kCh2, kCh1);
    if (!night(p321)) {
        p321 = sharpen(p321);
        p221 = sharpen(p221);
        queue("321_", p321);
        save("_321.bmp", p321);
        queue("221_", p221);
        save("_221.bmp", p221);
    }
    saveChannel(kCh1, channel(kCh1));
    saveChannel(kCh2, channel(kCh2));
    saveChannel(kCh3, channel(kCh3));
}

// No night test here: the RGB image is made from channels 4, 5 and 6 and is always queued. Rain is
// derived from the enhanced image, not from c5 as in channels125.
void ProductBuilder::channels456() {
    const cv::Mat c5 = channel(kCh5);
    const cv::Mat p654 = rgb(kCh4, kCh5, kCh6);
    saveChannel(kCh4, channel(kCh4));
    saveChannel(kCh5, c5);
    saveChannel(kCh6, channel(kCh6));
    queue("654_", p654);
    save("_654.bmp", p654);
    queueThermal(c5);
    const cv::Mat enhanced = enhance68(c5);
    queue("68_", enhanced);
    if (m_options.addRainOverlay) queueRain("rain_68_", enhanced, rainLayer(enhanced));
}

void ProductBuilder::channels12() {
    cv::Mat p221 = rgb(kCh2, kCh2, kCh1);
    if (!night(p221)) {
        p221 = sharpen(p221);
        queue("221_", p221);
        save("_221.bmp", p221);
    }
    saveChannel(kCh1, channel(kCh1));
    saveChannel(kCh2, channel(kCh2));
}

// The rain product lies over the plain c5, and the thermal one is coloured from the enhanced
// image; channels125 does both the other way round.
void ProductBuilder::channel5() {
    const cv::Mat c5 = channel(kCh5);
    saveChannel(kCh5, c5);
    if (m_options.addRainOverlay) queueRain("rain_68_", c5, rainLayer(c5));
    const cv::Mat enhanced = enhance68(c5);
    queue("68_", enhanced);
    queueThermal(enhanced);
}

}  // namespace

// The first match wins, so the order is a priority. A pass with channels 1, 2, 4 and 5 gives
// Channels125, and one with 1, 4, 5 and 6 gives Channels456. The test for channels 1 and 2 alone
// must follow the three-channel sets, or it would hide them; channel 5 alone is the last resort.
ProductCase chooseProductCase(const decoder::protocol::lrpt::msumr::Image& image) {
    auto has = [&](uint16_t apid) { return image.hasChannel(apid); };
    if (has(kCh1) && has(kCh2) && has(kCh5)) return ProductCase::Channels125;
    if (has(kCh1) && has(kCh2) && has(kCh4)) return ProductCase::Channels124;
    if (has(kCh1) && has(kCh2) && has(kCh3)) return ProductCase::Channels123;
    if (has(kCh4) && has(kCh5) && has(kCh6)) return ProductCase::Channels456;
    if (has(kCh1) && has(kCh2)) return ProductCase::Channels12;
    if (has(kCh5)) return ProductCase::Channel5;
    return ProductCase::None;
}

std::optional<ProductQueue> buildProducts(const decoder::protocol::lrpt::Decoder& decoder, const std::string& base,
                                          const ProductOptions& options, std::ostream& console) {
    ProductBuilder builder(decoder, base, options, console);
    switch (chooseProductCase(decoder)) {
        case ProductCase::Channels125: builder.channels125(); break;
        case ProductCase::Channels124: builder.channels124(); break;
        case ProductCase::Channels123: builder.channels123(); break;
        case ProductCase::Channels456: builder.channels456(); break;
        case ProductCase::Channels12: builder.channels12(); break;
        case ProductCase::Channel5: builder.channel5(); break;
        // Nothing has been rendered or saved at this point, so returning without finish loses no
        // work.
        case ProductCase::None: console << "No usable channel data found!" << std::endl; return std::nullopt;
    }
    return builder.finish();
}

bool isNightPass(const cv::Mat& image, float threshold, std::ostream& console) {
    if (image.rows == 0 || image.cols == 0) return false;
    const cv::Scalar means = cv::mean(image);
    // Each mean must lie strictly below the threshold: with 10, means of 4, 6 and 9 are night,
    // while 4, 6 and 10 are not. One bright plane is enough to keep the RGB products.
    if (!(threshold > means[0] && threshold > means[1] && threshold > means[2])) return false;
    console << "Night pass mean calculation, CH1:" << means[0] << " CH2:" << means[1] << " CH3:" << means[2]
            << std::endl;
    return true;
}

}  // namespace imaging
