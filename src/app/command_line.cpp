#include "app/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

namespace quorvel {
namespace {

const QCommandLineOption& settings_option() {
    static const QCommandLineOption option(
        QStringLiteral("settings"),
        QStringLiteral("Use FILE as the settings file instead of quorvelconfig.ini in the usual place."),
        QStringLiteral("FILE"));
    return option;
}

void set_up(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral("Desktop client for the Quorvel SMS verification-code service."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(settings_option());
}

bool names_a_display() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

}  // namespace

void answer_in_terminal(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    set_up(parser);
    const bool understood = parser.parse(arguments);
    const bool asks_for_text = parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")) ||
                               parser.isSet(QStringLiteral("version"));
    // A wrong command line may only hold Qt's own options, which the application takes; where
    // no display is named the application could not start anyway, so the error is told here.
    if (!asks_for_text && (understood || names_a_display())) return;
    QCoreApplication terminal(argc, argv);
    read_command_line(terminal);
}

CommandLine read_command_line(const QCoreApplication& app) {
    QCommandLineParser parser;
    set_up(parser);
    parser.process(app);  // help, version and errors print and end the process here
    CommandLine line;
    if (parser.isSet(settings_option()))
        line.settings_path = QFileInfo(parser.value(settings_option())).absoluteFilePath();
    return line;
}

}  // namespace quorvel
