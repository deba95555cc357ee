#include "Engine/TesseractRecognizer.h"

#include "Engine/VisionOCREngine.h"

#include "Background/BackgroundExecutor.h"
#include "Engine/SystemLibrary.h"

#include <tesseract/capi.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

namespace trelk::TesseractRecognizer {

namespace {

// The functions of Tesseract's C interface that recognition uses.
#define TRELK_TESSERACT_FUNCTIONS(X) \
    X(TessBaseAPICreate) \
    X(TessBaseAPIDelete) \
    X(TessBaseAPIEnd) \
    X(TessBaseAPIInit2) \
    X(TessBaseAPISetVariable) \
    X(TessBaseAPISetPageSegMode) \
    X(TessBaseAPISetImage) \
    X(TessBaseAPISetSourceResolution) \
    X(TessBaseAPIClear) \
    X(TessBaseAPIClearPersistentCache) \
    X(TessBaseAPIRecognize) \
    X(TessBaseAPIDetectOrientationScript) \
    X(TessBaseAPIGetIterator) \
    X(TessResultIteratorDelete) \
    X(TessResultIteratorGetPageIteratorConst) \
    X(TessResultIteratorNext) \
    X(TessResultIteratorGetUTF8Text) \
    X(TessResultIteratorConfidence) \
    X(TessPageIteratorIsAtBeginningOf) \
    X(TessPageIteratorBoundingBox) \
    X(TessDeleteText)

// Tesseract, loaded on the first recognition of the process.
struct Tesseract {
    SystemLibrary library{"libtesseract.so.5"};
    TRELK_LIBRARY_FUNCTION_MEMBERS(TRELK_TESSERACT_FUNCTIONS)

    Tesseract()
    {
        TRELK_RESOLVE_LIBRARY_FUNCTIONS(TRELK_TESSERACT_FUNCTIONS)
    }

