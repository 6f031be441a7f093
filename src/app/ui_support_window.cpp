#include "app/ui_support_window.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFont>
#include <QMessageBox>
#include <QThreadPool>
#include <QUrl>
#include <deque>

#include "http/charset.h"

namespace quorvel {

QString from_gbk(const std::string& gbk) {
    const std::string utf8 = gbk_to_utf8(gbk);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string to_gbk(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return utf8_to_gbk_bytes(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

void set_client_font() {
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("sans-serif")});
    font.setPixelSize(12);
    QApplication::setFont(font);
}

namespace {

// Boxes and browser calls happen on the window thread only, so the test records need no lock.
struct TestRecords {
    bool on = false;
    QStringList shown;
    std::deque<bool> answers;
    QStringList opened;
};

TestRecords& records() {
    static TestRecords r;
    return r;
}

QMessageBox::StandardButton run_box(const QString& text, QMessageBox::StandardButtons buttons) {
    // No owner window: the box belongs to the client as a whole and blocks all its windows.
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("信息："));
    box.setTextFormat(Qt::PlainText);  // service answers must never be read as markup
    box.setText(text);
    box.setIcon(QMessageBox::NoIcon);
    box.setStandardButtons(buttons);
    box.setWindowModality(Qt::ApplicationModal);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

namespace message_box {

void show(const QString& text) {
    if (records().on) {
        records().shown.append(text);
        return;
    }
    run_box(text, QMessageBox::Ok);
}

bool ask_yes_no(const QString& text) {
    TestRecords& r = records();
    if (r.on) {
        r.shown.append(text);
        if (r.answers.empty()) return false;
        const bool yes = r.answers.front();
        r.answers.pop_front();
        return yes;
    }
    return run_box(text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void set_test_mode(bool on) {
    records() = TestRecords{};
    records().on = on;
}

QStringList take_shown() {
    QStringList out;
    out.swap(records().shown);
    return out;
}

void queue_answer(bool yes) { records().answers.push_back(yes); }

}  // namespace message_box

bool open_url(const QString& url) {
    // Anything but a web address (a file, a program, another scheme) is refused.
    const bool web = url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                     url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    if (!web) return false;
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid()) return false;
    if (records().on) {
        records().opened.append(url);
        return true;
    }
    return QDesktopServices::openUrl(parsed);
}

QStringList take_opened_urls() {
    QStringList out;
    out.swap(records().opened);
    return out;
}

namespace {

std::atomic<bool> stop_flag{false};

// Never destroyed: workers may still be finishing while static objects go away.
QThreadPool& pool() {
    static QThreadPool* instance = [] {
        auto* p = new QThreadPool;
        // Long-running work (the code poll) sits beside short exchanges; keep room for both.
        p->setMaxThreadCount(16);
        return p;
    }();
    return *instance;
}

}  // namespace

void run_on_worker(std::function<void()> work) { pool().start(std::move(work)); }

const std::atomic<bool>* background_stop() { return &stop_flag; }

void stop_background_work() {
    stop_flag.store(true);
    pool().waitForDone();
}

}  // namespace quorvel
