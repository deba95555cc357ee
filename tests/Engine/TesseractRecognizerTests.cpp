#include "Engine/TesseractRecognizer.h"

#include "Background/BackgroundExecutor.h"
#include "Support/ImagePDFs.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <stop_token>

using namespace trelk;
using namespace trelk::test;

namespace {

// Clears the word probe when the test ends, however it ends.
struct WordProbe {
    explicit WordProbe(std::function<void()> probe) { TesseractRecognizer::setWordProbe(std::move(probe)); }
    ~WordProbe() { TesseractRecognizer::setWordProbe({}); }
    WordProbe(const WordProbe&) = delete;
    WordProbe& operator=(const WordProbe&) = delete;
};

} // namespace

// The recogniser asks between words whether its job still stands: stopped at its first word, it
// reads no other word of the page, and the job ends as stopped.
TEST(TesseractRecognizer, AStopEndsRecognitionBeforeTheNextWord)
{
    QStringList lines;
    for (int line = 1; line <= 12; ++line)
        lines << QStringLiteral("Line %1 holds several short words to read").arg(line);
    QImage page;
    ASSERT_TRUE(page.loadFromData(makeTextImage(lines, QSizeF(612, 792), 12, 200)));

    // The whole page, read without a stop, for scale.
    int wordsOfThePage = 0;
    {
        const WordProbe probe([&] { ++wordsOfThePage; });
        const auto read = TesseractRecognizer::recognizeLines(page);
        ASSERT_GE(read.size(), 10u);
    }
    ASSERT_GE(wordsOfThePage, 10);

    std::stop_source stop;
    int wordsAfterTheStop = -1;
    bool cancelled = false;
    {
        const WordProbe probe([&] {
            if (stop.stop_requested()) {
                ++wordsAfterTheStop;
            } else {
                stop.request_stop();
                wordsAfterTheStop = 0;
            }
        });
        BackgroundExecutor::runAs(stop.get_token(), [&] {
            try {
                TesseractRecognizer::recognizeLines(page);
            } catch (const WorkCancelled&) {
                cancelled = true;
            }
        });
    }
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(wordsAfterTheStop, 0) << "of " << wordsOfThePage << " words";
}
