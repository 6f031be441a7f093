// The desktop client's statistics charts: Qt Charts' from quorvel-charts.so, loaded when the
// statistics are first shown, so that the start does not load Qt Charts. A missing module is
// told once; the statistics table is shown all the same.
#include <dlfcn.h>
#include <unistd.h>

#include <QCoreApplication>

#include "files/program_directory.h"
#include "ui/charts_module.h"
#include "ui/message_box.h"
#include "ui/statistics_charts.h"

#ifndef QUORVEL_MODULES_FROM_BIN
#define QUORVEL_MODULES_FROM_BIN "../lib/quorvel"
#endif

namespace quorvel {
namespace {

// Beside the executable, else where the package puts it; null after telling why not.
ChartsModuleEntry open_module() {
    const std::string dir = program_directory();
    std::string why = kChartsModuleName;
    for (const std::string& path :
         {dir + "/" + kChartsModuleName, dir + "/" + QUORVEL_MODULES_FROM_BIN + "/" + kChartsModuleName}) {
        if (dir.empty()) break;
        if (void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            if (auto entry = reinterpret_cast<ChartsModuleEntry>(::dlsym(handle, kChartsModuleEntry)))
                return entry;  // the module stays loaded for the run
            ::dlclose(handle);
        } else if (const char* error = ::dlerror();
                   error && (why == kChartsModuleName || ::access(path.c_str(), F_OK) == 0)) {
            why = error;
        }
    }
    // After the tab has opened, not inside its change.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [why] {
            message_box::show(QCoreApplication::translate("HistoryWindow", "无法载入图表模块，统计只显示表格: %1")
                                  .arg(QString::fromStdString(why)));
        },
        Qt::QueuedConnection);
    return nullptr;
}

}  // namespace

std::unique_ptr<StatisticsCharts> make_statistics_charts(QWidget* parent) {
    static const ChartsModuleEntry entry = open_module();  // tried once, told once
    return std::unique_ptr<StatisticsCharts>(entry ? entry(parent) : nullptr);
}

}  // namespace quorvel
