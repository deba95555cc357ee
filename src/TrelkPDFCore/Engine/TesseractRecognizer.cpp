#include "Engine/TesseractRecognizer.h"

#include "Engine/VisionOCREngine.h"

#include "Background/BackgroundExecutor.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <atomic>
#include <cmath>
#include <memory>

namespace trelk::TesseractRecognizer {

namespace {

struct TextDeleter {
    void operator()(char* text) const { delete[] text; }
};
using TesseractText = std::unique_ptr<char, TextDeleter>;

struct EngineDeleter {
    void operator()(tesseract::TessBaseAPI* api) const
    {
        api->End();
        delete api;
    }
};
using Engine = std::unique_ptr<tesseract::TessBaseAPI, EngineDeleter>;

// Tesseract reports its progress and warnings on stderr unless told otherwise. `debug_file` is one
// setting for the whole process that recognisers read while they work, so it is written once, before
// the first recogniser starts, and never again while another thread may be reading it.
void silenceTesseractOnce()
{
    static const bool silenced = [] {
        tesseract::TessBaseAPI api;
        return api.SetVariable("debug_file", "/dev/null");
    }();
    Q_UNUSED(silenced);
}

std::atomic<int> modelsLoaded{0};

// Loading the model takes a fifth of a second, so each thread keeps the one it made. A failed start is
// not kept: the next call tries again (the language data may have been installed meanwhile).
tesseract::TessBaseAPI& engineForCurrentThread()
{
    thread_local Engine engine;
    if (engine)
        return *engine;
    silenceTesseractOnce();
    Engine fresh(new tesseract::TessBaseAPI);
    if (fresh->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
        throw VisionOCRError::recognitionFailed(
            QStringLiteral("Tesseract could not load its English language data (eng.traineddata). "
                           "Install the package tesseract-ocr-eng."));
    }
    fresh->SetPageSegMode(tesseract::PSM_AUTO);
    ++modelsLoaded;
    engine = std::move(fresh);
    return *engine;
}

// Orientation detection runs on a model of its own (a legacy-engine one), kept per thread like the
// recogniser. Nothing when it is not installed; the next call tries again.
tesseract::TessBaseAPI* orientationEngineForCurrentThread()
{
    thread_local Engine engine;
    if (engine)
        return engine.get();
    silenceTesseractOnce();
    Engine fresh(new tesseract::TessBaseAPI);
    if (fresh->Init(nullptr, "osd", tesseract::OEM_DEFAULT) != 0)
        return nullptr;
    fresh->SetPageSegMode(tesseract::PSM_OSD_ONLY);
    engine = std::move(fresh);
    return engine.get();
}

// Tesseract spreads each page over OpenMP threads. Measured, those threads cost more CPU than they
// save and stall under load, and page-parallel runs already use every core; so recognition runs on
// the calling thread alone. OMP_THREAD_LIMIT cannot do this in-process: the OpenMP runtime reads it
// once when it is loaded, and Qt loads it before main() runs. A host teams region with a thread
// limit caps every parallel region inside it instead.
int recognizeOnCallingThreadOnly(tesseract::TessBaseAPI& api, tesseract::ETEXT_DESC* monitor)
{
    int result = -1;
#pragma omp teams num_teams(1) thread_limit(1)
    {
        try {
            result = api.Recognize(monitor);
        } catch (...) {
            result = -1;
        }
    }
    return result;
}

int resolutionOf(const QImage& image)
{
    const int fromImage = static_cast<int>(std::lround(image.dotsPerMeterX() * 0.0254));
    return fromImage >= 70 ? fromImage : 300;
}

// Hands the image to the engine, which keeps a pointer to its pixels until it is cleared.
class ImageInEngine {
public:
    ImageInEngine(tesseract::TessBaseAPI& api, const QImage& image, int dotsPerInch)
        : m_api(api), m_gray(image.convertToFormat(QImage::Format_Grayscale8))
    {
        m_api.SetImage(m_gray.constBits(), m_gray.width(), m_gray.height(), 1, static_cast<int>(m_gray.bytesPerLine()));
        m_api.SetSourceResolution(dotsPerInch > 0 ? dotsPerInch : resolutionOf(image));
    }
    ImageInEngine(const ImageInEngine&) = delete;
    ImageInEngine& operator=(const ImageInEngine&) = delete;
    ~ImageInEngine() { m_api.Clear(); }

private:
    tesseract::TessBaseAPI& m_api;
    const QImage m_gray;
};

} // namespace

std::vector<Line> recognizeLines(const QImage& image, int dotsPerInch)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        throw VisionOCRError::recognitionFailed(QStringLiteral("Tesseract could not read the image."));
    BackgroundExecutor::throwIfStopped();
    tesseract::TessBaseAPI& api = engineForCurrentThread();
    const ImageInEngine imageInEngine(api, image, dotsPerInch);

