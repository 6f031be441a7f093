// The yardstick for the client's start: the smallest Qt Widgets program with a window like
// the login window (one line edit, one button), started the same way (startup_to_window.sh).
// An argument, if given, is the button's text instead of "OK": with Chinese text the program
// loads a CJK font as the client must, which tells how much of the difference is the font.
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    auto* layout = new QHBoxLayout(&window);
    layout->addWidget(new QLineEdit(&window));
    const QString text = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("OK");
    layout->addWidget(new QPushButton(text, &window));
    window.show();
    return app.exec();
}
