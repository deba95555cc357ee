// The one entry point of trelkpdf_bench: what BENCHMARK_MAIN() does, inside a headless Qt
// application, because fixtures are drawn with QPainter and fonts need the application object.
// Other files in bench/ define benchmarks only, never main() or BENCHMARK_MAIN().
// `trelkpdf_bench --fixture=NAME` prints the path of a fixture instead (making it when missing), for
// the scripts that measure whole programs on the same files.
#include "BenchFixtures.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("TrelkPDFBench"));
    QApplication::setApplicationName(QStringLiteral("TrelkPDFBench"));
    constexpr const char* fixtureOption = "--fixture=";
    if (argc == 2 && std::strncmp(argv[1], fixtureOption, std::strlen(fixtureOption)) == 0) {
        const auto fixture = trelk::bench::fixtureNamed(QString::fromLocal8Bit(argv[1] + std::strlen(fixtureOption)));
        if (!fixture) {
            std::fprintf(stderr, "No fixture named %s\n", argv[1] + std::strlen(fixtureOption));
            return 1;
        }
        std::printf("%s\n", qPrintable(trelk::bench::fixturePath(*fixture)));
        return 0;
    }
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