    // The recogniser asks between words whether to go on: a stopped job ends within a moment, not
    // at the end of the page.
    std::stop_token stop = BackgroundExecutor::currentStopToken();
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = [](void* token, int) { return static_cast<const std::stop_token*>(token)->stop_requested(); };
    monitor.cancel_this = &stop;
    const int result = recognizeOnCallingThreadOnly(api, &monitor);
    BackgroundExecutor::throwIfStopped();
    if (result != 0)
        throw VisionOCRError::recognitionFailed(QStringLiteral("Tesseract could not recognize the text of the image."));

    std::vector<Line> lines;
    std::unique_ptr<tesseract::ResultIterator> iterator(api.GetIterator());
    if (!iterator || iterator->Empty(tesseract::RIL_SYMBOL))
        return lines;

    Line current;
    const auto finishLine = [&] {
        if (!current.text.trimmed().isEmpty())
            lines.push_back(std::move(current));
        current = Line();
    };
    bool first = true;
    do {
        if (first || iterator->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
            if (!first)
                finishLine();
            int left = 0, top = 0, right = 0, bottom = 0;
            if (iterator->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                current.bounds = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
            current.confidence = iterator->Confidence(tesseract::RIL_TEXTLINE);
        } else if (iterator->IsAtBeginningOf(tesseract::RIL_WORD)) {
            current.text.append(QLatin1Char(' '));
            current.unitBounds.emplace_back();
        }
        first = false;
        const TesseractText symbol(iterator->GetUTF8Text(tesseract::RIL_SYMBOL));
        if (!symbol)
            continue;
        const QString text = QString::fromUtf8(symbol.get());
        QRect box;
        int left = 0, top = 0, right = 0, bottom = 0;
        // Text read standing on end comes with flat boxes at the image's edge: no box at all.
        if (iterator->BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom) && right > left && bottom > top)
            box = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
        current.text.append(text);
        current.unitBounds.insert(current.unitBounds.end(), static_cast<size_t>(text.size()), box);
    } while (iterator->Next(tesseract::RIL_SYMBOL));
    finishLine();
    return lines;
}

int modelLoadCount()
{
    return modelsLoaded.load();
}

std::optional<OrientationGuess> detectOrientation(const QImage& image, int dotsPerInch)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return std::nullopt;
    tesseract::TessBaseAPI* api = orientationEngineForCurrentThread();
    if (!api)
        return std::nullopt;
    const ImageInEngine imageInEngine(*api, image, dotsPerInch);
    int degrees = 0;
    float confidence = 0;
    const char* script = nullptr;
    float scriptConfidence = 0;
    if (!api->DetectOrientationScript(&degrees, &confidence, &script, &scriptConfidence))
        return std::nullopt;
    // The detector names how far the image is turned clockwise; turning it back the rest of the way
    // round makes it upright.
    return OrientationGuess{(4 - ((degrees / 90) % 4 + 4) % 4) % 4, confidence};
}

} // namespace trelk::TesseractRecognizer
