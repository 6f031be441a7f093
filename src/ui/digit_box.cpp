#include "ui/digit_box.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolTip>

namespace quorvel {

void accept_digits_only(QLineEdit* edit, int max_digits) {
    const QString pattern = max_digits > 0 ? QStringLiteral("[0-9]{0,%1}").arg(max_digits) : QStringLiteral("[0-9]*");
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
    QObject::connect(edit, &QLineEdit::inputRejected, edit, [edit, max_digits] {
        const bool full = max_digits > 0 && edit->text().size() >= max_digits && !edit->hasSelectedText();
        const QString told = full ? QCoreApplication::translate("DigitBox", "这里最多%1位数字").arg(max_digits)
                                  : QCoreApplication::translate("DigitBox", "这里只能输入数字");
        QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), told, edit);
    });
}

}  // namespace quorvel
