/*
 * Switches the language of the running program by exchanging the translators installed on the
 * application object. use_language() replaces the client's translator, records the language and
 * passes its locale to use_qt_language(), which sets the default locale and replaces the
 * translators of Qt's texts. File-level pointers hold the translators in force, so that the next
 * choice can remove and delete them. The application object must exist before either function
 * runs, since it owns the translators.
 */
#include "ui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <cstring>

namespace quorvel {

namespace {

// Texts of the file dialog that Qt's own Chinese translation lacks.
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    // The base class counts itself empty while no file is loaded; the texts here are in the code,
    // so it has to say otherwise.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                      int /*n*/) const override {
        struct Text {
            const char* context;
            const char* source;
            const char* chinese;
        };
        static constexpr Text texts[] = {
            {"QAbstractFileIconProvider", "Folder", "文件夹"},
            {"QAbstractFileIconProvider", "Drive", "驱动器"},
            {"QAbstractFileIconProvider", "Shortcut", "快捷方式"},
            {"QAbstractFileIconProvider", "Unknown", "未知"},
        };
        if (!context || !source) return {};
        for (const Text& t : texts)
            if (std::strcmp(context, t.context) == 0 && std::strcmp(source, t.source) == 0)
                return QString::fromUtf8(t.chinese);
        // A null string makes Qt ask the next installed translator, while an empty one would pass
        // for a translation.
        return {};
    }
};

// The translators in force, replaced by the next choice.
QPointer<QTranslator> qt_texts;
// The application object deletes these as its children; a QPointer then turns null instead of
// dangling.
QPointer<QTranslator> missing_texts;
QPointer<QTranslator> client_texts;
Language language_in_force = Language::chinese;

}  // namespace

Language choose_language(LanguageChoice choice, const QLocale& system) {
    switch (choice) {
    case LanguageChoice::chinese: return Language::chinese;
    case LanguageChoice::english: return Language::english;
    case LanguageChoice::system: break;
    }
    const QLocale::Language named = system.language();
    // A system locale of de_DE gives English, while zh_TW and C give Chinese.
    return named == QLocale::Chinese || named == QLocale::C || named == QLocale::AnyLanguage ? Language::chinese
                                                                                             : Language::english;
}

std::optional<Language> language_named(const QString& word) {
    const QString w = word.trimmed().toLower();
    if (w == QLatin1String("zh")) return Language::chinese;
    if (w == QLatin1String("en")) return Language::english;
    return std::nullopt;
}

QLocale locale_of(Language language) {
    return language == Language::english ? QLocale(QLocale::English, QLocale::UnitedStates)
                                         : QLocale(QLocale::Chinese, QLocale::China);
}

Language current_language() { return language_in_force; }

bool use_language(Language language) {
    if (client_texts) {
        QCoreApplication::removeTranslator(client_texts);
        delete client_texts.data();
    }
    language_in_force = language;
    bool loaded = true;
    // The sources are Chinese: only another language needs a translation.
    if (language != Language::chinese) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        // A translation that did not load is never installed, as the && stops there.
        loaded =
            translator->load(QStringLiteral(":/i18n/quorvel_en.qm")) && QCoreApplication::installTranslator(translator);
        if (loaded)
            client_texts = translator;
        else
            delete translator;
    }
    // use_qt_language() stands first in the expression so that it runs even when the client's own
    // translation failed to load.
    return use_qt_language(locale_of(language)) && loaded;
}

QLocale client_language() { return locale_of(language_in_force); }

bool use_qt_language(const QLocale& language) {
    QLocale::setDefault(language);
    // The old translators go whatever the new language is, so none lingers where English installs
    // no successor.
    for (QTranslator* old : {qt_texts.data(), missing_texts.data()}) {
        if (!old) continue;
        QCoreApplication::removeTranslator(old);
        delete old;
    }
    // Qt asks the translator installed last first, so these texts must go in before Qt's own
    // translation and serve only where that one has no answer.
    if (language.language() == QLocale::Chinese) {
        missing_texts = new MissingQtTexts(QCoreApplication::instance());
        QCoreApplication::installTranslator(missing_texts);
    }
    if (language.language() == QLocale::English) return true;  // Qt's own texts are English
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(language, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Only this translator is dropped; the default locale and the texts installed above stay
        // in force.
        delete translator;
        return false;
    }
    qt_texts = translator;
    return QCoreApplication::installTranslator(translator);
}

}  // namespace quorvel
