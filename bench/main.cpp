// The one entry point of trelkpdf_bench: what BENCHMARK_MAIN() does, inside a headless Qt
// application, because fixtures are drawn with QPainter and fonts need the application object.
// Other files in bench/ define benchmarks only, never main() or BENCHMARK_MAIN().
#include <QApplication>
#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("TrelkPDFBench"));
    QApplication::setApplicationName(QStringLiteral("TrelkPDFBench"));
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