    static const Tesseract& instance()
    {
        static const Tesseract tesseract;
        return tesseract;
    }
    // Null when Tesseract is missing.
    static const Tesseract* loaded() { return instance().library.isComplete() ? &instance() : nullptr; }
    static const Tesseract& loadedOrThrow()
    {
        if (const Tesseract* tesseract = loaded())
            return *tesseract;
        throw VisionOCRError::recognitionFailed(QStringLiteral("Text recognition needs Tesseract (libtesseract.so.5), which could not be "
                                                               "loaded: %1. Install the package libtesseract5.")
                                                    .arg(instance().library.failure()));
    }
};
#undef TRELK_TESSERACT_FUNCTIONS

struct TextDeleter {
    void operator()(char* text) const { Tesseract::loaded()->TessDeleteText(text); }
};
using TesseractText = std::unique_ptr<char, TextDeleter>;

struct EngineDeleter {
    void operator()(TessBaseAPI* api) const
    {
        const Tesseract* tesseract = Tesseract::loaded();
        tesseract->TessBaseAPIEnd(api);
        tesseract->TessBaseAPIDelete(api);
    }
};
using Engine = std::unique_ptr<TessBaseAPI, EngineDeleter>;

struct IteratorDeleter {
    void operator()(TessResultIterator* iterator) const { Tesseract::loaded()->TessResultIteratorDelete(iterator); }
};

// Tesseract reports its progress and warnings on stderr unless told otherwise. `debug_file` is one
// setting for the whole process that recognisers read while they work, so it is written once, before
// the first recogniser starts, and never again while another thread may be reading it.
void silenceTesseractOnce(const Tesseract& tesseract)
{
    static const bool silenced = [&] {
        const Engine api(tesseract.TessBaseAPICreate());
        return tesseract.TessBaseAPISetVariable(api.get(), "debug_file", "/dev/null") != 0;
    }();
    Q_UNUSED(silenced);
}

std::atomic<int> modelsLoaded{0};

std::function<void()>& wordProbe()
{
    static std::function<void()> probe;
    return probe;
}

enum class ModelKind { text, orientation };

// The text model is LSTM-only; orientation detection runs on a legacy-engine model of its own.
// Nothing when the model cannot load (its data is not installed); the next call tries again, as the
// data may have been installed meanwhile.
Engine loadModel(const Tesseract& tesseract, ModelKind kind)
{
    silenceTesseractOnce(tesseract);
    Engine model(tesseract.TessBaseAPICreate());
    if (kind == ModelKind::text) {
        if (tesseract.TessBaseAPIInit2(model.get(), nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
            return {};
        tesseract.TessBaseAPISetPageSegMode(model.get(), tesseract::PSM_AUTO);
        ++modelsLoaded;
    } else {
        if (tesseract.TessBaseAPIInit2(model.get(), nullptr, "osd", tesseract::OEM_DEFAULT) != 0)
            return {};
        tesseract.TessBaseAPISetPageSegMode(model.get(), tesseract::PSM_OSD_ONLY);
    }
    return model;
}

// The recognisers between two images, kept while a run is held (see RecognitionRun).
class ModelShelf {
public:
    static ModelShelf& instance()
    {
        static ModelShelf shelf;
        return shelf;
    }

    void runStarted()
    {
        const std::lock_guard lock(m_mutex);
        ++m_runs;
    }

    void runEnded()
    {
        std::vector<Engine> unused;
        {
            const std::lock_guard lock(m_mutex);
            if (--m_runs > 0)
                return;
            for (std::vector<Engine>& kept : m_kept) {
                std::move(kept.begin(), kept.end(), std::back_inserter(unused));
                kept.clear();
            }
        }
        if (unused.empty())
            return;
        // Ending a run's recognisers and trimming the heap takes up to a second on a busy machine. A
        // run stopped with its job (its tab closed, the program quitting) leaves that to the executor,
        // so that quitting does not wait for it.
        if (BackgroundExecutor::currentStopToken().stop_requested())
            freeLater(std::move(unused));
        else
            free(std::move(unused));
    }

    // A kept model of the kind, or a fresh one; null when none can load.
    Engine take(const Tesseract& tesseract, ModelKind kind)
    {
        {
            const std::lock_guard lock(m_mutex);
            std::vector<Engine>& kept = m_kept[index(kind)];
            if (!kept.empty()) {
                Engine model = std::move(kept.back());
                kept.pop_back();
                return model;
            }
        }
        Engine model = loadModel(tesseract, kind);
        if (model)
            ++m_held;
        return model;
    }

    void giveBack(ModelKind kind, Engine model)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_runs > 0) {
                m_kept[index(kind)].push_back(std::move(model));
                return;
            }
        }
        std::vector<Engine> unused;
        unused.push_back(std::move(model));
        free(std::move(unused));
    }

    int held() const { return m_held.load(); }

private:
    static size_t index(ModelKind kind) { return kind == ModelKind::text ? 0 : 1; }

    void freeLater(std::vector<Engine> models)
    {
        const auto pending = std::make_shared<std::vector<Engine>>(std::move(models));
        BackgroundExecutor::shared().submit(
            BackgroundExecutor::backgroundPriority, std::stop_source(std::nostopstate), std::stop_token(),
            [this, pending] { free(std::move(*pending)); },
            [pending](bool ran) {
                // Not run: the program is quitting, and the system takes everything back at once.
                if (!ran) {
                    for (Engine& model : *pending)
                        static_cast<void>(model.release());
                }
            });
    }

    // Freed outside the lock: ending a model takes tens of milliseconds.
    void free(std::vector<Engine> models)
    {
        if (models.empty())
            return;
        const Tesseract& tesseract = *Tesseract::loaded();
        const int count = static_cast<int>(models.size());
        models.clear();
        m_held -= count;
        // Tesseract keeps the dictionaries of ended models for the next model it loads; it frees
        // only those no model uses any more.
        const Engine unloaded(tesseract.TessBaseAPICreate());
        tesseract.TessBaseAPIClearPersistentCache(unloaded.get());
        // glibc keeps what a thread freed in that thread's heap, resident, until it is told to give
        // back what it can.
        malloc_trim(0);
    }

