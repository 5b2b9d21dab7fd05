#pragma once
// What every benchmark program does around its benchmarks: an offscreen application with a
// private runtime folder, the command line read by Google Benchmark, the run.
//
//     int main(int argc, char** argv) {
//         bench::App app(argc, argv);
//         const int rc = app.run();
//         ...  // free what the benchmarks made while the application still stands
//         return rc;
//     }

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "platform/ui/Application.h"

namespace bench {

struct Environment {
    QTemporaryDir runtime;
    Environment() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
};

class App {
  public:
    App(int& argc, char** argv) : argc_(argc), argv_(argv), app_(argc, argv) {}

    // 1 when the command line holds something Google Benchmark does not know.
    int run(benchmark::BenchmarkReporter* reporter = nullptr) {
        benchmark::Initialize(&argc_, argv_);
        if (benchmark::ReportUnrecognizedArguments(argc_, argv_)) return 1;
        benchmark::RunSpecifiedBenchmarks(reporter);
        benchmark::Shutdown();
        return 0;
    }

  private:
    Environment environment_;  // before the application
    int& argc_;
    char** argv_;
    ui::Application app_;
};

// What a benchmark program sets up once (its windows, a peer), made by the first benchmark that
// asks and freed by reset() in main() while the application object still exists: the windows
// must go before it.
template <class T>
class Once {
  public:
    T& get() {
        if (!made_) made_ = std::make_unique<T>();
        return *made_;
    }
    void reset() { made_.reset(); }

  private:
    std::unique_ptr<T> made_;
};

}  // namespace bench
