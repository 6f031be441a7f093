/*
 * Sets one application-wide font whose families are tried in order.
 */
#include "ui/client_font.h"

#include <QApplication>
#include <QFont>

namespace quorvel {

void set_client_font() {
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("sans-serif")});
    // Pixels, not points: the size does not depend on the screen's DPI.
    font.setPixelSize(12);
    QApplication::setFont(font);
}

}  // namespace quorvel