    std::mutex m_mutex;
    int m_runs = 0;
    std::array<std::vector<Engine>, 2> m_kept;
    std::atomic<int> m_held{0};
};

// A recogniser lent to the calling thread for one image.
class BorrowedModel {
public:
    BorrowedModel(const Tesseract& tesseract, ModelKind kind)
        : m_kind(kind), m_model(ModelShelf::instance().take(tesseract, kind))
    {
    }
    ~BorrowedModel()
    {
        if (m_model)
            ModelShelf::instance().giveBack(m_kind, std::move(m_model));
    }
    BorrowedModel(const BorrowedModel&) = delete;
    BorrowedModel& operator=(const BorrowedModel&) = delete;

    // Null when the model could not load.
    TessBaseAPI* get() const { return m_model.get(); }

private:
    ModelKind m_kind;
    Engine m_model;
};

// Tesseract spreads each page over OpenMP threads. Measured, those threads cost more CPU than they
// save and stall under load, and page-parallel runs already use every core; so recognition runs on
// the calling thread alone. OMP_THREAD_LIMIT cannot do this in-process: the OpenMP runtime reads it
// once when it is loaded, and Qt loads it before main() runs. A host teams region with a thread
// limit caps every parallel region inside it instead.
int recognizeOnCallingThreadOnly(const Tesseract& tesseract, TessBaseAPI* api, ETEXT_DESC* monitor)
{
    int result = -1;
#pragma omp teams num_teams(1) thread_limit(1)
    {
        try {
            result = tesseract.TessBaseAPIRecognize(api, monitor);
        } catch (...) {
            result = -1;
        }
    }
    return result;
}

// Hands the image to the engine, which keeps a pointer to its pixels until it is cleared.
class ImageInEngine {
public:
    ImageInEngine(const Tesseract& tesseract, TessBaseAPI* api, const QImage& image, int dotsPerInch)
        : m_tesseract(tesseract), m_api(api), m_gray(image.convertToFormat(QImage::Format_Grayscale8))
    {
        m_tesseract.TessBaseAPISetImage(m_api, m_gray.constBits(), m_gray.width(), m_gray.height(), 1,
                                        static_cast<int>(m_gray.bytesPerLine()));
        m_tesseract.TessBaseAPISetSourceResolution(m_api, resolutionOf(image, dotsPerInch));
    }
    ImageInEngine(const ImageInEngine&) = delete;
    ImageInEngine& operator=(const ImageInEngine&) = delete;
    ~ImageInEngine() { m_tesseract.TessBaseAPIClear(m_api); }

private:
    const Tesseract& m_tesseract;
    TessBaseAPI* m_api;
    const QImage m_gray;
};

} // namespace

