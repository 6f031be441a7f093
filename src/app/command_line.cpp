#include "app/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>

#include "settings/extended_settings.h"
#include "settings/settings_file.h"

namespace quorvel {
namespace {

// Made afresh for every parser: their descriptions follow the language in force.
QCommandLineOption settings_option() {
    return QCommandLineOption(
        QStringLiteral("settings"),
        QCoreApplication::translate("CommandLine", "使用 FILE 作为设置文件,代替通常位置的 quorvelconfig.ini。"),
        QStringLiteral("FILE"));
}

QCommandLineOption language_option() {
    return QCommandLineOption(
        QStringLiteral("language"),
        QCoreApplication::translate("CommandLine", "界面语言: zh(中文)或 en(English),优先于扩展设置中的选择。"),
        QStringLiteral("zh|en"));
}

void set_up(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QCoreApplication::translate("CommandLine", "Quorvel 短信验证码平台的桌面客户端。"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(settings_option());
    parser.addOption(language_option());
}

// The help's language is the windows': the one the line names, else the choice on the
// extended settings page, else the system's (Chinese where the locale names none, "C").
Language terminal_language(const QCommandLineParser& parser) {
    if (const auto named = language_named(parser.value(QStringLiteral("language")))) return *named;
    const QString path = parser.value(QStringLiteral("settings"));
    const SettingsFile settings =
        path.isEmpty() ? SettingsFile()
                       : SettingsFile(QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString());
    return choose_language(load_extended_settings(settings).language);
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
    const bool understood = parser.parse(arguments) && (!parser.isSet(QStringLiteral("language")) ||
                                                        language_named(parser.value(QStringLiteral("language"))));
    const bool asks_for_text = parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")) ||
                               parser.isSet(QStringLiteral("version"));
    // A wrong command line may only hold Qt's own options, which the application takes; where
    // no display is named the application could not start anyway, so the error is told here.
    if (!asks_for_text && (understood || names_a_display())) return;
    QCoreApplication terminal(argc, argv);
    use_language(terminal_language(parser));
    read_command_line(terminal);
}

CommandLine read_command_line(const QCoreApplication& app) {
    QCommandLineParser parser;
    set_up(parser);
    parser.process(app);  // help, version and errors print and end the process here
    CommandLine line;
    if (parser.isSet(QStringLiteral("settings")))
        line.settings_path = QFileInfo(parser.value(QStringLiteral("settings"))).absoluteFilePath();
    if (parser.isSet(QStringLiteral("language"))) {
        line.language = language_named(parser.value(QStringLiteral("language")));
        if (!line.language) {
            std::fputs(qPrintable(QCoreApplication::translate("CommandLine", "--language 只接受 zh 或 en") +
                                  QLatin1Char('\n')),
                       stderr);
            std::exit(1);
        }
    }
    return line;
}

}  // namespace quorvel