std::vector<Line> recognizeLines(const QImage& image, int dotsPerInch)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        throw VisionOCRError::recognitionFailed(QStringLiteral("Tesseract could not read the image."));
    BackgroundExecutor::throwIfStopped();
    const Tesseract& tesseract = Tesseract::loadedOrThrow();
    const BorrowedModel model(tesseract, ModelKind::text);
    TessBaseAPI* api = model.get();
    if (!api) {
        throw VisionOCRError::recognitionFailed(
            QStringLiteral("Tesseract could not load its English language data (eng.traineddata). "
                           "Install the package tesseract-ocr-eng."));
    }
    const ImageInEngine imageInEngine(tesseract, api, image, dotsPerInch);

    // The recogniser asks between words whether to go on: a stopped job ends within a moment, not
    // at the end of the page.
    std::stop_token stop = BackgroundExecutor::currentStopToken();
    ETEXT_DESC monitor;
    monitor.cancel = [](void* token, int) { return static_cast<const std::stop_token*>(token)->stop_requested(); };
    monitor.cancel_this = &stop;
    if (wordProbe()) {
        monitor.progress_callback2 = [](ETEXT_DESC*, int, int, int, int) {
            wordProbe()();
            return true;
        };
    }
    const int result = recognizeOnCallingThreadOnly(tesseract, api, &monitor);
    BackgroundExecutor::throwIfStopped();
    if (result != 0)
        throw VisionOCRError::recognitionFailed(QStringLiteral("Tesseract could not recognize the text of the image."));

    std::vector<Line> lines;
    const std::unique_ptr<TessResultIterator, IteratorDeleter> iterator(tesseract.TessBaseAPIGetIterator(api));
    if (!iterator)
        return lines;
    const TessPageIterator* page = tesseract.TessResultIteratorGetPageIteratorConst(iterator.get());

    Line current;
    const auto finishLine = [&] {
        if (!current.text.trimmed().isEmpty())
            lines.push_back(std::move(current));
        current = Line();
    };
    bool first = true;
    // Picture blocks and empty words give no text and no box: they add nothing to a line.
    do {
        if (first || tesseract.TessPageIteratorIsAtBeginningOf(page, tesseract::RIL_TEXTLINE)) {
            if (!first)
                finishLine();
            int left = 0, top = 0, right = 0, bottom = 0;
            if (tesseract.TessPageIteratorBoundingBox(page, tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                current.bounds = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
            current.confidence = tesseract.TessResultIteratorConfidence(iterator.get(), tesseract::RIL_TEXTLINE);
        } else if (tesseract.TessPageIteratorIsAtBeginningOf(page, tesseract::RIL_WORD)) {
            current.text.append(QLatin1Char(' '));
            current.unitBounds.emplace_back();
        }
        const bool wordStarts = first || tesseract.TessPageIteratorIsAtBeginningOf(page, tesseract::RIL_WORD);
        first = false;
        const TesseractText symbol(tesseract.TessResultIteratorGetUTF8Text(iterator.get(), tesseract::RIL_SYMBOL));
        if (!symbol)
            continue;
        const QString text = QString::fromUtf8(symbol.get());
        if (wordStarts && !text.trimmed().isEmpty())
            current.wordConfidences.push_back(tesseract.TessResultIteratorConfidence(iterator.get(), tesseract::RIL_WORD));
        QRect box;
        int left = 0, top = 0, right = 0, bottom = 0;
        // Text read standing on end comes with flat boxes at the image's edge: no box at all.
        if (tesseract.TessPageIteratorBoundingBox(page, tesseract::RIL_SYMBOL, &left, &top, &right, &bottom) && right > left && bottom > top)
            box = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
        current.text.append(text);
        current.unitBounds.insert(current.unitBounds.end(), static_cast<size_t>(text.size()), box);
    } while (tesseract.TessResultIteratorNext(iterator.get(), tesseract::RIL_SYMBOL));
    finishLine();
    return lines;
}

int resolutionOf(const QImage& image, int dotsPerInch)
{
    if (dotsPerInch > 0)
        return dotsPerInch;
    const int fromImage = static_cast<int>(std::lround(image.dotsPerMeterX() * 0.0254));
    return fromImage >= 70 ? fromImage : 300;
}

RecognitionRun::RecognitionRun()
{
    ModelShelf::instance().runStarted();
}

RecognitionRun::~RecognitionRun()
{
    ModelShelf::instance().runEnded();
}

void setWordProbe(std::function<void()> probe)
{
    wordProbe() = std::move(probe);
}

int modelLoadCount()
{
    return modelsLoaded.load();
}

int modelsHeld()
{
    return ModelShelf::instance().held();
}

std::optional<OrientationGuess> detectOrientation(const QImage& image, int dotsPerInch)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return std::nullopt;
    const Tesseract* tesseract = Tesseract::loaded();
    if (!tesseract)
        return std::nullopt;
    const BorrowedModel model(*tesseract, ModelKind::orientation);
    TessBaseAPI* api = model.get();
    if (!api)
        return std::nullopt;
    const ImageInEngine imageInEngine(*tesseract, api, image, dotsPerInch);
    int degrees = 0;
    float confidence = 0;
    const char* script = nullptr;
    float scriptConfidence = 0;
    if (!tesseract->TessBaseAPIDetectOrientationScript(api, &degrees, &confidence, &script, &scriptConfidence))
        return std::nullopt;
    // The detector names how far the image is turned clockwise; turning it back the rest of the way
    // round makes it upright.
    return OrientationGuess{(4 - ((degrees / 90) % 4 + 4) % 4) % 4, confidence};
}

} // namespace trelk::TesseractRecognizer
